#include "run/plan_checks.h"

#include "assign/summary_report.h"
#include "journal/journal_append.h"
#include "run/list_disposal.h"
#include "services/run_steps.h"

namespace brenthusk {

namespace {

// The step of the file's first open, at the record of its first write.
RunLocation first_write_at(const WritePlan& plan, std::size_t file) {
  RunLocation location = plan.files[file].opened_at;
  for (const PlannedWrite& write : plan.writes) {
    if (write.file != file) continue;
    location.record = write.record;
    break;
  }
  return location;
}

}  // namespace

PlanFacts check_plan(ChannelTable& channels, const WritePlan& plan, RunLocation& location) {
  FileChecks checks(channels.system());
  // The undo journal comes first: the run adds to it before its first patch, at that step.
  location = {run_step::surface_bytes, 0};
  check_journal(channels.system(), checks);
  PlanFacts facts;
  facts.files.resize(plan.files.size());
  const auto check_file = [&](std::size_t file) {
    location = plan.files[file].opened_at;
    // A file that may not be written still opens; the run stops at its first write.
    const auto at_first_write = [&] { location = first_write_at(plan, file); };
    facts.files[file] = checks.to_write(plan.files[file].name, ChannelMode::positioned_update,
                                        OtherNames::allowed, at_first_write);
  };
  check_file(surface_file);
  check_file(voxel_file);
  location = {run_step::open_report, 0};
  // Written anew, the report would empty every other name of its file.
  facts.report = checks.to_write(summary_name, ChannelMode::writing_anew, OtherNames::refused);
  // Then record by record, as the report-and-art phase meets its rows and art files.
  std::size_t art_file = voxel_file + 1;
  for (const PlannedWrite& write : art_writes(plan)) {
    const PlannedRecord& record = plan.records[write.record - 1u];
    if (record.row_failure) {
      location = {run_step::report_row, write.record};
      throw *record.row_failure;
    }
    // Art files are numbered in the order of their first record.
    if (write.file == art_file) check_file(art_file++);
  }
  location = {run_step::list_disposal, 0};
  facts.interpreter = checked_interpreter(channels.system());
  return facts;
}

}  // namespace brenthusk
