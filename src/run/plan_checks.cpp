#include "run/plan_checks.h"

#include "assign/summary_report.h"
#include "journal/journal_append.h"
#include "run/list_disposal.h"
#include "services/failure_place.h"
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

PlanFacts check_plan(ChannelTable& channels, const WritePlan& plan) {
  FileChecks checks(channels.system());
  PlanFacts facts;
  // The undo journal comes first: the run adds to it before its first patch, at that step.
  at_place({run_step::surface_bytes, 0}, [&] {
    check_journal(channels.system(), checks);
    facts.files.resize(plan.files.size());
  });
  const auto check_file = [&](std::size_t file) {
    RunLocation place = plan.files[file].opened_at;
    // A file that may not be written still opens; the run stops at its first write.
    const auto at_first_write = [&] { place = first_write_at(plan, file); };
    try {
      facts.files[file] = checks.to_write(plan.files[file].name, ChannelMode::positioned_update,
                                          OtherNames::allowed, at_first_write);
    } catch (...) {
      rethrow_with_place({place.step, place.record});
    }
  };
  check_file(surface_file);
  check_file(voxel_file);
  // Written anew, the report would empty every other name of its file.
  facts.report = at_place({run_step::open_report, 0}, [&] {
    return checks.to_write(summary_name, ChannelMode::writing_anew, OtherNames::refused);
  });
  // Then record by record, as the report-and-art phase meets its rows and art files.
  std::size_t art_file = voxel_file + 1;
  for (const PlannedWrite& write : art_writes(plan)) {
    const PlannedRecord& record = plan.records[write.record - 1u];
    at_place({run_step::report_row, write.record}, [&] {
      if (record.row_failure) throw *record.row_failure;
    });
    // Art files are numbered in the order of their first record.
    if (write.file == art_file) check_file(art_file++);
  }
  facts.interpreter = at_place({run_step::list_disposal, 0},
                               [&] { return checked_interpreter(channels.system()); });
  return facts;
}

}  // namespace brenthusk
