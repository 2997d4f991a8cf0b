// Reading the assignment list item by item from its reading channel.
#pragma once

#include <cstdint>
#include <string>

#include "services/channels.h"

namespace brenthusk {

// The list's reading channel and how far the reading has come, in lines as an editor counts
// them (CR LF, CR and LF each end one), for the help line of a failure.
struct ListInput {
  ChannelTable& channels;
  int number;
  std::uint64_t line = 1;  // the line of the next byte
  bool behind_carriage_return = false;
  // What the reading so far shows of how the list was saved, for the help line.
  bool line_feeds_alone = false;          // an unquoted line so far ended with a line feed alone
  bool nul_bytes = false;                 // a NUL byte was dropped, as a UTF-16 text holds them
  bool doubled_returns = false;           // a line ended with CR CR LF, a CR LF converted twice
  std::uint64_t unclosed_quote_line = 0;  // a double quote only the end closed, or 0
  std::uint64_t end_mark_line = 0;        // the line of the Ctrl-Z that ended the list, or 0
};

// The value of the next item by the list's item rules; fails with 62 when the list's end
// comes before the item begins, and with 14 for an item of 32768 characters or more.
std::string read_list_item(ListInput& list);

// True when no byte of the list is left before its end (its last byte or a Ctrl-Z).
// Consumes nothing.
bool list_at_end(ListInput& list);

}  // namespace brenthusk
