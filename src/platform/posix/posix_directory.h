// Finding an entry by name without regard to letter case on a file system that tells case
// apart. The entry a name resolved to before is tried first; then the name as spelled, in
// upper case and in lower case; only when all of these miss is the directory listing
// consulted, and each directory is listed at most once: the listing is kept, indexed by
// upper-case spelling, and told of the entries made since. A directory that matches names
// without regard to case itself (exFAT, FAT, a case-folding directory) finds every spelling;
// there each name is taken in the spelling the directory stores.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/name_match.h"
#include "platform/platform.h"
#include "platform/posix/directory_listing.h"

namespace brenthusk::platform::posix {

// A name split at its last '/'. Only the last part is matched without regard to case; the
// directory parts are used as spelled.
struct NameParts {
  bool has_directory = false;
  std::string directory;  // "." for a plain name, "/" for a name in the root
  std::string prefix;     // everything up to and including the last '/', "" for a plain name
  std::string entry;      // the part after the last '/'
};

NameParts split_name(const std::string& name);

// The names of the directory's entries, "." and ".." left out; none when it cannot be read.
std::vector<std::string> entry_names(const std::string& directory);

class DirectoryCache {
 public:
  // The entries of `directory` equal to `entry` without regard to ASCII case, byte-wise
  // smallest first, other than `direct`, its direct spellings (those are tried directly, so
  // the listing serves only when they are missing, even if it still remembers them). From
  // the listing, read on first use; none when none matches. When the directory cannot be
  // read, none, and `listing_error` is set to the errno of the refusal.
  std::vector<std::string> other_spellings(const std::string& directory, std::string_view entry,
                                           const std::vector<std::string>& direct,
                                           int& listing_error);

  // Tells the cache of an entry just made under `name`, so a later lookup finds it.
  void note_created(const std::string& name);

  // `path` with its last part spelled as the directory stores it, where the directory matches
  // names without regard to case: then every request names the entry alike, as a FUSE file
  // system numbers the node of each spelling apart. Else, and when there is no such entry,
  // `path` as given. Whether a directory matches so is found once, by the first entry found
  // in it: its spelling with the case of each letter swapped is looked at too, and when that
  // finds an entry as well, the listing tells whether both spellings are stored.
  std::string stored_spelling(const std::string& path);

  ResolvedNames& resolved() { return resolved_; }

 private:
  enum class CaseRule : std::uint8_t { unknown, tells_apart, folds };

  // The listing of `directory`, read on first use; null when it cannot be read, with
  // `listing_error` then set to the errno of the refusal.
  const DirectoryListing* listing_of(const std::string& directory, int& listing_error);
  CaseRule case_rule_of(const NameParts& parts);

  std::map<std::string, DirectoryListing> listings_;
  std::map<std::string, CaseRule> case_rules_;  // by directory
  // The entries made in the run, by directory and upper-case spelling: where the directory
  // folds case, each is stored as it was made, whatever spelling the listing still shows.
  std::map<std::string, std::string> created_;
  ResolvedNames resolved_;
};

// What attempt_by_name came to: the refusal of the last attempt made (none on success), and,
// when every spelling tried was missing and the directory could not be listed for the others,
// the errno of that refusal: the name may then mean an entry that could not be looked for.
struct NameOutcome {
  Refusal refusal;
  int listing_error = 0;
};

// Runs `attempt` on the entry `name` resolved to before, if any; while it reports a missing
// file, on the direct spellings of the last part and then on the listing's matches, smallest
// first. The spelling that succeeded is remembered for the rest of the run.
NameOutcome attempt_by_name(const std::string& name, DirectoryCache& cache,
                            const std::function<Refusal(const std::string&)>& attempt);

}  // namespace brenthusk::platform::posix
