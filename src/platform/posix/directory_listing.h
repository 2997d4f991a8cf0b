// One directory's entries, kept for finding a name without regard to letter case. A game
// directory may hold tens of thousands of entries, so they are kept compactly: the names end
// to end in one block, and an open-addressed table of where each starts, keyed by a hash of
// its upper-case spelling. 50,000 entries take about one MiB and no allocation each.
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
  std::string_view name_at(std::uint32_t start) const;
  void grow();
  void place(std::uint32_t start);

  std::string names_;                 // every entry, each followed by a NUL
  std::vector<std::uint32_t> slots_;  // 0 for a free slot, else the entry's start + 1
  std::size_t count_ = 0;
};

}  // namespace brenthusk::platform::posix
