// One directory's entries, kept for finding a name without regard to letter case. A game
// directory may hold tens of thousands of entries, so they are kept compactly: the names end
// to end in one block, each behind the hash of its upper-case spelling, and an open-addressed
// table of where each starts. 50,000 entries take about 1.5 MiB and no allocation each, and
// the table grows without hashing a name again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brenthusk::platform::posix {

class DirectoryListing {
 public:
  // Adds the entry unless it is already there as spelled.
  void add(std::string_view entry);
  // Every entry equal to `name` without regard to ASCII case, in no particular order.
  std::vector<std::string> spellings_of(std::string_view name) const;
  bool contains(std::string_view entry) const;
  std::size_t size() const { return count_; }

 private:
  std::uint32_t hash_at(std::uint32_t start) const;
  std::string_view name_at(std::uint32_t start) const;
  bool contains(std::string_view entry, std::uint32_t hash) const;
  void grow();
  void place(std::uint32_t start);

  std::string names_;                 // every entry: its hash, its name, a NUL
  std::vector<std::uint32_t> slots_;  // 0 for a free slot, else the entry's start + 1
  std::size_t count_ = 0;
};

}  // namespace brenthusk::platform::posix
