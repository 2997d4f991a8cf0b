#include "run/run_sequence.h"

#include <memory>
#include <new>

#include "assign/art_patch.h"
#include "assign/intake.h"
#include "assign/property_files.h"
#include "assign/record_loop.h"
#include "assign/summary_report.h"
#include "run/failure_ending.h"
#include "run/list_disposal.h"
#include "services/failures.h"

namespace brenthusk {

namespace {

void report_and_patch_art(ChannelTable& channels, const AssignmentTable& table, int data_channel,
                          RunLocation& location) {
  for_each_record(table, location, [&](const VoxelAssignment& record) {
    location.step = run_step::art_file_name;
    const std::string name = art_file_name(record.art_number);
    location.step = run_step::report_row;
    write_summary_row(channels, record, name);
    location.step = run_step::art_patch;
    patch_art_view(channels, name, record.art_pos, record.view_byte, data_channel);
  });
}

void run_phases(ChannelTable& channels, AssignmentTable& table, RunLocation& location) {
  location = {run_step::take_channel, 0};
  const int data_channel = first_free_channel(channels);

  location.step = run_step::clear_screen;
  channels.system().clear_screen();

  location.step = run_step::intake;
  load_assignments(channels, table);

  location.step = run_step::surface_bytes;
  write_surface_file(channels, table, data_channel, location);
  location.step = run_step::voxel_ids;
  write_voxel_file(channels, table, data_channel, location);

  location.step = run_step::open_report;
  start_summary(channels);
  report_and_patch_art(channels, table, data_channel, location);
  location.step = run_step::close_report;
  finish_summary(channels);

  location.step = run_step::list_disposal;
  run_command(channels.system(), disposal_command);

  location.step = run_step::normal_end;
  end_run(channels);
}

}  // namespace

void end_run(ChannelTable& channels) {
  close_all_channels(channels);
  channels.system().restore_settings();
}

int run_assignment(platform::Platform& system) {
  ChannelTable channels(system);
  const auto table = std::make_unique<AssignmentTable>();
  RunLocation location;
  system.install_run_settings();
  try {
    run_phases(channels, *table, location);
  } catch (const RunFailure& failure) {
    // While the list is open, the failure belongs to the record being read.
    if (location.step == run_step::intake && channels.find(list_channel) != nullptr) {
      location.record = static_cast<std::uint16_t>(table->record_count + 1);
    }
    return end_with_failure(channels, failure, location);
  } catch (const std::bad_alloc&) {
    // Texts are all the run keeps that can grow; running out of room for them is this.
    return end_with_failure(channels, RunFailure{Failure::out_of_string_space}, location);
  }
  return 0;
}

}  // namespace brenthusk
