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
#include "run/run_settings.h"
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
  // One run at a time in a directory, whatever is done to its list meanwhile.
  lock_run_directory(channels);
  load_assignments(channels, table, location);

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
  // Deleting the list commits the run, so what it wrote must outlast a power cut first.
  flush_written_files(channels);
  check_list_in_place(channels);
  run_command(channels.system(), disposal_command_for(table.list_entry),
              list_environment(channels));

  location.step = run_step::normal_end;
  end_run(channels);
}

}  // namespace

void end_run(ChannelTable& channels) {
  // Nothing is open any more; a close that still failed is a failure of the run.
  close_all_channels(channels, [](const RunFailure& close_failure) { throw close_failure; });
}

int run_assignment(platform::Platform& system) {
  const RunSettings settings(system);
  ChannelTable channels(system);
  RunLocation location;
  try {
    std::unique_ptr<AssignmentTable> table;
    try {
      table = std::make_unique<AssignmentTable>();
    } catch (const std::bad_alloc&) {
      fail_run(Failure::out_of_memory);
    }
    run_phases(channels, *table, location);
  } catch (const RunFailure& failure) {
    return end_with_failure(channels, failure, location);
  } catch (const std::bad_alloc&) {
    // Apart from the table, taken above, the texts are all that the run keeps that can grow.
    return end_with_failure(channels, RunFailure{Failure::out_of_string_space, {}}, location);
  } catch (...) {
    // A fault of the tool itself, still ended the way every failure is.
    return end_with_failure(channels, RunFailure{Failure::internal_error, {}}, location);
  }
  return 0;
}

}  // namespace brenthusk
