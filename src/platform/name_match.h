// Finding a directory entry by name without regard to letter case, the same way in the tool,
// its stand-in interpreter and the in-memory platform, so that all of them agree on which
// file a name means.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brenthusk::platform {

// ASCII upper case; other bytes are left as they are.
std::string upper_case(std::string_view name);

bool same_name_ignoring_case(std::string_view a, std::string_view b);

// The entry that `name` means among `entries`: the name as spelled, else its upper-case
// spelling, else the byte-wise smallest entry equal to it without regard to ASCII case.
std::optional<std::string> match_entry(std::string_view name,
                                       const std::vector<std::string>& entries);

}  // namespace brenthusk::platform
