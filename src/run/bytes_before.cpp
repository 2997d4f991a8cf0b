#include "run/bytes_before.h"

#include <algorithm>
#include <cstdint>
#include <span>

#include "assign/write_places.h"

namespace brenthusk {

std::vector<std::string> bytes_before(ChannelTable& channels, const WritePlan& plan,
                                      const PlanFacts& facts, int channel) {
  std::vector<std::string> before(plan.writes.size());
  for (std::size_t file = 0; file < plan.files.size(); ++file) {
    const FileFacts& found = facts.files[file];
    const std::span<const std::size_t> writes = file_writes_by_place(plan, file);
    if (!found.exists || writes.empty()) continue;
    // The span the file's writes cover, cut where the file ends.
    const std::uint64_t first = plan.writes[writes.front()].offset();
    std::uint64_t end = 0;
    for (const std::size_t index : writes) {
      end = std::max(end, plan.writes[index].offset() + plan.writes[index].bytes.size());
    }
    end = std::min(end, found.length);
    if (first >= end) continue;
    // The checks looked at the entry: the open need not look again.
    open_inspected_channel(channels, found.entry, channel);
    const std::string span =
        read_at(channels, channel, first, static_cast<std::size_t>(end - first));
    close_channels(channels, {channel});
    for (const std::size_t index : writes) {
      const PlannedWrite& write = plan.writes[index];
      if (write.offset() >= first + span.size()) break;  // and so are all after it
      before[index] =
          span.substr(static_cast<std::size_t>(write.offset() - first), write.bytes.size());
    }
  }
  return before;
}

}  // namespace brenthusk
