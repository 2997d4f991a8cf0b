// Finding an entry by name without regard to letter case on a file system that tells case
// apart. The name as spelled and its upper-case spelling are tried directly; only when both
// miss is the directory listing consulted, and each directory is listed at most once: the
// listing is kept, indexed by upper-case spelling, and told of the entries made since.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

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

class DirectoryCache {
 public:
  // The byte-wise smallest entry of `directory` equal to `entry` without regard to ASCII
  // case, other than `entry` as spelled and in upper case (those are tried directly, so the
  // listing serves only when they are missing, even if it still remembers them). From the
  // listing, read on first use; nothing when none matches or the directory cannot be read.
  std::optional<std::string> other_spelling(const std::string& directory, std::string_view entry);

  // Tells the cache of an entry just made under `name`, so a later lookup finds it.
  void note_created(const std::string& name);

 private:
  std::map<std::string, DirectoryListing> listings_;
};

// Runs `attempt` on `name` as spelled; while it reports ENOENT, again on the upper-case
// spelling of the last part and then on the entry the listing matches. `attempt` gives 0 on
// success or an errno value; the result is that of the last attempt made.
int attempt_by_name(const std::string& name, DirectoryCache& cache,
                    const std::function<int(const std::string&)>& attempt);

}  // namespace brenthusk::platform::posix
