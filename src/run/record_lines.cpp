#include "run/record_lines.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <utility>

#include "run/tile_words.h"

namespace brenthusk {

namespace {

// Where in the plan a record's three writes are.
struct RecordWrites {
  std::size_t surface = 0;
  std::size_t voxel = 0;
  std::size_t view = 0;
};

std::vector<RecordWrites> writes_by_record(const WritePlan& plan) {
  std::vector<RecordWrites> records(plan.records.size());
  for (std::size_t index = 0; index < plan.writes.size(); ++index) {
    const PlannedWrite& write = plan.writes[index];
    RecordWrites& record = records[write.record - 1u];
    if (write.file == surface_file) {
      record.surface = index;
    } else if (write.file == voxel_file) {
      record.voxel = index;
    } else {
      record.view = index;
    }
  }
  return records;
}

// For each write, the record whose write the run makes last at its place: the writes sorted
// by place, each keeping the plan's order, which is the run's.
std::vector<std::uint16_t> last_record_at_place(const WritePlan& plan) {
  std::vector<std::size_t> by_place(plan.writes.size());
  std::iota(by_place.begin(), by_place.end(), std::size_t{0});
  const auto place = [&](std::size_t index) {
    return std::pair(plan.writes[index].file, plan.writes[index].offset());
  };
  std::stable_sort(by_place.begin(), by_place.end(),
                   [&](std::size_t a, std::size_t b) { return place(a) < place(b); });
  std::vector<std::uint16_t> last(plan.writes.size());
  for (std::size_t start = 0; start < by_place.size();) {
    std::size_t end = start + 1;
    while (end < by_place.size() && place(by_place[end]) == place(by_place[start])) ++end;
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

std::string record_lines(const AssignmentTable& table, const WritePlan& plan,
                         const PlanFacts& facts, const std::vector<std::string>& before) {
  const std::vector<RecordWrites> records = writes_by_record(plan);
  const std::vector<std::uint16_t> last = last_record_at_place(plan);
  std::string text;
  for (std::size_t index = 0; index < records.size(); ++index) {
    const RecordWrites& at = records[index];
    const auto number = static_cast<std::uint16_t>(index + 1);
    // Tiles are whole numbers that a single holds exactly, twice over in voxel_pos.
    const auto tile = static_cast<std::int64_t>(table.slots[number].voxel_pos / 2);
    const PlannedWrite& view = plan.writes[at.view];
    // Appended piece by piece, as the byte lines are: a preview may have 500 of these.
    text += "record ";
    text += std::to_string(number);
    text += " tile ";
    text += std::to_string(tile);
    text += ' ';
    text += facts.files[view.file].entry;
    text += ": voxel ";
    text += std::to_string(voxel_id_of(before[at.voxel]));
    text += " -> ";
    text += std::to_string(voxel_id_of(plan.writes[at.voxel].bytes));
    text += ", surface ";
    text += surface_words(byte_or_zero(before[at.surface]));
    text += " -> ";
    text += surface_words(byte_or_zero(plan.writes[at.surface].bytes));
    text += ", view ";
    text += view_words(byte_or_zero(before[at.view]));
    text += " -> ";
    text += view_words(byte_or_zero(view.bytes));
    const std::uint16_t later = std::max({last[at.surface], last[at.voxel], last[at.view]});
    if (later != number) text += "; record " + std::to_string(later) + " writes over it";
    text += '\n';
  }
  return text;
}

}  // namespace brenthusk
