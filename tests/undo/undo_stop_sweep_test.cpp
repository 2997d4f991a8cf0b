// The second of two runs, and the undo of it, stopped at every operation in turn: by a failure, by
// a kill (the operation never happens, nothing of the undo's own runs after it) and by a power cut
// (what was not flushed is lost too). After each stop, --undo and --undo again must reach exactly
// the directory after the first run, and then the one before it. The expectations are snapshots of
// the directories, taken before the runs, never the undo's own operations.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "journal/journal_framing.h"
#include "platform/faults/fault_injecting_platform.h"
#include "platform/memory/memory_platform.h"
#include "run/run_sequence.h"
#include "support/injected_refusals.h"
#include "support/memory_files.h"
#include "undo/undo_run.h"

namespace brenthusk {
namespace {

using Fault = platform::FaultInjectingPlatform::Fault;
using platform::MemoryPlatform;

const std::string journal = "!UNDO.DAT";

// What a directory listing shows of each entry: bytes, mode and time of last write.
struct Shown {
  std::string bytes;
  std::uint32_t permissions = 0;
  std::int64_t modified_time = 0;
  bool operator==(const Shown&) const = default;
};
using Snapshot = std::map<std::string, Shown>;

Snapshot snapshot(MemoryPlatform& system, bool with_journal) {
  Snapshot shown;
  for (const auto& [name, file] : system.files()) {
    if (name == journal && !with_journal) continue;
    shown[name] = {file.bytes, file.permissions, file.modified_time};
  }
  return shown;
}

std::string difference(const Snapshot& actual, const Snapshot& expected) {
  for (const auto& [name, shown] : expected) {
    const auto found = actual.find(name);
    if (found == actual.end()) return name + " is missing";
    if (found->second.bytes != shown.bytes) return name + " differs";
    if (found->second.permissions != shown.permissions) return name + " has another mode";
    if (found->second.modified_time != shown.modified_time) return name + " has another time";
  }
  for (const auto& [name, shown] : actual) {
    if (expected.count(name) == 0) return name + " is there too";
  }
  return "";
}

// Whether the journal's newest entry is of this kind.
bool ends_in(const std::string& bytes, journal_format::RecordKind kind) {
  using journal_format::trailer_size;
  if (bytes.size() < journal_format::file_header_size + 2 * trailer_size) return false;
  const auto length =
      journal_format::trailer_record_length(bytes.substr(bytes.size() - trailer_size));
  if (!length || *length > bytes.size()) return false;
  const journal_format::DecodedRecord newest =
      journal_format::decode_record(std::string_view(bytes).substr(bytes.size() - *length));
  return newest.reading == journal_format::RecordReading::sound && newest.kind == kind;
}

// Whether the journal ends in an undo's intent or end: an undo still to finish.
bool ends_in_an_undo(const std::string& bytes) {
  return ends_in(bytes, journal_format::RecordKind::undo_intent) ||
         ends_in(bytes, journal_format::RecordKind::undo_done);
}

// Thrown from in front of an operation: the process is gone.
struct Killed {};

enum class Stop : std::uint8_t { failure, kill, power_cut };

struct Scene {
  MemoryPlatform system;
  Snapshot before_first;
  Snapshot after_first;  // the second list saved, the journal aside
};

// The first run, in a directory with a report and game files of modes and times of their
// own, then the second list saved.
void first_run(Scene& scene) {
  MemoryPlatform& system = scene.system;
  testing::lay_out_run(system, "BARREL.KVX,5,0,450,3\r\nCRATE.KVX,6,1,300,4\r\n");
  system.files()["SURFACE.DAT"].bytes = std::string(600, '\x01');
  system.files()["SURFACE.DAT"].permissions = 0600;
  system.files()["SURFACE.DAT"].modified_time = 1'000;
  system.files()["!SUMMARY.TXT"].bytes = "my notes\r\n";
  system.files()["!SUMMARY.TXT"].modified_time = 2'000;
  system.files()["VOXLIST.LST"].permissions = 0640;
  system.settle();
  scene.before_first = snapshot(system, true);
  // The interpreter the run starts here deletes nothing: the list goes as it would.
  ASSERT_EQ(run_assignment(system), 0) << system.standard_error();
  system.files().erase("VOXLIST.LST");
  system.files()["VOXLIST.LST"].bytes = "PILLAR.KVX,7,0,451,2\r\nCRATE.KVX,8,1,2000,5\r\n";
  system.settle();
  scene.after_first = snapshot(system, false);
}

// And the second run.
void two_runs(Scene& scene) {
  first_run(scene);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  MemoryPlatform& system = scene.system;
  ASSERT_EQ(run_assignment(system), 0) << system.standard_error();
  system.files().erase("VOXLIST.LST");
  system.settle();
}

// A fault that stops at an operation: fails it, or kills the process before it (after a power
// cut, for Stop::power_cut).
Fault stopping_fault(MemoryPlatform& system, Fault::Kind kind, int occurrence, Stop stop) {
  Fault fault(kind, "", occurrence);
  if (stop == Stop::failure) {
    const testing::InjectedRefusal* refusal = testing::injected_refusal_for(kind);
    EXPECT_NE(refusal, nullptr);
    if (refusal != nullptr) fault.error = refusal->error;
    return fault;
  }
  fault.meanwhile = [&system, stop] {
    if (stop == Stop::power_cut) system.power_cut();
    throw Killed{};
  };
  return fault;
}

// How many runs the journal holds.
int runs_in(const std::string& bytes) {
  using journal_format::trailer_size;
  int runs = 0;
  for (std::size_t end = bytes.size(); end > journal_format::file_header_size;) {
    const auto length =
        journal_format::trailer_record_length(bytes.substr(end - trailer_size, trailer_size));
    if (!length || *length > end) break;
    const auto entry =
        journal_format::decode_record(std::string_view(bytes).substr(end - *length, *length));
    if (entry.reading == journal_format::RecordReading::sound &&
        entry.kind == journal_format::RecordKind::run) {
      ++runs;
    }
    end -= *length;
  }
  return runs;
}

// The undo's operations, counted once without a stop.
struct Reference {
  std::vector<platform::FaultInjectingPlatform::Operation> operations;
};

Reference undo_without_a_stop(Scene& prepared) {
  MemoryPlatform system;
  system.files() = prepared.system.files();
  system.settle();
  platform::FaultInjectingPlatform faults(system);
  EXPECT_EQ(run_undo(faults), 0) << system.standard_error();
  return {faults.operations()};
}

const char* stop_name(Stop stop) {
  switch (stop) {
    case Stop::failure:
      return "failure";
    case Stop::kill:
      return "kill";
    case Stop::power_cut:
      return "power cut";
  }
  return "";
}

TEST(UndoStopSweep, AnUndoStoppedAnywhereIsFinishedAndTakesBackNoMore) {
  Scene prepared;
  two_runs(prepared);
  ASSERT_FALSE(HasFailure());
  const Reference reference = undo_without_a_stop(prepared);
  const auto& operations = reference.operations;
  ASSERT_GT(operations.size(), 20u);
  for (std::size_t index = 0; index < operations.size(); ++index) {
    const Fault::Kind kind = operations[index].kind;
    const int occurrence = testing::occurrence_of(operations, index);
    for (const Stop stop : {Stop::failure, Stop::kill, Stop::power_cut}) {
      // Handles are closed by destructors, which cannot be left by a throw; a close changes
      // nothing on the disk, so a stop there is the stop at the operation after it.
      if (stop != Stop::failure && kind == Fault::Kind::close) continue;
      SCOPED_TRACE(::testing::Message()
                   << "operation " << index << " (" << static_cast<int>(kind) << ") on "
                   << operations[index].name << ", " << stop_name(stop));
      MemoryPlatform system;
      system.files() = prepared.system.files();
      system.settle();
      {
        platform::FaultInjectingPlatform faults(system);
        faults.add_fault(stopping_fault(system, kind, occurrence, stop));
        try {
          run_undo(faults);
        } catch (const Killed&) {
        }
      }
      if (stop == Stop::kill) system.power_cut();  // a later power cut loses nothing more
      // Stopped once everything was done and on the disk, it has taken the run back; any
      // earlier, the next undo finishes it (or makes it, when it had changed nothing).
      const bool done = difference(snapshot(system, false), prepared.after_first).empty() &&
                        !ends_in_an_undo(testing::file_bytes(system, journal));
      if (!done) {
        ASSERT_EQ(run_undo(system), 0) << system.standard_error();
        ASSERT_EQ(difference(snapshot(system, false), prepared.after_first), "")
            << system.standard_error();
      }
      system.power_cut();
      ASSERT_EQ(difference(snapshot(system, false), prepared.after_first), "")
          << "the undo's changes did not reach the disk";
      ASSERT_EQ(run_undo(system), 0) << system.standard_error();
      system.power_cut();
      ASSERT_EQ(difference(snapshot(system, true), prepared.before_first), "")
          << system.standard_error();
      ASSERT_EQ(run_undo(system), 3) << system.standard_error();
    }
  }
}

// The second run stopped anywhere: what it left, --undo takes back to the first run's
// directory (when its entry reached the journal; else that is where it stands already), and
// --undo again to the one before.
TEST(UndoStopSweep, ARunStoppedAnywhereIsTakenBackAndThenTheOneBefore) {
  Scene prepared;
  first_run(prepared);
  ASSERT_FALSE(HasFailure());
  std::vector<platform::FaultInjectingPlatform::Operation> operations;
  {
    MemoryPlatform system;
    system.files() = prepared.system.files();
    system.add_program(testing::stand_in_path);
    system.settle();
    platform::FaultInjectingPlatform faults(system);
    ASSERT_EQ(run_assignment(faults), 0) << system.standard_error();
    operations = faults.operations();
  }
  for (std::size_t index = 0; index < operations.size(); ++index) {
    const Fault::Kind kind = operations[index].kind;
    const int occurrence = testing::occurrence_of(operations, index);
    for (const Stop stop : {Stop::failure, Stop::kill, Stop::power_cut}) {
      if (stop != Stop::failure && kind == Fault::Kind::close) continue;
      if (stop == Stop::failure && testing::injected_refusal_for(kind) == nullptr) continue;
      SCOPED_TRACE(::testing::Message()
                   << "operation " << index << " (" << static_cast<int>(kind) << ") on "
                   << operations[index].name << ", " << stop_name(stop));
      MemoryPlatform system;
      system.files() = prepared.system.files();
      system.add_program(testing::stand_in_path);
      system.settle();
      {
        platform::FaultInjectingPlatform faults(system);
        faults.add_fault(stopping_fault(system, kind, occurrence, stop));
        try {
          run_assignment(faults);
        } catch (const Killed&) {
        }
      }
      system.power_cut();  // what was not on the disk is lost whatever stopped the run
      const bool journaled = runs_in(testing::file_bytes(system, journal)) == 2;
      if (journaled) {
        ASSERT_EQ(run_undo(system), 0) << system.standard_error();
        system.power_cut();
        // Put back or left standing, the second list is recorded as the tool's.
        ASSERT_TRUE(ends_in(testing::file_bytes(system, journal),
                            journal_format::RecordKind::list_put_back));
      }
      ASSERT_EQ(difference(snapshot(system, false), prepared.after_first), "")
          << system.standard_error();
      // Stopped before its entry reached the journal, the run never read the second list as
      // far as the journal tells: it is the person's, and stands in the way of the first run's
      // undo (which says so): moved away, as the person would.
      if (!journaled) {
        ASSERT_EQ(run_undo(system), 1);
        system.files().erase("VOXLIST.LST");
        system.settle();
      }
      ASSERT_EQ(run_undo(system), 0) << system.standard_error();
      system.power_cut();
      ASSERT_EQ(difference(snapshot(system, true), prepared.before_first), "")
          << system.standard_error();
    }
  }
}

}  // namespace
}  // namespace brenthusk
