#include "run/record_lines.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "run/tile_words.h"

namespace brenthusk {

namespace {

// For each write, the record whose write the run makes last at its place: the writes by
// place meet those at one place side by side, in the run's order.
std::vector<std::uint16_t> last_record_at_place(const WritePlan& plan) {
  const std::vector<std::size_t>& by_place = plan.by_place.order;
  const auto place = [&](std::size_t at) {
    const PlannedWrite& write = plan.writes[by_place[at]];
    return std::pair(write.file, write.offset());
  };
  std::vector<std::uint16_t> last(plan.writes.size());
  for (std::size_t start = 0; start < by_place.size();) {
    std::size_t end = start + 1;
    while (end < by_place.size() && place(end) == place(start)) ++end;
    const std::uint16_t record = plan.writes[by_place[end - 1]].record;
    for (std::size_t at = start; at < end; ++at) last[by_place[at]] = record;
    start = end;
  }
  return last;
}

unsigned char byte_or_zero(std::string_view bytes) {
  return bytes.empty() ? 0 : static_cast<unsigned char>(bytes.front());
}

}  // namespace

void append_record_lines(std::string& text, const AssignmentTable& table, const WritePlan& plan,
                         const PlanFacts& facts, const std::vector<std::string>& before) {
  const std::vector<std::uint16_t> last = last_record_at_place(plan);
  // Each phase's writes are in list order, one a record: record k's are at k - 1 in each.
  const std::size_t records = plan.records.size();
  for (std::size_t index = 0; index < records; ++index) {
    const std::size_t surface = index;
    const std::size_t voxel = records + index;
    const std::size_t view_write = 2 * records + index;
    const auto number = static_cast<std::uint16_t>(index + 1);
    // Tiles are whole numbers that a single holds exactly, twice over in voxel_pos.
    const auto tile = static_cast<std::int64_t>(table.slots[number].voxel_pos / 2);
    const PlannedWrite& view = plan.writes[view_write];
    // Appended piece by piece, as the byte lines are: a preview may have 500 of these.
    text += "record ";
    text += std::to_string(number);
    text += " tile ";
    text += std::to_string(tile);
    text += ' ';
    text += facts.files[view.file].entry;
    text += ": voxel ";
    append_voxel_words(text, voxel_id_of(before[voxel]));
    text += " -> ";
    append_voxel_words(text, voxel_id_of(plan.writes[voxel].bytes));
    text += ", surface ";
    append_surface_words(text, byte_or_zero(before[surface]));
    text += " -> ";
    append_surface_words(text, byte_or_zero(plan.writes[surface].bytes));
    text += ", view ";
    append_view_words(text, byte_or_zero(before[view_write]));
    text += " -> ";
    append_view_words(text, byte_or_zero(view.bytes));
    const std::uint16_t later = std::max({last[surface], last[voxel], last[view_write]});
    if (later != number) text += "; record " + std::to_string(later) + " writes over it";
    text += '\n';
  }
}

}  // namespace brenthusk
