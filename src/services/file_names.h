// Checking a file name and fitting its parts to the 8.3 form before it is opened.
#pragma once

#include <string>
#include <string_view>

namespace brenthusk {

// The name to open, its letters as spelled: fails with 52 for an empty name and with 64 for
// a name that breaks the naming rules; parts longer than 8.3 are fitted.
std::string checked_file_name(std::string_view name);

}  // namespace brenthusk
