#include "run/run_sequence.h"

#include <memory>
#include <new>
#include <utility>

#include "assign/art_patch.h"
#include "assign/intake.h"
#include "assign/property_files.h"
#include "assign/summary_report.h"
#include "assign/write_plan.h"
#include "run/bytes_before.h"
#include "run/failure_ending.h"
#include "run/list_disposal.h"
#include "run/plan_checks.h"
#include "run/preview.h"
#include "run/run_journal.h"
#include "run/standard_output.h"
#include "run/success_line.h"
#include "services/failure_place.h"
#include "services/failures.h"
#include "services/run_settings.h"
#include "undo/undo_hand_over.h"

namespace brenthusk {

namespace {

enum class RunMode : bool { apply, preview };

void report_and_patch_art(ChannelTable& channels, const WritePlan& plan, int data_channel) {
  for (const PlannedWrite& write : art_writes(plan)) {
    const PlannedRecord& record = plan.records[write.record - 1u];
    at_place({run_step::report_row, write.record},
             [&] { write_summary_row(channels, record.row); });
    at_place({run_step::art_patch, write.record},
             [&] { patch_art_view(channels, record.art_name, write, data_channel); });
  }
}

// What the report will hold: its header, then a row for each art patch, as
// report_and_patch_art writes them.
std::string new_report(const WritePlan& plan, const std::string& header) {
  std::string report = header;
  for (const PlannedWrite& write : art_writes(plan)) report += plan.records[write.record - 1u].row;
  return report;
}

// The normal end: closes every channel; the run's settings guard puts the platform's back.
void end_run(ChannelTable& channels) {
  // Nothing is open any more; a close that still failed is a failure of the run.
  close_all_channels(channels, [](const RunFailure& close_failure) { throw close_failure; });
}

// Said only to a person at a terminal, after everything is done: nothing that goes wrong
// here can undo a run that has ended.
void tell_success(platform::Platform& system, const AssignmentTable& table, const WritePlan& plan,
                  const PlanFacts& facts) noexcept {
  try {
    if (system.standard_error_is_terminal()) {
      system.write_standard_error(success_line(table, plan, facts));
    }
  } catch (...) {
  }
}

void run_phases(ChannelTable& channels, AssignmentTable& table, RunMode mode) {
  platform::Platform& system = channels.system();
  const int data_channel =
      at_step(run_step::take_channel, [&] { return first_free_channel(channels); });

  if (mode == RunMode::apply) at_step(run_step::clear_screen, [&] { system.clear_screen(); });

  // Before anything is looked at: an entry changed before this stood there during the run.
  const std::int64_t run_time = at_step(run_step::intake, [&] { return system.file_time_now(); });
  // One run at a time in a directory, whatever is done to its list meanwhile; a preview
  // changes nothing, so it keeps no other run out.
  if (mode == RunMode::apply) {
    at_step(run_step::intake, [&] { lock_run_directory(system); });
    // A part of keeping the journal, whose failures come at the step where it is kept.
    at_step(run_step::surface_bytes, [&] { finish_stopped_hand_over(system); });
  }

  // Every write is worked out, and every file it reaches looked at, before the first one.
  const WritePlan plan = at_step(run_step::intake, [&] {
    load_assignments(channels, table);
    return make_write_plan(table);
  });
  const PlanFacts facts = check_plan(channels, plan);
  const std::string command =
      at_step(run_step::list_disposal, [&] { return disposal_command_for(table.list_entry); });

  // Where the run will write, it reads first: for the preview to show, or for the undo
  // journal to keep before the first byte is written.
  const std::vector<std::string> before = at_step(
      run_step::surface_bytes, [&] { return bytes_before(channels, plan, facts, data_channel); });
  if (mode == RunMode::preview) {
    // A preview that could not be shown is no success: a script would read nothing.
    at_step(run_step::surface_bytes, [&] {
      show_on_standard_output(system, preview_text(table, plan, facts, before, command));
    });
    return;
  }
  // The clock is read for the report now, so that the journal keeps the report as written.
  const std::string report_header =
      at_step(run_step::surface_bytes, [&] { return summary_header(system); });
  at_step(run_step::surface_bytes, [&] {
    keep_journal(channels, plan, facts, before, table.list_entry,
                 RunFacts{run_time, new_report(plan, report_header)});
    write_surface_file(channels, plan, data_channel);
  });
  at_step(run_step::voxel_ids, [&] { write_voxel_file(channels, plan, data_channel); });

  at_step(run_step::open_report, [&] { start_summary(channels, report_header); });
  report_and_patch_art(channels, plan, data_channel);
  at_step(run_step::close_report, [&] { finish_summary(channels); });

  at_step(run_step::list_disposal, [&] {
    // Deleting the list commits the run, so what it wrote must outlast a power cut first.
    flush_written_files(channels);
    check_list_in_place(channels);
    run_command(system, facts.interpreter, command, list_environment(channels));
  });

  at_step(run_step::normal_end, [&] { end_run(channels); });
  tell_success(system, table, plan, facts);
}

// The settings are the caller's: a run holds its own, a preview those of a read-only command.
int run_in_mode(platform::Platform& system, RunMode mode) {
  ChannelTable channels(system);
  const KeyPrompt prompt = mode == RunMode::apply ? KeyPrompt::when_interactive : KeyPrompt::none;
  try {
    // Whatever stops the run ends the way every failure does, a fault of the tool itself too.
    with_place({}, [&] {
      std::unique_ptr<AssignmentTable> table;
      try {
        // Every member has an initializer of its own, so the table is not cleared first.
        table = std::make_unique_for_overwrite<AssignmentTable>();
      } catch (const std::bad_alloc&) {
        fail_run(Failure::out_of_memory);
      }
      run_phases(channels, *table, mode);
    });
  } catch (const RunFailure& failure) {
    return end_with_failure(channels, failure, failure.place.location(), prompt);
  }
  return 0;
}

}  // namespace

int run_assignment(platform::Platform& system) {
  const RunSettings settings(system);
  return run_in_mode(system, RunMode::apply);
}

int preview_assignment(platform::Platform& system) {
  return run_in_mode(system, RunMode::preview);
}

}  // namespace brenthusk
