// Finding a directory entry by name without regard to letter case, the same way in the tool,
// its stand-in interpreter and the in-memory platform, so that all of them agree on which
// file a name means.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brenthusk::platform {

// ASCII upper case; other bytes are left as they are.
char upper_letter(char c);
std::string upper_case(std::string_view name);
// ASCII lower case; other bytes are left as they are.
std::string lower_case(std::string_view name);

bool same_name_ignoring_case(std::string_view a, std::string_view b);

// The spellings of `name` that are tried directly, in order and each once: as spelled, in
// upper case, in lower case. Game directories hold their files in one of the two cases, so
// these find them without reading the directory.
std::vector<std::string> direct_spellings(std::string_view name);

// The spellings of a name other than its direct ones, among `matches` (entries equal to it
// without regard to ASCII case), in the order they are tried: byte-wise smallest first, so
// that the choice does not depend on the order in which a directory lists its entries.
std::vector<std::string> other_spellings_in_order(std::vector<std::string> matches,
                                                  const std::vector<std::string>& direct);

// The entry that `name` means among `entries`: the first of its direct spellings that is
// there, else the first of its other spellings there, in the order other_spellings_in_order
// gives.
std::optional<std::string> match_entry(std::string_view name,
                                       const std::vector<std::string>& entries);

// The entries that names resolved to during a run. Once a name has been resolved it means
// the same entry for the rest of the run, however it is spelled, and a later open tries
// that entry before anything else.
class ResolvedNames {
 public:
  // The entry `name` resolved to, or nothing.
  const std::string* find(std::string_view name) const;
  void remember(std::string_view name, std::string entry);
  void forget(std::string_view name);

 private:
  // Keyed by the name with its last part in upper case; directory parts count as spelled.
  static std::string key_of(std::string_view name);

  std::map<std::string, std::string, std::less<>> entries_;
};

}  // namespace brenthusk::platform
