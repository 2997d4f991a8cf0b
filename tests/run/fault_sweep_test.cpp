// Every file operation of a whole run made to fail in turn, in front of the in-memory platform:
// each failure must stop the run at once with its number and location, leave every file as
// the operations before it made it, and let only the report's own close follow. The looks at
// the files before the first write are operations too: a refused one leaves nothing written.
// Whatever failed, --undo then puts the directory back as it was before the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "platform/faults/fault_injecting_platform.h"
#include "platform/memory/memory_platform.h"
#include "run/failure_ending.h"
#include "run/run_sequence.h"
#include "support/memory_files.h"
#include "support/run_sketches.h"
#include "undo/undo_run.h"

namespace brenthusk {
namespace {

using Fault = platform::FaultInjectingPlatform::Fault;
using Kind = Fault::Kind;
using Operation = platform::FaultInjectingPlatform::Operation;
using platform::IoError;
using testing::file_bytes;

// Twelve records over three art files, with neighbours in one file, so that the report
// passes a 512-byte block in the middle of its rows.
std::string twelve_records() {
  std::string list;
  const int tiles[] = {3, 4, 300, 5, 600, 601, 7, 302, 8, 9, 10, 700};
  int id = 1;
  for (const int tile : tiles) {
    list += "MODEL" + std::to_string(id) + ".KVX," + std::to_string(id * 11) + "," +
            std::to_string(id % 2) + "," + std::to_string(tile) + "," + std::to_string(id % 15) +
            "\r\n";
    ++id;
  }
  return list;
}

const std::string list = twelve_records();
const std::string report_name = "!SUMMARY.TXT";

struct Reference {
  std::vector<Operation> operations;
  std::string report;
};

const Reference& reference_run() {
  static const Reference reference = [] {
    platform::MemoryPlatform system;
    testing::lay_out_run(system, list);
    platform::FaultInjectingPlatform faults(system);
    EXPECT_EQ(run_assignment(faults), 0);
    return Reference{faults.operations(), file_bytes(system, report_name)};
  }();
  return reference;
}

// The same operation, or the same write of the journal: its entry names the list's file,
// whose index differs from one platform to the next.
bool same_operation(const Operation& done, const Operation& expected) {
  if (done.name != "!UNDO.DAT" || done.kind != Kind::write) return done == expected;
  return expected.kind == Kind::write && done.offset == expected.offset &&
         done.stored.size() == expected.stored.size();
}

// The files as the given operations leave them, starting from the list alone.
std::map<std::string, std::string> replay(const std::vector<Operation>& operations,
                                          std::size_t count) {
  std::map<std::string, std::string> files;
  for (std::size_t index = 0; index < count; ++index) {
    const Operation& operation = operations[index];
    if (operation.kind == Kind::create) files[operation.name];
    if (operation.kind == Kind::truncate) files[operation.name].clear();
    if (operation.kind == Kind::write && !operation.stored.empty()) {
      std::string& bytes = files[operation.name];
      const std::size_t end = operation.offset + operation.stored.size();
      if (bytes.size() < end) bytes.resize(end, '\0');
      bytes.replace(operation.offset, operation.stored.size(), operation.stored);
    }
  }
  return files;
}

struct Injection {
  Kind kind;
  IoError error;
  Failure failure;
};

// What each kind of operation is made to do, and the failure it must give.
const Injection injections[] = {
    {Kind::open, IoError::directory_missing, Failure::path_not_found},
    {Kind::create, IoError::directory_full, Failure::too_many_files},
    {Kind::write, IoError::disk_full, Failure::disk_full},
    {Kind::write, IoError::access_refused, Failure::path_file_access_error},
    {Kind::truncate, IoError::disk_full, Failure::disk_full},
    {Kind::close, IoError::access_refused, Failure::path_file_access_error},
    {Kind::read, IoError::device_failure, Failure::device_io_error},
    {Kind::lock, IoError::sharing_conflict, Failure::permission_denied},
    {Kind::lock, IoError::locks_unavailable, Failure::path_file_access_error},
    {Kind::state, IoError::device_failure, Failure::device_io_error},
    {Kind::flush, IoError::disk_full, Failure::disk_full},
    {Kind::flush, IoError::device_failure, Failure::device_io_error},
    {Kind::flush, IoError::other, Failure::device_io_error},
    {Kind::inspect, IoError::device_failure, Failure::device_io_error},
    {Kind::inspect, IoError::access_refused, Failure::path_file_access_error},
};

// Whether the operation at `index` keeps the undo journal: everything between the checks'
// looks at the files and the surface file's open, the reads of the old report and the list
// included.
bool keeps_journal(const std::vector<Operation>& operations, std::size_t index) {
  const auto is_look = [](const Operation& operation) { return operation.kind == Kind::inspect; };
  // Before intake, the run reads the journal only for what a stopped run left.
  const auto intake = std::find_if(operations.begin(), operations.end(), [](const Operation& op) {
    return op.kind == Kind::open && op.name == "VOXLIST.LST";
  });
  const auto checks = std::find_if(intake, operations.end(), is_look);
  const auto journal = std::find_if_not(checks, operations.end(), is_look);
  const auto surface_open = std::find_if(journal, operations.end(), [](const Operation& operation) {
    return operation.kind == Kind::open && operation.name == "SURFACE.DAT";
  });
  const auto at = operations.begin() + static_cast<std::ptrdiff_t>(index);
  return at >= journal && at < surface_open;
}

// The run step of the operation at `index`; the report's last write-out belongs to its close.
std::uint16_t step_of(const std::vector<Operation>& operations, std::size_t index) {
  const Operation& operation = operations[index];
  if (keeps_journal(operations, index)) return run_step::surface_bytes;
  // The journal, looked at first of all files and kept before the first patch.
  if (operation.name == "!UNDO.DAT" || operation.name.starts_with("VOXLIST.LST.brenthusk-")) {
    return run_step::surface_bytes;
  }
  if (operation.kind == Kind::lock) return run_step::intake;  // the directory's
  if (operation.kind == Kind::flush) return run_step::list_disposal;
  // Whether the directory takes new entries is asked for the missing file looked at before.
  if (operation.kind == Kind::inspect && operation.name == "." && index > 0) {
    return step_of(operations, index - 1);
  }
  // The journal looks at the list's entry, read through it, to keep a link as a link.
  if (operation.name == "VOXLIST.LST" && operation.kind == Kind::inspect) {
    return run_step::surface_bytes;
  }
  if (operation.name == "VOXLIST.LST") return run_step::intake;
  if (operation.name == "SURFACE.DAT") return run_step::surface_bytes;
  if (operation.name == "VOXEL.DAT") return run_step::voxel_ids;
  if (operation.name != report_name) return run_step::art_patch;
  if (operation.kind == Kind::open || operation.kind == Kind::create ||
      operation.kind == Kind::inspect) {
    return run_step::open_report;
  }
  for (std::size_t later = index + 1; later < operations.size(); ++later) {
    if (operations[later].name != report_name || operations[later].kind == Kind::flush) continue;
    return operations[later].kind == Kind::close ? run_step::close_report : run_step::report_row;
  }
  return run_step::close_report;
}

// The failure report up to and including the run step of its location.
std::string report_up_to_step(Failure failure, std::uint16_t step) {
  const std::string report = failure_report(failure, {step, 0});
  return report.substr(0, report.find(':', report.find(" at address ")));
}

TEST(FaultSweep, EveryFailingOperationLeavesWhatCameBeforeIt) {
  const Reference& reference = reference_run();
  ASSERT_FALSE(reference.operations.empty());
  const std::size_t header_end = reference.report.find("-\r\n") + 3;

  std::map<std::pair<int, std::string>, int> occurrences;
  std::uint16_t art_patches_done = 0;
  for (std::size_t index = 0; index < reference.operations.size(); ++index) {
    const Operation& target = reference.operations[index];
    const int occurrence = ++occurrences[{static_cast<int>(target.kind), target.name}];
    if (target.kind == Kind::close && step_of(reference.operations, index) == run_step::art_patch) {
      ++art_patches_done;
    }

    for (const Injection& injection : injections) {
      if (injection.kind != target.kind) continue;
      SCOPED_TRACE(::testing::Message() << "operation " << index << " on " << target.name
                                        << ", failure " << failure_number(injection.failure));
      platform::MemoryPlatform system;
      testing::lay_out_run(system, list);
      platform::FaultInjectingPlatform faults(system);
      faults.add_fault({target.kind, target.name, occurrence, injection.error, 0});

      const int status = run_assignment(faults);

      EXPECT_EQ(status, failure_number(injection.failure));
      const std::string& output = system.standard_output();
      EXPECT_TRUE(output.starts_with(
          report_up_to_step(injection.failure, step_of(reference.operations, index))))
          << output;
      EXPECT_TRUE(system.programs_run().empty());
      EXPECT_EQ(system.open_handles(), 0);
      EXPECT_EQ(file_bytes(system, "VOXLIST.LST"), list);

      // The undo works on a copy, the directory as the run left it, with no fault in front.
      {
        platform::MemoryPlatform undoing;
        undoing.files() = system.files();
        const bool journal_kept = undoing.files().count("!UNDO.DAT") != 0;
        EXPECT_EQ(run_undo(undoing), journal_kept ? 0 : 3) << undoing.standard_error();
        EXPECT_EQ(testing::difference(testing::files_of(undoing), {{"VOXLIST.LST", list}}), "");
        EXPECT_EQ(undoing.open_handles(), 0);
      }

      // Everything up to the failing operation happened exactly as in the run that worked.
      const std::vector<Operation>& done = faults.operations();
      ASSERT_GT(done.size(), index);
      EXPECT_TRUE(std::equal(done.begin(), done.begin() + static_cast<std::ptrdiff_t>(index),
                             reference.operations.begin(), same_operation));

      // The journal comes before the first write: when it cannot be kept, the run ends at
      // 0004:0000 with nothing written, and a journal it began is gone again.
      if (keeps_journal(reference.operations, index)) {
        EXPECT_EQ(output, failure_report(injection.failure, {run_step::surface_bytes, 0}));
        EXPECT_EQ(system.files().size(), 1u);
        continue;
      }
      // After it, the failure ending only closes what is open, writing out the report.
      for (std::size_t later = index + 1; later < done.size(); ++later) {
        EXPECT_TRUE(done[later].kind == Kind::close || done[later].name == report_name)
            << "operation " << later << " on " << done[later].name;
      }
      std::map<std::string, std::string> expected = replay(reference.operations, index);
      for (const auto& [name, bytes] : expected) {
        // The journal's entry names the list's file, which differs from the reference's; its
        // length is the same, and the undo above read it back.
        if (name == "!UNDO.DAT") {
          EXPECT_EQ(file_bytes(system, name).size(), bytes.size());
        } else if (name != report_name) {
          EXPECT_EQ(file_bytes(system, name), bytes) << name;
        }
      }
      for (const auto& [name, file] : system.files()) {
        if (name != "VOXLIST.LST") {
          EXPECT_EQ(expected.count(name), 1u) << name << " appeared";
        }
      }

      // Nothing was read when the lock is refused or the list cannot be held, and everything
      // is complete when a flush fails: none belongs to a record.
      if (target.kind == Kind::lock || target.kind == Kind::state || target.kind == Kind::flush) {
        EXPECT_EQ(output,
                  failure_report(injection.failure, {step_of(reference.operations, index), 0}));
      }

      // Every look comes before the first write: a refused one leaves nothing written.
      if (target.kind == Kind::inspect) {
        EXPECT_EQ(system.files().size(), 1u);
        continue;
      }

      // A failed art patch comes after its record's row: the report ends with that row.
      if (step_of(reference.operations, index) == run_step::art_patch) {
        const std::uint16_t record =
            static_cast<std::uint16_t>(art_patches_done + (target.kind == Kind::close ? 0 : 1));
        EXPECT_TRUE(
            output.starts_with(failure_report(injection.failure, {run_step::art_patch, record})));
        std::size_t rows_end = header_end;
        for (int row = 0; row < record; ++row)
          rows_end = reference.report.find("\r\n", rows_end) + 2;
        EXPECT_EQ(file_bytes(system, report_name), reference.report.substr(0, rows_end));
      }
    }
  }
}

// Another program saves the list at any moment of a run, just before any one of its file
// operations. A list saved before the run holds it is the list the run reads and applies, and
// so is one that a rename put in place between the hold's two looks, as the list is then
// opened again; one saved after is never applied in part nor handed over to the interpreter:
// the run stops with 70, and where it stops before its first write nothing at all is
// written.
TEST(FaultSweep, AListSavedBeforeAnyOperationIsAppliedWholeOrKept) {
  const std::vector<Operation>& operations = reference_run().operations;
  const auto first_on_list = [&](Kind kind) {
    const auto found = std::find_if(operations.begin(), operations.end(), [&](const auto& op) {
      return op.kind == kind && op.name == "VOXLIST.LST";
    });
    return static_cast<std::size_t>(found - operations.begin());
  };
  // The hold: the open list's state, then whether its entry still names that file.
  const std::size_t held = first_on_list(Kind::state);
  const std::size_t entry_looked_at = first_on_list(Kind::examine);
  ASSERT_LT(held, entry_looked_at);
  const struct {
    const char* how;
    void (*save)(platform::MemoryPlatform&);
    bool new_file;
  } saves[] = {
      {"in place", [](platform::MemoryPlatform& m) { ++m.files()["VOXLIST.LST"].change_time; },
       false},
      {"by a rename",
       [](platform::MemoryPlatform& m) {
         m.files()["VOXLIST.LST"] = platform::MemoryPlatform::File{list};
       },
       true},
  };

  std::map<std::pair<int, std::string>, int> occurrences;
  for (std::size_t index = 0; index < operations.size(); ++index) {
    const Operation& target = operations[index];
    const int occurrence = ++occurrences[{static_cast<int>(target.kind), target.name}];
    for (const auto& save : saves) {
      SCOPED_TRACE(::testing::Message() << "saved " << save.how << " before operation " << index
                                        << " on " << target.name);
      platform::MemoryPlatform system;
      testing::lay_out_run(system, list);
      platform::FaultInjectingPlatform faults(system);
      Fault fault(target.kind, target.name, occurrence);
      fault.meanwhile = [&] { save.save(system); };
      faults.add_fault(fault);

      const int status = run_assignment(faults);

      // The in-memory platform's handles follow their name, so a list saved by a rename before
      // the hold is the one held and read.
      const bool opened_again = index <= entry_looked_at && save.new_file;
      const int expected = index <= held || opened_again ? 0 : 70;
      EXPECT_EQ(status, expected);
      EXPECT_EQ(system.programs_run().size(), status == 0 ? 1u : 0u);
      EXPECT_EQ(file_bytes(system, "VOXLIST.LST"), list);
      EXPECT_EQ(system.open_handles(), 0);
      const std::string& output = system.standard_output();
      const bool before_any_write =
          output == failure_report(Failure::permission_denied, {run_step::surface_bytes, 0});
      if (status != 0) {
        EXPECT_TRUE(before_any_write || output == failure_report(Failure::permission_denied,
                                                                 {run_step::list_disposal, 0}))
            << output;
      }
      if (before_any_write) {
        EXPECT_EQ(system.files().size(), 1u);
      }
    }
  }
}

}  // namespace
}  // namespace brenthusk
