// The fixed table from failure number to message.
#pragma once

#include <string_view>

namespace brenthusk {

// The message of a failure number; "Unprintable error" for a number without an entry.
std::string_view failure_message(int number);

}  // namespace brenthusk
