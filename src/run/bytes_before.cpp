/*
 * Collects the bytes a write plan is about to replace, file by file. A file's writes are first
 * reduced to one covering span, which is read once, and each write's share is then cut out of it.
 */
#include "run/bytes_before.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace brenthusk {

std::vector<std::string> bytes_before(ChannelTable& channels, const WritePlan& plan,
                                      const PlanFacts& facts, int channel) {
  std::vector<std::string> before(plan.writes.size());
  for (std::size_t file = 0; file < plan.files.size(); ++file) {
    const FileFacts& found = facts.files[file];
    if (!found.exists) continue;
    // The span the file's writes cover, cut where the file ends.
    std::uint64_t first = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t end = 0;
    for (const PlannedWrite& write : plan.writes) {
      if (write.file != file) continue;
      first = std::min(first, write.offset());
      end = std::max(end, write.offset() + write.bytes.size());
    }
    end = std::min(end, found.length);
    // A file without writes leaves first at the maximum, and one whose writes all start at or past
    // its end has end cut down to its length, so this one test skips both.
    if (first >= end) continue;
    open_channel(channels, found.entry, channel, ChannelMode::reading);
    const std::string span =
        read_at(channels, channel, first, static_cast<std::size_t>(end - first));
    close_channels(channels, {channel});
    for (std::size_t index = 0; index < plan.writes.size(); ++index) {
      const PlannedWrite& write = plan.writes[index];
      // substr throws when its start lies past the string, so a write beyond the bytes read keeps
      // its empty entry. With first 100 and 20 bytes read, a write of 8 bytes at 115 gets 5.
      if (write.file != file || write.offset() >= first + span.size()) continue;
      before[index] =
          span.substr(static_cast<std::size_t>(write.offset() - first), write.bytes.size());
    }
  }
  return before;
}

}  // namespace brenthusk
