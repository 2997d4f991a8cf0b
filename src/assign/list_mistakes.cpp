#include "assign/list_mistakes.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace brenthusk {

namespace {

// True when a line end, not one inside a quoted item, stands between the record's first item
// and the one in hand: then a line held too many or too few items.
bool ends_a_line_inside(const ListPlace& place) {
  for (std::size_t index = 0; index < place.item_in_hand && index < place.items_read; ++index) {
    const bool next_on_a_later_line = place.lines[index + 1] > place.lines[index];
    if (next_on_a_later_line && place.items[index].find_first_of("\r\n") == std::string::npos) {
      return true;
    }
  }
  return false;
}

// A tab or semicolon where commas belong: in the failing item, or, when the list's end cut
// the record short, in any of its items.
char foreign_separator(const ListPlace& place, bool one_item) {
  if (!one_item) return 0;
  const bool item_read = place.item_in_hand < place.items_read;
  const std::size_t first = item_read ? place.item_in_hand : 0;
  const std::size_t end = item_read ? place.item_in_hand + 1 : place.items_read;
  for (const char separator : {'\t', ';'}) {
    for (std::size_t index = first; index < end; ++index) {
      if (place.items[index].find(separator) != std::string::npos) return separator;
    }
  }
  return 0;
}

bool is_comment_mark(char c) {
  return c == ';' || c == '#';
}

// ";\"5\";\"0\"": behind a quoted item, a semicolon where a comma belongs begins the next
// item, which then holds the rest of the line. That is a separator, not a comment.
bool separates_quoted_items(std::string_view item) {
  return item.starts_with(";\"");
}

// "3 ; the barrel": one number, then a comment. Gives where the comment begins, or npos. A
// '#' right behind the number is its type mark, and "1;0;7" separates numbers by semicolons.
std::size_t trailing_comment_in(std::string_view item) {
  const std::size_t mark = item.find_first_of(";#");
  if (mark == std::string_view::npos || mark == 0) return std::string_view::npos;
  const std::string_view number = item.substr(0, mark);
  const bool blank_before = number.back() == ' ' || number.back() == '\t';
  const bool number_alone =
      number.find_first_not_of("0123456789.+-&%!$ \tABCDEFHOabcdefho") == std::string_view::npos &&
      number.find_first_of("0123456789") != std::string_view::npos;
  if (!number_alone) return std::string_view::npos;
  if (item[mark] == '#' && !blank_before) return std::string_view::npos;
  const std::string_view after = item.substr(mark + 1);
  const bool number_after =
      !after.empty() &&
      std::string_view("0123456789+-.&").find(after.front()) != std::string_view::npos;
  if (item[mark] == ';' && !blank_before && number_after) return std::string_view::npos;
  return mark;
}

// A comment: an item of the record so far that begins with ';' or '#', as a comment line
// does, or the failing item's text behind its number.
void note_comment(const ListPlace& place, bool one_item, ListItemScene& context) {
  const std::size_t end = std::min(place.items_read, place.item_in_hand + 1);
  for (std::size_t index = 0; index < end; ++index) {
    const std::string& item = place.items[index];
    if (!item.empty() && is_comment_mark(item.front()) && !separates_quoted_items(item)) {
      context.comment_line = place.lines[index];
      context.comment_mark = item.front();
      return;
    }
  }
  if (!one_item || place.item_in_hand >= place.items_read) return;
  const std::string& failing = place.items[place.item_in_hand];
  const std::size_t mark = trailing_comment_in(failing);
  if (mark == std::string_view::npos) return;
  context.comment_line = place.lines[place.item_in_hand];
  context.comment_mark = failing[mark];
}

bool names_a_model(std::string_view item) {
  constexpr std::string_view extension = ".KVX";
  if (item.size() < extension.size()) return false;
  const std::string_view end = item.substr(item.size() - extension.size());
  return std::equal(end.begin(), end.end(), extension.begin(), [](char a, char b) {
    return std::toupper(static_cast<unsigned char>(a)) == b;
  });
}

// "BARREL, BIG.KVX" unquoted: its comma ended item 1, and a later item of that line ends
// the name.
void note_split_name(const ListPlace& place, ListItemScene& context) {
  const std::string& first = place.items[0];
  if (place.items_read < 2 || first.empty() || names_a_model(first)) return;
  for (std::size_t index = 1; index < place.items_read; ++index) {
    if (place.lines[index] != place.lines[0]) return;
    if (names_a_model(place.items[index])) {
      context.name_items = static_cast<std::uint8_t>(index + 1);
      context.name_first_part = first;
      context.name_last_part = place.items[index];
      return;
    }
  }
}

}  // namespace

ListItemScene list_context(const std::string& list_name, std::uint16_t record,
                           const ListInput& list, const ListPlace& place) {
  ListItemScene context;
  context.list = list_name;
  context.record = record;
  if (place.testing_the_end) {
    // Text behind the Ctrl-Z that ends the list: the record it would begin fails.
    context.shows = list.shows;
    context.line = list.shows.end_mark_line + list.shape.line_ends_to_text;
    context.text_behind_end_mark = true;
    return context;
  }
  const bool one_item = place.item_in_hand < items_per_record;
  context.item = one_item ? static_cast<std::uint8_t>(place.item_in_hand + 1) : 0;
  // An item the file's end cut short begins behind its last line end, on no line of its own:
  // it is named on the list's last line.
  const bool behind_last_line = list.file_ended && list.behind_line_end && list.line > 1;
  const std::uint64_t last_line = behind_last_line ? list.line - 1 : list.line;
  context.line = std::min(place.lines[one_item ? place.item_in_hand : 0], last_line);
  if (one_item && place.item_in_hand < place.items_read) {
    context.item_text = place.items[place.item_in_hand];
  }
  context.shows = list.shows;
  bool blank = true;
  for (std::size_t index = 0; index < place.items_read && index < place.item_in_hand; ++index) {
    blank = blank && place.items[index].empty();
  }
  context.record_blank = blank;
  if (place.items_read > 0 && place.items[0].empty()) context.empty_first_line = place.lines[0];
  if (one_item && ends_a_line_inside(place)) {
    context.record_line = place.lines[0];
    context.record_behind_record = record > 1 && place.lines[0] == place.previous_last_line;
  }
  context.separator = foreign_separator(place, one_item);
  note_comment(place, one_item, context);
  note_split_name(place, context);
  return context;
}

}  // namespace brenthusk
