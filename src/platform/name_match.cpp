#include "platform/name_match.h"

#include <algorithm>

namespace brenthusk::platform {

namespace {

char upper_letter(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

std::string upper_case(std::string_view name) {
  std::string result(name);
  std::transform(result.begin(), result.end(), result.begin(), upper_letter);
  return result;
}

bool same_name_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return upper_letter(x) == upper_letter(y);
         });
}

std::optional<std::string> match_entry(std::string_view name,
                                       const std::vector<std::string>& entries) {
  if (std::find(entries.begin(), entries.end(), name) != entries.end()) return std::string(name);
  const std::string upper = upper_case(name);
  if (std::find(entries.begin(), entries.end(), upper) != entries.end()) return upper;
  // Several entries may differ only in case; the byte-wise smallest one wins, so that the
  // choice does not depend on the order in which the directory lists them.
  std::optional<std::string> best;
  for (const std::string& entry : entries) {
    if (same_name_ignoring_case(entry, name) && (!best || entry < *best)) best = entry;
  }
  return best;
}

}  // namespace brenthusk::platform
