#include "platform/posix/posix_directory.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brenthusk::platform::posix {

namespace {

struct DirectoryCloser {
  void operator()(DIR* directory) const { ::closedir(directory); }
};

// Hands each entry's name but "." and ".." to `visit`: 0, or the errno of the refusal when
// the directory cannot be read, or not to its end.
template <typename Visit>
int visit_entries(const std::string& directory, Visit&& visit) {
  const std::unique_ptr<DIR, DirectoryCloser> stream(::opendir(directory.c_str()));
  if (!stream) return errno;
  errno = 0;
  while (const dirent* item = ::readdir(stream.get())) {
    const std::string_view entry(item->d_name);
    if (entry != "." && entry != "..") visit(entry);
    errno = 0;
  }
  return errno;
}

// The directory's entries, or nothing with `error` set when it cannot be read.
std::optional<DirectoryListing> read_listing(const std::string& directory, int& error) {
  DirectoryListing listing;
  const int refusal = visit_entries(directory, [&](std::string_view entry) { listing.add(entry); });
  if (refusal != 0) {
    // A directory that is not there holds no spelling; the name is then simply missing. A
    // listing cut short would hide the very spelling looked for.
    if (refusal != ENOENT && refusal != ENOTDIR) error = refusal;
    return std::nullopt;
  }
  return listing;
}

// ASCII letters in the other case; other bytes as they are.
std::string case_swapped(std::string_view name) {
  std::string swapped(name);
  for (char& c : swapped) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    } else if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return swapped;
}

bool entry_exists(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

// The key of an entry made in the run: its directory and its upper-case spelling.
std::string created_key(const NameParts& parts) {
  return parts.directory + '/' + upper_case(parts.entry);
}

}  // namespace

std::vector<std::string> entry_names(const std::string& directory) {
  std::vector<std::string> names;
  visit_entries(directory, [&](std::string_view entry) { names.emplace_back(entry); });
  return names;
}

NameParts split_name(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  if (slash == std::string::npos) return NameParts{false, ".", "", name};
  return NameParts{true, slash == 0 ? "/" : name.substr(0, slash), name.substr(0, slash + 1),
                   name.substr(slash + 1)};
}

const DirectoryListing* DirectoryCache::listing_of(const std::string& directory,
                                                   int& listing_error) {
  auto listing = listings_.find(directory);
  if (listing == listings_.end()) {
    auto fresh = read_listing(directory, listing_error);
    // A directory that cannot be read is not remembered: there is nothing to keep.
    if (!fresh) return nullptr;
    listing = listings_.emplace(directory, std::move(*fresh)).first;
  }
  return &listing->second;
}

std::vector<std::string> DirectoryCache::other_spellings(const std::string& directory,
                                                         std::string_view entry,
                                                         const std::vector<std::string>& direct,
                                                         int& listing_error) {
  const DirectoryListing* const listing = listing_of(directory, listing_error);
  if (listing == nullptr) return {};
  return other_spellings_in_order(listing->spellings_of(entry), direct);
}

DirectoryCache::CaseRule DirectoryCache::case_rule_of(const NameParts& parts) {
  CaseRule& rule = case_rules_[parts.directory];
  if (rule != CaseRule::unknown) return rule;
  // Only an entry that is there, spelled with a letter, can show how the directory matches.
  const std::string swapped = case_swapped(parts.entry);
  if (swapped == parts.entry || !entry_exists(parts.prefix + parts.entry)) return rule;
  if (!entry_exists(parts.prefix + swapped)) {
    rule = CaseRule::tells_apart;
    return rule;
  }
  int listing_error = 0;
  const DirectoryListing* const listing = listing_of(parts.directory, listing_error);
  // Two entries of the two spellings, or one the directory finds under both.
  const bool both_stored =
      listing == nullptr || (listing->contains(parts.entry) && listing->contains(swapped));
  rule = both_stored ? CaseRule::tells_apart : CaseRule::folds;
  return rule;
}

std::string DirectoryCache::stored_spelling(const std::string& path) {
  const NameParts parts = split_name(path);
  if (parts.entry.empty() || case_rule_of(parts) != CaseRule::folds) return path;
  if (const auto created = created_.find(created_key(parts)); created != created_.end()) {
    return parts.prefix + created->second;
  }
  int listing_error = 0;
  const DirectoryListing* const listing = listing_of(parts.directory, listing_error);
  if (listing == nullptr) return path;
  std::vector<std::string> stored = listing->spellings_of(parts.entry);
  if (stored.empty()) return path;
  return parts.prefix + *std::min_element(stored.begin(), stored.end());
}

void DirectoryCache::note_created(const std::string& name) {
  resolved_.remember(name, name);
  const NameParts parts = split_name(name);
  created_[created_key(parts)] = parts.entry;
  const auto listing = listings_.find(parts.directory);
  // A directory not listed yet will show the entry when it is listed.
  if (listing == listings_.end()) return;
  listing->second.add(parts.entry);
}

NameOutcome attempt_by_name(const std::string& name, DirectoryCache& cache,
                            const std::function<Refusal(const std::string&)>& attempt) {
  const NameParts parts = split_name(name);
  if (parts.entry.empty()) return {attempt(name)};
  ResolvedNames& resolved = cache.resolved();
  if (const std::string* remembered = resolved.find(name)) {
    const Refusal result = attempt(*remembered);
    if (result != IoError::file_missing) return {result};
    // Gone since: the name is looked up in full again.
    resolved.forget(name);
  }
  const auto tried = [&](const std::string& path) {
    const Refusal result = attempt(path);
    if (result == IoError::none) resolved.remember(name, path);
    return result;
  };
  NameOutcome outcome{IoError::file_missing};
  const std::vector<std::string> direct = direct_spellings(parts.entry);
  for (const std::string& spelling : direct) {
    outcome.refusal = tried(cache.stored_spelling(parts.prefix + spelling));
    if (outcome.refusal != IoError::file_missing) return outcome;
  }
  // A variant the listing still shows may have gone since it was read; the next one serves.
  const std::vector<std::string> others =
      cache.other_spellings(parts.directory, parts.entry, direct, outcome.listing_error);
  for (const std::string& spelling : others) {
    outcome.refusal = tried(parts.prefix + spelling);
    if (outcome.refusal != IoError::file_missing) return outcome;
  }
  return outcome;
}

}  // namespace brenthusk::platform::posix
