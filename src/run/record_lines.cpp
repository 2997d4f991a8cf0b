#include "run/record_lines.h"

#include <algorithm>
#include <cstdint>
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

// For each write, the record whose write the run makes last at its place. Each write is one
// number that orders by file, then offset, then the plan's order, which is the run's: a plan
// holds at most 1,500 writes to at most 502 files (11 bits each), and an offset is below 2^31.
std::vector<std::uint16_t> last_record_at_place(const WritePlan& plan) {
  constexpr int index_bits = 11;
  constexpr int offset_bits = 31;
  std::vector<std::uint64_t> by_place(plan.writes.size());
  for (std::size_t index = 0; index < by_place.size(); ++index) {
    const PlannedWrite& write = plan.writes[index];
    by_place[index] = (std::uint64_t{write.file} << (offset_bits + index_bits)) |
                      (write.offset() << index_bits) | index;
  }
  std::sort(by_place.begin(), by_place.end());
  const auto place = [&](std::size_t at) { return by_place[at] >> index_bits; };
  const auto write_at = [&](std::size_t at) {
    return by_place[at] & ((std::uint64_t{1} << index_bits) - 1);
  };
  std::vector<std::uint16_t> last(plan.writes.size());
  for (std::size_t start = 0; start < by_place.size();) {
    std::size_t end = start + 1;
    while (end < by_place.size() && place(end) == place(start)) ++end;
    const std::uint16_t record = plan.writes[write_at(end - 1)].record;
    for (std::size_t at = start; at < end; ++at) last[write_at(at)] = record;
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
  const std::vector<RecordWrites> records = writes_by_record(plan);
  const std::vector<std::uint16_t> last = last_record_at_place(plan);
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
    append_voxel_words(text, voxel_id_of(before[at.voxel]));
    text += " -> ";
    append_voxel_words(text, voxel_id_of(plan.writes[at.voxel].bytes));
    text += ", surface ";
    append_surface_words(text, byte_or_zero(before[at.surface]));
    text += " -> ";
    append_surface_words(text, byte_or_zero(plan.writes[at.surface].bytes));
    text += ", view ";
    append_view_words(text, byte_or_zero(before[at.view]));
    text += " -> ";
    append_view_words(text, byte_or_zero(view.bytes));
    const std::uint16_t later = std::max({last[at.surface], last[at.voxel], last[at.view]});
    if (later != number) text += "; record " + std::to_string(later) + " writes over it";
    text += '\n';
  }
}

}  // namespace brenthusk
