/*
 * Compares upper-cased names in one pass and keeps the smallest entry of each kind, so the order
 * of the entries does not matter.
 */
#include "services/near_miss.h"

#include "platform/name_match.h"

namespace brenthusk {

std::string entry_nearly_named(std::string_view name, const std::vector<std::string>& entries) {
  const std::string full = platform::upper_case(name);
  // Without a dot, find gives npos and substr keeps the whole name: "LIST" has the stem "LIST.".
  const std::string stem = full.substr(0, full.find('.')) + ".";
  std::string with_more;
  std::string other_extension;
  const auto keep_smallest = [](std::string& kept, const std::string& entry) {
    if (kept.empty() || entry < kept) kept = entry;
  };
  for (const std::string& entry : entries) {
    const std::string upper = platform::upper_case(entry);
    // The name itself in other case is no near miss, yet it would pass the prefix test below.
    if (upper == full) continue;
    if (upper.starts_with(full)) {
      keep_smallest(with_more, entry);
    } else if (upper.starts_with(stem)) {
      keep_smallest(other_extension, entry);
    }
  }
  return with_more.empty() ? other_extension : with_more;
}

}  // namespace brenthusk
