// Reading the assignment list item by item from its reading channel.
#pragma once

#include <string>

#include "services/channels.h"

namespace brenthusk {

// The value of the next item by the list's item rules; fails with 62 when the list's end
// comes before the item begins, and with 14 for an item of 32768 characters or more.
std::string read_list_item(ChannelTable& channels, int number);

// True when no byte of the list is left before its end (its last byte or a Ctrl-Z).
// Consumes nothing.
bool list_at_end(ChannelTable& channels, int number);

}  // namespace brenthusk
