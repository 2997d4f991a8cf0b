#include "run/plan_checks.h"

#include "assign/summary_report.h"
#include "journal/journal_append.h"
#include "run/list_disposal.h"
#include "services/run_steps.h"

namespace brenthusk {

PlanFacts check_plan(ChannelTable& channels, const WritePlan& plan, RunLocation& location) {
  FileChecks checks(channels.system());
  // The undo journal comes first: the run adds to it before its first patch, at that step.
  location = {run_step::surface_bytes, 0};
  check_journal(channels.system(), checks);
  PlanFacts facts;
  facts.files.resize(plan.files.size());
  const auto check_file = [&](std::size_t file) {
    location = plan.files[file].opened_at;
    facts.files[file] =
        checks.to_write(plan.files[file].name, ChannelMode::positioned_update, OtherNames::allowed);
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
