#include "platform/posix/posix_directory.h"

#include <dirent.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "platform/name_match.h"

namespace brenthusk::platform::posix {

namespace {

struct DirectoryCloser {
  void operator()(DIR* directory) const { ::closedir(directory); }
};

std::optional<DirectoryListing> read_listing(const std::string& directory) {
  const std::unique_ptr<DIR, DirectoryCloser> stream(::opendir(directory.c_str()));
  if (!stream) return std::nullopt;
  DirectoryListing listing;
  while (const dirent* item = ::readdir(stream.get())) {
    const std::string_view entry(item->d_name);
    if (entry == "." || entry == "..") continue;
    listing.add(entry);
  }
  return listing;
}

}  // namespace

NameParts split_name(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  if (slash == std::string::npos) return NameParts{false, ".", "", name};
  return NameParts{true, slash == 0 ? "/" : name.substr(0, slash), name.substr(0, slash + 1),
                   name.substr(slash + 1)};
}

std::optional<std::string> DirectoryCache::other_spelling(const std::string& directory,
                                                          std::string_view entry) {
  auto listing = listings_.find(directory);
  if (listing == listings_.end()) {
    auto fresh = read_listing(directory);
    // A directory that cannot be read is not remembered: there is nothing to keep.
    if (!fresh) return std::nullopt;
    listing = listings_.emplace(directory, std::move(*fresh)).first;
  }
  const std::string upper = upper_case(entry);
  std::vector<std::string> others = listing->second.spellings_of(entry);
  std::erase_if(others,
                [&](const std::string& variant) { return variant == entry || variant == upper; });
  return match_entry(entry, others);
}

void DirectoryCache::note_created(const std::string& name) {
  const NameParts parts = split_name(name);
  const auto listing = listings_.find(parts.directory);
  // A directory not listed yet will show the entry when it is listed.
  if (listing == listings_.end()) return;
  listing->second.add(parts.entry);
}

int attempt_by_name(const std::string& name, DirectoryCache& cache,
                    const std::function<int(const std::string&)>& attempt) {
  int result = attempt(name);
  const NameParts parts = split_name(name);
  if (result != ENOENT || parts.entry.empty()) return result;

  const std::string upper = parts.prefix + upper_case(parts.entry);
  if (upper != name) {
    result = attempt(upper);
    if (result != ENOENT) return result;
  }
  const std::optional<std::string> match = cache.other_spelling(parts.directory, parts.entry);
  if (!match) return result;
  return attempt(parts.prefix + *match);
}

}  // namespace brenthusk::platform::posix
