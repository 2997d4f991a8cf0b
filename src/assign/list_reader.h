// Reading the assignment list item by item from its reading channel.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "services/channels.h"
#include "services/run_failure.h"

namespace brenthusk {

// What one pass over the whole list shows before its first item is read: how its lines end,
// where its last text stands and what stands behind a Ctrl-Z.
struct ListShape {
  bool taken = false;
  // No carriage return before the list's end: a line feed ends an item, as CR LF does.
  bool line_feed_lines = false;
  bool byte_order_mark = false;         // the list begins with the UTF-8 mark EF BB BF
  std::uint64_t content_end = 0;        // the offset behind the last byte before the end that is
                                        // not a blank, tab, CR, LF or NUL; 0 for none
  bool text_behind_end_mark = false;    // other text stands behind the Ctrl-Z that ends the list
  std::uint64_t line_ends_to_text = 0;  // and so many line ends lie between the two
};

// The list's reading channel and how far the reading has come, in lines as an editor counts
// them (CR LF, CR and LF each end one), for the help line of a failure.
struct ListInput {
  ChannelTable& channels;
  int number;
  std::uint64_t line = 1;    // the line of the next byte
  std::uint64_t offset = 0;  // the bytes consumed
  bool behind_carriage_return = false;
  bool behind_line_end = false;  // the last byte consumed ended a line
  bool file_ended = false;       // the reading has met the file's last byte
  ListShape shape{};             // taken by the first read or end test
  ListShows shows{};             // what the reading so far shows of how the list was saved
  // What skip_blank_lines consumed of the line that holds text, behind its leading spaces
  // (NULs dropped), when a tab or NUL was among it: the next item is then an unquoted one
  // that begins with this text. None when only spaces went, which every item skips.
  std::optional<std::string> unquoted_start{};
};

// At the start of a record that begins a line (the list's start, or right behind a line
// end), whole lines of nothing but blanks, tabs and NUL bytes are no record: they are passed
// over, so that `line` is then the line of the record's first item. Elsewhere it does nothing.
void skip_blank_lines(ListInput& list);

// The value of the next item by the list's item rules; fails with 62 when the list's end
// comes before the item begins, and with 14 for an item of 32768 characters or more.
std::string read_list_item(ListInput& list);

// True when nothing but blanks, tabs, line ends and NUL bytes is left before the list's end
// (its last byte or a Ctrl-Z); it consumes nothing then. Where that end is a Ctrl-Z with other
// text behind it, the list is not whole: this reads on to the Ctrl-Z, so that
// shows.end_mark_line tells its line, and fails with 62 instead of giving true.
bool list_at_end(ListInput& list);

}  // namespace brenthusk
