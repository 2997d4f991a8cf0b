#include "assign/write_plan.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>

#include "assign/art_patch.h"
#include "assign/record_loop.h"
#include "assign/summary_report.h"
#include "assign/write_places.h"
#include "services/channels.h"
#include "services/failure_place.h"
#include "services/numeric.h"
#include "services/run_steps.h"
#include "services/text.h"

namespace brenthusk {

namespace {

// The art files' indices in the plan by name.
using ArtFileIndex = std::unordered_map<std::string, std::size_t>;
// Art file names by the bits of their art numbers: a list reaches few art files, so each name
// is formed once. Bits, not values, so that no two numbers that compare equal share a name.
using ArtNames = std::unordered_map<std::uint32_t, std::string>;

const std::string& art_name_of(ArtNames& names, float art_number) {
  const auto bits = std::bit_cast<std::uint32_t>(art_number);
  auto found = names.find(bits);
  if (found == names.end()) found = names.emplace(bits, art_file_name(art_number)).first;
  return found->second;
}

// The index of the art file of this name, added in the order of first use.
std::size_t art_file_index(WritePlan& plan, ArtFileIndex& art_files, const std::string& name,
                           std::uint16_t record) {
  const auto [found, added] = art_files.try_emplace(name, plan.files.size());
  if (added) plan.files.push_back(PlannedFile{name, RunLocation{run_step::art_patch, record}});
  return found->second;
}

}  // namespace

WritePlan make_write_plan(const AssignmentTable& table) {
  WritePlan plan;
  plan.files = {PlannedFile{"SURFACE.dat", RunLocation{run_step::surface_bytes, 0}},
                PlannedFile{"VOXEL.dat", RunLocation{run_step::voxel_ids, 0}}};
  // Each phase's writes go straight to their place in one allocation: surface bytes, then
  // voxel ids, then view bytes.
  const auto records = static_cast<std::size_t>(std::max(table.record_count, 0));
  plan.writes.resize(3 * records);
  plan.records.reserve(records);
  ArtFileIndex art_files;
  ArtNames art_names;
  for_each_record(table, [&](const VoxelAssignment& record, std::uint16_t number) {
    const std::size_t index = number - 1u;
    at_step(run_step::surface_bytes, [&] {
      plan.writes[index] = PlannedWrite{number, surface_file, round_to_int32(record.surface_pos),
                                        record.surface_code};
    });
    at_step(run_step::voxel_ids, [&] {
      plan.writes[records + index] = PlannedWrite{
          number, voxel_file, round_to_int32(static_cast<double>(record.voxel_pos) + 1.0),
          bytes_of(record.voxel_id)};
    });
    PlannedRecord planned;
    at_step(run_step::art_file_name,
            [&] { planned.art_name = art_name_of(art_names, record.art_number); });
    at_step(run_step::report_row, [&] {
      try {
        planned.row = summary_row(record, planned.art_name);
      } catch (RunFailure& failure) {
        planned.row_failure = std::make_unique<RunFailure>(std::move(failure));
      }
    });
    at_step(run_step::art_patch, [&] {
      plan.writes[2 * records + index] =
          PlannedWrite{number, art_file_index(plan, art_files, planned.art_name, number),
                       round_to_int32(static_cast<double>(record.art_pos) + 1.0),
                       bytes_of(FixedText{char_of_code(record.view_byte), 1})};
      plan.records.push_back(std::move(planned));
    });
  });
  plan.by_place = writes_by_place(plan.writes, plan.files.size());
  return plan;
}

// The spans point into plan.writes, so the plan must outlive them. There is one PlannedRecord per
// record, which makes their number the length of a phase.
std::span<const PlannedWrite> surface_writes(const WritePlan& plan) {
  return std::span(plan.writes).first(plan.records.size());
}

std::span<const PlannedWrite> voxel_writes(const WritePlan& plan) {
  return std::span(plan.writes).subspan(plan.records.size(), plan.records.size());
}

std::span<const PlannedWrite> art_writes(const WritePlan& plan) {
  return std::span(plan.writes).subspan(2 * plan.records.size());
}

}  // namespace brenthusk
