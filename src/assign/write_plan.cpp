#include "assign/write_plan.h"

#include <utility>

#include "assign/art_patch.h"
#include "assign/record_loop.h"
#include "assign/summary_report.h"
#include "services/channels.h"
#include "services/numeric.h"
#include "services/run_steps.h"
#include "services/text.h"

namespace brenthusk {

namespace {

// The index of the art file of this name, added in the order of first use.
std::size_t art_file_index(WritePlan& plan, const std::string& name, std::uint16_t record) {
  for (std::size_t index = voxel_file + 1; index < plan.files.size(); ++index) {
    if (plan.files[index].name == name) return index;
  }
  plan.files.push_back(PlannedFile{name, RunLocation{run_step::art_patch, record}});
  return plan.files.size() - 1;
}

}  // namespace

WritePlan make_write_plan(const AssignmentTable& table, RunLocation& location) {
  WritePlan plan;
  plan.files = {PlannedFile{"SURFACE.dat", RunLocation{run_step::surface_bytes, 0}},
                PlannedFile{"VOXEL.dat", RunLocation{run_step::voxel_ids, 0}}};
  std::vector<PlannedWrite> voxel;
  std::vector<PlannedWrite> art;
  for_each_record(table, location, [&](const VoxelAssignment& record) {
    const std::uint16_t number = location.record;
    location.step = run_step::surface_bytes;
    plan.writes.push_back(PlannedWrite{number, surface_file, round_to_int32(record.surface_pos),
                                       record.surface_code});
    location.step = run_step::voxel_ids;
    voxel.push_back(PlannedWrite{number, voxel_file,
                                 round_to_int32(static_cast<double>(record.voxel_pos) + 1.0),
                                 bytes_of(record.voxel_id)});
    PlannedRecord planned;
    location.step = run_step::art_file_name;
    planned.art_name = art_file_name(record.art_number);
    location.step = run_step::report_row;
    try {
      planned.row = summary_row(record, planned.art_name);
    } catch (RunFailure& failure) {
      planned.row_failure = std::move(failure);
    }
    location.step = run_step::art_patch;
    art.push_back(PlannedWrite{number, art_file_index(plan, planned.art_name, number),
                               round_to_int32(static_cast<double>(record.art_pos) + 1.0),
                               bytes_of(FixedText{char_of_code(record.view_byte), 1})});
    plan.records.push_back(std::move(planned));
  });
  plan.first_voxel_write = plan.writes.size();
  plan.writes.insert(plan.writes.end(), voxel.begin(), voxel.end());
  plan.first_art_write = plan.writes.size();
  plan.writes.insert(plan.writes.end(), art.begin(), art.end());
  return plan;
}

std::span<const PlannedWrite> surface_writes(const WritePlan& plan) {
  return std::span(plan.writes).first(plan.first_voxel_write);
}

std::span<const PlannedWrite> voxel_writes(const WritePlan& plan) {
  return std::span(plan.writes)
      .subspan(plan.first_voxel_write, plan.first_art_write - plan.first_voxel_write);
}

std::span<const PlannedWrite> art_writes(const WritePlan& plan) {
  return std::span(plan.writes).subspan(plan.first_art_write);
}

}  // namespace brenthusk
