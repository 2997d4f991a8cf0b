/*
 * Resolves a name to a stored entry in two passes: the direct spellings are looked up exactly, and
 * only if they all miss is every entry compared without case. The leftover matches are then sorted
 * and the first one wins, so the result depends on the set of entries and not on their order.
 * ResolvedNames keeps such results under a key that the case variants of a last name part share.
 */
#include "platform/name_match.h"

#include <algorithm>
#include <utility>

namespace brenthusk::platform {

char upper_letter(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

namespace {

char lower_letter(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string upper_case(std::string_view name) {
  std::string result(name);
  std::transform(result.begin(), result.end(), result.begin(), upper_letter);
  return result;
}

std::string lower_case(std::string_view name) {
  std::string result(name);
  std::transform(result.begin(), result.end(), result.begin(), lower_letter);
  return result;
}

bool same_name_ignoring_case(std::string_view a, std::string_view b) {
  // The size test must come first: std::equal takes no end for b and would read past a shorter
  // one.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return upper_letter(x) == upper_letter(y);
         });
}

std::vector<std::string> direct_spellings(std::string_view name) {
  std::vector<std::string> spellings{std::string(name)};
  // An upper-case name such as "GAME" yields just "GAME" and "game", since the duplicate is
  // dropped.
  for (std::string other : {upper_case(name), lower_case(name)}) {
    if (std::find(spellings.begin(), spellings.end(), other) == spellings.end()) {
      spellings.push_back(std::move(other));
    }
  }
  return spellings;
}

std::vector<std::string> other_spellings_in_order(std::vector<std::string> matches,
                                                  const std::vector<std::string>& direct) {
  std::erase_if(matches, [&](const std::string& match) {
    return std::find(direct.begin(), direct.end(), match) != direct.end();
  });
  // Upper-case letters sort before lower-case ones, so "GAme" is chosen ahead of "GaME".
  std::sort(matches.begin(), matches.end());
  return matches;
}

std::optional<std::string> match_entry(std::string_view name,
                                       const std::vector<std::string>& entries) {
  const std::vector<std::string> direct = direct_spellings(name);
  // The outer loop runs over spellings, so their order decides, not that of the entries.
  for (const std::string& spelling : direct) {
    if (std::find(entries.begin(), entries.end(), spelling) != entries.end()) return spelling;
  }
  std::vector<std::string> matches;
  for (const std::string& entry : entries) {
    if (same_name_ignoring_case(entry, name)) matches.push_back(entry);
  }
  const std::vector<std::string> others = other_spellings_in_order(std::move(matches), direct);
  if (others.empty()) return std::nullopt;
  return others.front();
}

std::string ResolvedNames::key_of(std::string_view name) {
  // rfind gives npos on a miss, and adding 1 wraps it to 0. "Data/a.txt" becomes "Data/A.TXT".
  const std::size_t last_part = name.rfind('/') + 1;  // 0 when there is no '/'
  return std::string(name.substr(0, last_part)) + upper_case(name.substr(last_part));
}

const std::string* ResolvedNames::find(std::string_view name) const {
  const auto found = entries_.find(key_of(name));
  // The pointer refers into the map: forget on that name invalidates it, and remember changes the
  // string behind it.
  return found == entries_.end() ? nullptr : &found->second;
}

void ResolvedNames::remember(std::string_view name, std::string entry) {
  entries_.insert_or_assign(key_of(name), std::move(entry));
}

void ResolvedNames::forget(std::string_view name) {
  const auto found = entries_.find(key_of(name));
  if (found != entries_.end()) entries_.erase(found);
}

}  // namespace brenthusk::platform
