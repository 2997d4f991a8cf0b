#include "assign/list_reader.h"

#include <cstddef>
#include <optional>
#include <string_view>

#include "services/failures.h"
#include "services/run_failure.h"
#include "services/text.h"

namespace brenthusk {

namespace {

constexpr unsigned char nul_byte = 0;
constexpr unsigned char tab_byte = 9;
constexpr unsigned char line_feed = 10;
constexpr unsigned char carriage_return = 13;
constexpr unsigned char end_mark = 26;  // Ctrl-Z
constexpr unsigned char space_byte = 32;
constexpr unsigned char double_quote = 34;
constexpr unsigned char comma_byte = 44;

// The next byte of the list, or none at its end. A Ctrl-Z is never consumed, so once the
// reading has met it, every later look meets it again: the end stays reached.
std::optional<unsigned char> peek_list_byte(ChannelTable& channels, int number) {
  const std::optional<unsigned char> next = peek_byte(channels, number);
  if (!next || *next == end_mark) return std::nullopt;
  return next;
}

void skip_spaces(ChannelTable& channels, int number) {
  while (peek_list_byte(channels, number) == space_byte) read_byte(channels, number);
}

// Text storage is bounded: an item never grows to more than the longest text.
void collect(std::string& collected, unsigned char byte) {
  if (collected.size() >= max_text_length) fail_run(Failure::out_of_string_space);
  collected.push_back(static_cast<char>(byte));
}

// Consumes a line feed directly behind a carriage return that was just consumed.
void consume_line_feed(ChannelTable& channels, int number) {
  if (peek_list_byte(channels, number) == line_feed) read_byte(channels, number);
}

// The opening quote has been consumed and collected.
void collect_quoted(ChannelTable& channels, int number, std::string& collected) {
  while (const std::optional<unsigned char> byte = peek_list_byte(channels, number)) {
    read_byte(channels, number);
    if (*byte == double_quote) {
      skip_spaces(channels, number);
      const std::optional<unsigned char> behind = peek_list_byte(channels, number);
      if (behind == comma_byte) {
        read_byte(channels, number);
      } else if (behind == carriage_return) {
        read_byte(channels, number);
        consume_line_feed(channels, number);
      }
      // Any other byte, a tab too, begins the next item.
      return;
    }
    if (*byte != nul_byte) collect(collected, *byte);
  }
}

void collect_unquoted(ChannelTable& channels, int number, std::string& collected) {
  bool behind_line_feed = false;
  while (const std::optional<unsigned char> byte = peek_list_byte(channels, number)) {
    read_byte(channels, number);
    if (*byte == comma_byte) return;
    if (*byte == carriage_return && !behind_line_feed) {
      consume_line_feed(channels, number);
      return;
    }
    const bool dropped = *byte == line_feed || *byte == carriage_return || *byte == nul_byte;
    if (!dropped) collect(collected, *byte);
    behind_line_feed = *byte == line_feed;
  }
}

bool is_leading_blank(char c) {
  return c == static_cast<char>(space_byte) || c == static_cast<char>(tab_byte) ||
         c == static_cast<char>(line_feed);
}

std::string value_of(std::string_view collected) {
  std::size_t first = 0;
  while (first < collected.size() && is_leading_blank(collected[first])) ++first;
  collected.remove_prefix(first);
  const char quote = static_cast<char>(double_quote);
  if (!collected.empty() && collected.front() == quote) {
    collected.remove_prefix(1);
    return std::string(collected.substr(0, collected.find(quote)));
  }
  const std::size_t last = collected.find_last_not_of(static_cast<char>(space_byte));
  return std::string(collected.substr(0, last == std::string_view::npos ? 0 : last + 1));
}

}  // namespace

std::string read_list_item(ChannelTable& channels, int number) {
  skip_spaces(channels, number);
  const std::optional<unsigned char> first = peek_list_byte(channels, number);
  if (!first) fail_run(Failure::input_past_end);

  std::string collected;
  if (*first == double_quote) {
    read_byte(channels, number);
    collect(collected, double_quote);
    collect_quoted(channels, number, collected);
  } else {
    collect_unquoted(channels, number, collected);
  }
  return value_of(collected);
}

bool list_at_end(ChannelTable& channels, int number) {
  return !peek_list_byte(channels, number).has_value();
}

}  // namespace brenthusk
