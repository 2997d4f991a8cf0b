#include "assign/list_reader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "services/failures.h"
#include "services/run_failure.h"
#include "services/text.h"

namespace brenthusk {

namespace {

// The bytes the reading looks for, each by its name alone.
constexpr unsigned char nul_byte = '\0';
constexpr unsigned char tab_byte = '\t';
constexpr unsigned char line_feed = '\n';
constexpr unsigned char carriage_return = '\r';
constexpr unsigned char end_mark = '\x1A';  // Ctrl-Z
constexpr unsigned char space_byte = ' ';
constexpr unsigned char double_quote = '"';
constexpr unsigned char comma_byte = ',';

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// Blanks, tabs, line ends and NUL bytes: what may stand behind the last record.
bool is_trailing(unsigned char byte) {
  return byte == nul_byte || byte == tab_byte || byte == line_feed || byte == carriage_return ||
         byte == space_byte;
}

// Eight bytes at once: 0x80 in each byte of `word` that equals `value`, 0 in the others.
std::uint64_t bytes_equal(std::uint64_t word, unsigned char value) {
  constexpr std::uint64_t ones = 0x0101010101010101;
  constexpr std::uint64_t low_bits = 0x7F7F7F7F7F7F7F7F;
  const std::uint64_t difference = word ^ (ones * value);
  return ~(((difference & low_bits) + low_bits) | difference | low_bits);
}

bool all_trailing(std::uint64_t word) {
  constexpr std::uint64_t every_byte = 0x8080808080808080;
  return (bytes_equal(word, nul_byte) | bytes_equal(word, tab_byte) | bytes_equal(word, line_feed) |
          bytes_equal(word, carriage_return) | bytes_equal(word, space_byte)) == every_byte;
}

// The offset behind the last byte of `text` that is not a trailing byte, or 0. A list may
// end in hundreds of megabytes of such bytes, so they are passed over eight at a time.
std::size_t content_end_of(std::string_view text) {
  std::size_t end = text.size();
  std::uint64_t word = 0;
  while (end >= sizeof word) {
    std::memcpy(&word, text.data() + end - sizeof word, sizeof word);
    if (!all_trailing(word)) break;
    end -= sizeof word;
  }
  while (end > 0 && is_trailing(static_cast<unsigned char>(text[end - 1]))) --end;
  return end;
}

// One pass over the whole list, piece by piece, before its first item is read: what it shows
// decides how the list is read (its line ends) and where it ends (its last text, a Ctrl-Z).
class ListScan {
 public:
  explicit ListScan(ListShape& shape) : shape_(shape) {}

  // False once nothing further can change the shape: text stands behind the Ctrl-Z.
  bool take(std::string_view piece) {
    note_first_bytes(piece);
    if (!behind_end_mark_) {
      const std::size_t mark = piece.find(static_cast<char>(end_mark));
      const std::string_view text = piece.substr(0, mark);
      if (!carriage_returns_ &&
          text.find(static_cast<char>(carriage_return)) != std::string_view::npos) {
        carriage_returns_ = true;
      }
      const std::size_t content_end = content_end_of(text);
      if (content_end > 0) shape_.content_end = offset_ + content_end;
      if (mark == std::string_view::npos) {
        offset_ += piece.size();
        return true;
      }
      behind_end_mark_ = true;
      piece.remove_prefix(mark + 1);
      offset_ += mark + 1;
    }
    // Behind the Ctrl-Z only more of them, blanks, tabs, line ends and NULs may stand.
    for (std::size_t index = 0; index < piece.size(); ++index) {
      const auto byte = static_cast<unsigned char>(piece[index]);
      if (byte == end_mark || is_trailing(byte)) continue;
      count_line_ends(piece.substr(0, index));
      shape_.text_behind_end_mark = true;
      return false;
    }
    count_line_ends(piece);
    offset_ += piece.size();
    return true;
  }

  void finish() {
    shape_.line_feed_lines = !carriage_returns_;
    shape_.byte_order_mark = first_bytes_ == byte_order_mark;
    shape_.taken = true;
  }

 private:
  void note_first_bytes(std::string_view piece) {
    if (offset_ >= byte_order_mark.size()) return;
    first_bytes_ += piece.substr(0, byte_order_mark.size() - first_bytes_.size());
  }

  // Behind the Ctrl-Z, as the reading counts them: CR LF, CR and LF each end a line.
  void count_line_ends(std::string_view range) {
    for (const char byte : range) {
      const bool second_of_pair = byte == line_feed && behind_carriage_return_;
      if ((byte == line_feed || byte == carriage_return) && !second_of_pair)
        ++shape_.line_ends_to_text;
      behind_carriage_return_ = byte == carriage_return;
    }
  }

  ListShape& shape_;
  std::uint64_t offset_ = 0;  // of the next piece's first byte
  bool behind_carriage_return_ = false;
  bool behind_end_mark_ = false;
  bool carriage_returns_ = false;
  std::string first_bytes_;
};

// The list's bytes, taken from the channel's block a block at a time, so that a byte costs
// a few instructions: a list may hold hundreds of megabytes of bytes the reader drops. What
// was consumed goes back to the channel when the item is done.
class ListBytes {
 public:
  explicit ListBytes(ListInput& list) : list_(list) {}
  ~ListBytes() { consume_bytes(list_.channels, list_.number, next_); }
  ListBytes(const ListBytes&) = delete;
  ListBytes& operator=(const ListBytes&) = delete;

  // How far the reading has come, and what it has shown of the list.
  ListInput& input() { return list_; }

  // The next byte, or none at the list's end. A Ctrl-Z is never consumed, so once the
  // reading has met it, every later look meets it again: the end stays reached.
  std::optional<unsigned char> peek() {
    if (next_ == block_.size() && !refill()) return std::nullopt;
    const auto byte = static_cast<unsigned char>(block_[next_]);
    if (byte == end_mark) {
      list_.shows.end_mark_line = list_.line;
      return std::nullopt;
    }
    return byte;
  }
  // Consumes the byte that peek gave, counting the lines it ends.
  void consume() {
    note_lines(next_, next_ + 1);
    ++next_;
  }
  // Consumes the bytes from here for which `wanted` holds (never a Ctrl-Z), at most `limit`
  // and no further than the block, and gives them; none when the next byte is not wanted or
  // the list has ended. They stay readable until the next byte is looked at.
  template <typename Test>
  std::string_view take_run(Test wanted, std::size_t limit) {
    if (next_ == block_.size() && !refill()) return {};
    const std::size_t end = next_ + std::min(limit, block_.size() - next_);
    std::size_t index = next_;
    while (index < end && wanted(static_cast<unsigned char>(block_[index]))) ++index;
    const std::string_view run = block_.substr(next_, index - next_);
    note_lines(next_, index);
    next_ = index;
    return run;
  }
  // Consumes bytes while `wanted` holds for them (never for a Ctrl-Z or a carriage return);
  // gives the last byte consumed, or none.
  template <typename Test>
  std::optional<unsigned char> consume_while(Test wanted) {
    std::optional<unsigned char> last;
    while (next_ < block_.size() || refill()) {
      std::size_t index = next_;
      while (index < block_.size() && wanted(static_cast<unsigned char>(block_[index]))) ++index;
      if (index > next_) last = static_cast<unsigned char>(block_[index - 1]);
      note_lines(next_, index);
      next_ = index;
      if (index < block_.size()) break;
    }
    return last;
  }

 private:
  // Counts the lines that the block's bytes from `first` to `end` end, as an editor does:
  // CR LF, CR and LF each end one. A carriage return is only ever consumed alone, so the one
  // CR LF a range can hold a part of is that of a CR consumed just before it.
  void note_lines(std::size_t first, std::size_t end) {
    if (first == end) return;
    list_.offset += end - first;
    const std::string_view range = block_.substr(first, end - first);
    auto line_ends = static_cast<std::uint64_t>(
        std::count(range.begin(), range.end(), static_cast<char>(line_feed)) +
        std::count(range.begin(), range.end(), static_cast<char>(carriage_return)));
    if (list_.behind_carriage_return && range.front() == line_feed) --line_ends;
    list_.line += line_ends;
    list_.behind_carriage_return = range.back() == carriage_return;
    list_.behind_line_end = range.back() == carriage_return || range.back() == line_feed;
  }

  bool refill() {
    consume_bytes(list_.channels, list_.number, next_);
    next_ = 0;
    block_ = unread_bytes(list_.channels, list_.number);
    if (block_.empty()) list_.file_ended = true;
    return !block_.empty();
  }

  ListInput& list_;
  std::string_view block_;
  std::size_t next_ = 0;
};

void skip_spaces(ListBytes& list) {
  list.consume_while([](unsigned char byte) { return byte == space_byte; });
}

bool is_nul_or_line_feed(unsigned char byte) {
  return byte == nul_byte || byte == line_feed;
}

bool is_nul(unsigned char byte) {
  return byte == nul_byte;
}

// Text storage is bounded: an item never grows to more than the longest text.
void collect(std::string& collected, unsigned char byte) {
  if (collected.size() >= max_text_length) fail_run(Failure::out_of_string_space);
  collected.push_back(static_cast<char>(byte));
}

// Consumes a line feed directly behind a carriage return that was just consumed.
void consume_line_feed(ListBytes& list) {
  if (list.peek() == line_feed) list.consume();
}

// What ends a line outside quotes: a CR, or in a list without any, an LF.
unsigned char line_end_of(const ListInput& input) {
  return input.shape.line_feed_lines ? line_feed : carriage_return;
}

// Consumes the line end that the next byte begins: a CR with an LF directly behind it, or an
// LF alone in a list without CR.
void consume_line_end(ListBytes& list) {
  list.consume();
  if (!list.input().shape.line_feed_lines) consume_line_feed(list);
}

// The opening quote is the next byte.
void collect_quoted(ListBytes& list, std::string& collected) {
  ListInput& input = list.input();
  const std::uint64_t quote_line = input.line;
  list.consume();
  collect(collected, double_quote);
  while (const std::optional<unsigned char> byte = list.peek()) {
    list.consume();
    if (*byte == double_quote) {
      skip_spaces(list);
      const std::optional<unsigned char> behind = list.peek();
      if (behind == comma_byte) {
        list.consume();
      } else if (behind == line_end_of(input)) {
        consume_line_end(list);
      }
      // Any other byte, a tab too, begins the next item.
      return;
    }
    if (*byte == nul_byte) {
      input.shows.nul_bytes = true;
    } else {
      collect(collected, *byte);
    }
  }
  // The end came first: the rest of the list became this one item.
  input.shows.unclosed_quote_line = quote_line;
}

// In a list without CR, an LF ends the item as CR LF does elsewhere.
void collect_unquoted_to_line_feed(ListBytes& list, std::string& collected) {
  ListInput& input = list.input();
  while (const std::optional<unsigned char> byte = list.peek()) {
    if (*byte == nul_byte) {
      list.consume_while(is_nul);
      input.shows.nul_bytes = true;
      continue;
    }
    list.consume();
    if (*byte == comma_byte || *byte == line_feed) return;
    collect(collected, *byte);
  }
}

// What an unquoted item of a list with CR takes as it is: anything but what ends the item, a
// line, or the list, and the NUL bytes it drops.
bool is_plain_unquoted(unsigned char byte) {
  return byte != comma_byte && byte != carriage_return && byte != line_feed && byte != nul_byte &&
         byte != end_mark;
}

void collect_unquoted(ListBytes& list, std::string& collected) {
  ListInput& input = list.input();
  if (input.shape.line_feed_lines) {
    collect_unquoted_to_line_feed(list, collected);
    return;
  }
  bool behind_line_feed = false;
  for (;;) {
    // Plain bytes are taken as a run, as far as the longest text allows; the byte that would
    // pass it is met below, one at a time.
    const std::string_view plain = list.take_run(
        is_plain_unquoted, max_text_length - std::min(collected.size(), max_text_length));
    if (!plain.empty()) {
      collected.append(plain);
      behind_line_feed = false;
      continue;
    }
    const std::optional<unsigned char> byte = list.peek();
    if (!byte) break;
    if (is_nul_or_line_feed(*byte)) {
      // Dropped as a run: behind it, only whether its last byte was a line feed counts.
      const std::uint64_t line_before = input.line;
      const std::optional<unsigned char> last = list.consume_while(is_nul_or_line_feed);
      behind_line_feed = last == line_feed;
      // A line feed that reaches an unquoted item is one that no carriage return went before,
      // in a list that ends other lines with CR; the run's line count tells without a look at
      // each byte.
      if (input.line > line_before) input.shows.line_feeds_alone = true;
      if (last == nul_byte) input.shows.nul_bytes = true;
      continue;
    }
    // An empty item between a carriage return and CR LF: the line ended with CR CR LF.
    const bool second_return =
        *byte == carriage_return && collected.empty() && input.behind_carriage_return;
    list.consume();
    if (*byte == comma_byte) return;
    if (*byte == carriage_return && !behind_line_feed) {
      if (second_return && list.peek() == line_feed) input.shows.doubled_returns = true;
      consume_line_feed(list);
      return;
    }
    // A carriage return behind a line feed is dropped as well.
    if (*byte != carriage_return) collect(collected, *byte);
    behind_line_feed = false;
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

// The list's shape is taken once, before its first byte is read; a byte-order mark at its
// start is then passed over, as if the list began behind it.
void take_shape(ListInput& input) {
  if (input.shape.taken) return;
  ListScan scan(input.shape);
  scan_file(input.channels, input.number,
            [&scan](std::string_view piece) { return scan.take(piece); });
  scan.finish();
  if (!input.shape.byte_order_mark) return;
  ListBytes list(input);
  for (const char mark_byte : byte_order_mark) {
    // A list changed since the scan is read as it now is.
    if (list.peek() != static_cast<unsigned char>(mark_byte)) return;
    list.consume();
  }
}

bool is_blank_of_a_line(unsigned char byte) {
  return byte == space_byte || byte == tab_byte || byte == nul_byte;
}

// The list's start (behind a byte-order mark), or right behind a line end.
bool begins_a_line(const ListInput& input) {
  const std::uint64_t start = input.shape.byte_order_mark ? byte_order_mark.size() : 0;
  return input.behind_line_end || input.offset == 0 || input.offset == start;
}

}  // namespace

void skip_blank_lines(ListInput& input) {
  take_shape(input);
  input.unquoted_start.reset();
  if (!begins_a_line(input)) return;
  ListBytes list(input);
  for (;;) {
    skip_spaces(list);
    // Behind the leading spaces, a tab or NUL would make the item an unquoted one that holds
    // the blanks from there on: only how many it holds can still matter, for its length.
    std::size_t held = 0;
    const std::optional<unsigned char> last = list.consume_while([&](unsigned char byte) {
      if (!is_blank_of_a_line(byte)) return false;
      if (byte == nul_byte) {
        input.shows.nul_bytes = true;
      } else {
        ++held;
      }
      return true;
    });
    const std::optional<unsigned char> next = list.peek();
    if (next == line_end_of(input)) {
      consume_line_end(list);
      continue;
    }
    if (last) input.unquoted_start = std::string(std::min(held, max_text_length + 1), '\t');
    return;
  }
}

std::string read_list_item(ListInput& input) {
  take_shape(input);
  std::string collected;
  {
    ListBytes list(input);
    if (input.unquoted_start) {
      // Begun on the line skip_blank_lines stopped at.
      collected = std::move(*input.unquoted_start);
      input.unquoted_start.reset();
      if (collected.size() > max_text_length) fail_run(Failure::out_of_string_space);
      collect_unquoted(list, collected);
    } else {
      skip_spaces(list);
      const std::optional<unsigned char> first = list.peek();
      if (!first) fail_run(Failure::input_past_end);
      if (*first == double_quote) {
        collect_quoted(list, collected);
      } else {
        collect_unquoted(list, collected);
      }
    }
  }
  return value_of(collected);
}

bool list_at_end(ListInput& input) {
  take_shape(input);
  if (input.offset < input.shape.content_end) return false;
  // Lists joined by appending one to another: what stands behind the Ctrl-Z would be lost.
  if (input.shape.text_behind_end_mark) {
    ListBytes list(input);
    // A CR is consumed alone, as the line count wants it; a Ctrl-Z is never consumed.
    for (;;) {
      list.consume_while(
          [](unsigned char byte) { return is_trailing(byte) && byte != carriage_return; });
      if (list.peek() != carriage_return) break;
      list.consume();
    }
    fail_run(Failure::input_past_end);
  }
  return true;
}

}  // namespace brenthusk
