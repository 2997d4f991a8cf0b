// The whole run through an in-memory platform: the phases in order, and for a failure in
// each of them exactly what the run leaves behind.
#include "run/run_sequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <map>
#include <new>
#include <stdexcept>
#include <system_error>

#include "platform/faults/fault_injecting_platform.h"
#include "platform/memory/memory_platform.h"
#include "platform/name_match.h"
#include "run/failure_ending.h"
#include "services/shown_text.h"
#include "support/memory_files.h"

namespace brenthusk {
namespace {

using Fault = platform::FaultInjectingPlatform::Fault;
using platform::IoError;
using testing::file_bytes;

const std::string three_records = "A,1,0,10,1\r\nB,2,1,300,2\r\nC,3,0,20,3\r\n";

// The rows of a report, behind its header; a report without a header as it is.
std::string header_and_rows(const std::string& report) {
  const std::size_t header_end = report.find("-\r\n");
  return header_end == std::string::npos ? report : report.substr(header_end + 3);
}

TEST(RunSequence, RunsThePhasesInOrderAndEndsNormally) {
  platform::MemoryPlatform system;
  testing::lay_out_run(system, three_records);
  platform::FaultInjectingPlatform faults(system);  // no faults: for the names opened

  EXPECT_EQ(run_assignment(faults), 0);

  std::vector<std::string> opened;
  for (const std::string& name : faults.names_opened()) {
    const std::string upper = platform::upper_case(name);
    if (opened.empty() || opened.back() != upper) opened.push_back(upper);
  }
  EXPECT_EQ(opened, (std::vector<std::string>{"VOXLIST.LST", "!UNDO.DAT", "SURFACE.DAT",
                                              "VOXEL.DAT", "!SUMMARY.TXT", "TILES000.ART",
                                              "TILES001.ART", "TILES000.ART"}));
  ASSERT_EQ(system.programs_run().size(), 1u);
  EXPECT_EQ(system.programs_run()[0],
            (std::vector<std::string>{"/opt/brenthusk/brenthusk-cmd", "/C", "DEL", "VOXLIST.LST"}));
  // The interpreter is told which file the run read, so that it deletes that one or none.
  ASSERT_EQ(system.environments_added()[0].size(), 1u);
  EXPECT_TRUE(system.environments_added()[0][0].starts_with("BRENTHUSK_LIST=1:"));
  EXPECT_TRUE(system.directory_lock_held());
  EXPECT_EQ(system.screen_clears(), 1);
  EXPECT_EQ(system.standard_output(), "");
  EXPECT_EQ(system.open_handles(), 0);
  EXPECT_FALSE(system.settings_installed()) << "the settings are put back at the end";
  EXPECT_EQ(header_and_rows(file_bytes(system, "!SUMMARY.TXT")),
            " A    TILES000      10   STONE       1   No\r\n"
            " B    TILES001     300   METAL       2   Yes\r\n"
            " C    TILES000      20   WOOD        3   No\r\n");
}

struct FaultCase {
  const char* name;
  Fault fault;
  Failure failure;
  RunLocation location;
  // What the files hold afterwards; "<missing>" for a file that must not exist.
  std::vector<std::pair<std::string, std::string>> files;
  // When set, the fault fails nothing: another program does this to the directory just
  // before the operation goes ahead.
  void (*meanwhile)(platform::MemoryPlatform&) = nullptr;
};

// Another program saves the list again, unchanged, in place: the same file, written since.
void list_saved_in_place(platform::MemoryPlatform& system) {
  ++system.files()["VOXLIST.LST"].change_time;
}

// Another program saves the same list under its name by a rename: another file.
void list_saved_by_rename(platform::MemoryPlatform& system) {
  system.files()["VOXLIST.LST"] = platform::MemoryPlatform::File{three_records};
}

std::string bytes_at(std::vector<std::pair<std::size_t, unsigned char>> bytes) {
  std::string file;
  for (const auto& [offset, value] : bytes) {
    if (file.size() <= offset) file.resize(offset + 1, '\0');
    file[offset] = static_cast<char>(value);
  }
  return file;
}

const std::string surface_1 = bytes_at({{10, 1}});
const std::string surface_all = bytes_at({{10, 1}, {300, 2}, {20, 3}});
const std::string voxel_12 = bytes_at({{20, 1}, {21, 0}, {600, 2}, {601, 0}});
const std::string voxel_all = bytes_at({{20, 1}, {21, 0}, {600, 2}, {601, 0}, {40, 3}, {41, 0}});
const std::string tiles000_1 = bytes_at({{1083, 96}});
const std::string tiles000_all = bytes_at({{1083, 96}, {1123, 96}});
const std::string tiles001 = bytes_at({{1219, 112}});
const std::string row_1 = " A    TILES000      10   STONE       1   No\r\n";
const std::string row_2 = " B    TILES001     300   METAL       2   Yes\r\n";
const std::string row_3 = " C    TILES000      20   WOOD        3   No\r\n";

// Names the case in test output instead of dumping its bytes.
void PrintTo(const FaultCase& example, std::ostream* out) {
  *out << example.name;
}

class RunFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(RunFaults, LeaveWhatTheFailureRulesPromise) {
  const FaultCase& example = GetParam();
  platform::MemoryPlatform system;
  testing::lay_out_run(system, three_records);
  platform::FaultInjectingPlatform faults(system);
  Fault fault = example.fault;
  if (example.meanwhile != nullptr) fault.meanwhile = [&] { example.meanwhile(system); };
  faults.add_fault(fault);

  EXPECT_EQ(run_assignment(faults), failure_number(example.failure));

  EXPECT_EQ(system.standard_output(), failure_report(example.failure, example.location));
  EXPECT_FALSE(system.settings_installed());
  EXPECT_EQ(file_bytes(system, "VOXLIST.LST"), three_records);
  EXPECT_TRUE(system.programs_run().empty());
  EXPECT_EQ(system.open_handles(), 0);
  for (const auto& [name, bytes] : example.files) {
    if (name == "!SUMMARY.TXT" && bytes != "<missing>") {
      EXPECT_EQ(header_and_rows(file_bytes(system, name)), bytes) << name;
    } else {
      EXPECT_EQ(file_bytes(system, name), bytes) << name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    EachPhase, RunFaults,
    ::testing::Values(
        FaultCase{"DirectoryHeldElsewhere",
                  {Fault::Kind::lock, ".", 1, IoError::sharing_conflict},
                  Failure::permission_denied,
                  {run_step::intake, 0},
                  {{"SURFACE.DAT", "<missing>"}}},
        FaultCase{"ListRefused",
                  {Fault::Kind::open, "VOXLIST.LST", 1, IoError::access_refused},
                  Failure::path_file_access_error,
                  {run_step::intake, 0},
                  {{"SURFACE.DAT", "<missing>"}}},
        FaultCase{"ListUnreadable",
                  {Fault::Kind::read, "VOXLIST.LST", 1, IoError::device_failure},
                  Failure::device_io_error,
                  {run_step::intake, 1},
                  {{"SURFACE.DAT", "<missing>"}}},
        FaultCase{"SurfaceDiskFull",
                  {Fault::Kind::write, "SURFACE.DAT", 2, IoError::disk_full, 0},
                  Failure::disk_full,
                  {run_step::surface_bytes, 2},
                  {{"SURFACE.DAT", surface_1}, {"VOXEL.DAT", "<missing>"}}},
        FaultCase{
            "VoxelWriteRefused",
            {Fault::Kind::write, "VOXEL.DAT", 3, IoError::access_refused},
            Failure::path_file_access_error,
            {run_step::voxel_ids, 3},
            {{"SURFACE.DAT", surface_all}, {"VOXEL.DAT", voxel_12}, {"!SUMMARY.TXT", "<missing>"}}},
        FaultCase{"ReportDirectoryFull",
                  {Fault::Kind::create, "!SUMMARY.TXT", 1, IoError::directory_full},
                  Failure::too_many_files,
                  {run_step::open_report, 0},
                  {{"VOXEL.DAT", voxel_all},
                   {"!SUMMARY.TXT", "<missing>"},
                   {"TILES000.ART", "<missing>"}}},
        FaultCase{
            "ArtSharingConflict",
            {Fault::Kind::write, "TILES001.ART", 1, IoError::sharing_conflict},
            Failure::permission_denied,
            {run_step::art_patch, 2},
            {{"TILES000.ART", tiles000_1}, {"TILES001.ART", ""}, {"!SUMMARY.TXT", row_1 + row_2}}},
        FaultCase{"ArtDirectoryMissing",
                  {Fault::Kind::open, "TILES000.ART", 3, IoError::directory_missing},
                  Failure::path_not_found,
                  {run_step::art_patch, 3},
                  {{"TILES000.ART", tiles000_1},
                   {"TILES001.ART", tiles001},
                   {"!SUMMARY.TXT", row_1 + row_2 + row_3}}},
        FaultCase{"ArtCloseFails",
                  {Fault::Kind::close, "TILES001.ART", 1, IoError::access_refused},
                  Failure::path_file_access_error,
                  {run_step::art_patch, 2},
                  {{"TILES001.ART", tiles001}, {"!SUMMARY.TXT", row_1 + row_2}}},
        FaultCase{
            "ReportWriteOutDiskFull",
            {Fault::Kind::write, "!SUMMARY.TXT", 1, IoError::disk_full, 0},
            Failure::disk_full,
            {run_step::close_report, 0},
            {{"TILES000.ART", tiles000_all}, {"TILES001.ART", tiles001}, {"!SUMMARY.TXT", ""}}},
        // The looks at the list that keep a run from applying or deleting a list it did not
        // read: as the journal reads it again, right before the hand-over. (One replaced
        // before it is held is read instead: the fault sweep shows it.)
        FaultCase{"ListSavedAtJournal",
                  {Fault::Kind::state, "VOXLIST.LST", 2},
                  Failure::permission_denied,
                  {run_step::surface_bytes, 0},
                  {{"SURFACE.DAT", "<missing>"}, {"!UNDO.DAT", "<missing>"}},
                  list_saved_in_place},
        FaultCase{"ListSavedAtHandOver",
                  {Fault::Kind::examine, "VOXLIST.LST", 2},
                  Failure::permission_denied,
                  {run_step::list_disposal, 0},
                  {{"SURFACE.DAT", surface_all}, {"!SUMMARY.TXT", row_1 + row_2 + row_3}},
                  list_saved_in_place},
        FaultCase{"ListReplacedAtHandOver",
                  {Fault::Kind::examine, "VOXLIST.LST", 2},
                  Failure::permission_denied,
                  {run_step::list_disposal, 0},
                  {{"VOXEL.DAT", voxel_all}, {"TILES000.ART", tiles000_all}},
                  list_saved_by_rename}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

// Deleting the list commits the run: before it, every file written is flushed once, however
// many records wrote it, and the directory too when the run made an entry.
TEST(RunSequence, FlushesEachWrittenFileOnceBeforeTheInterpreter) {
  const struct {
    const char* title;
    std::vector<std::string> existing;
    std::vector<std::string> flushed;
  } cases[] = {
      {"every file created",
       {},
       {"SURFACE.DAT", "VOXEL.DAT", "TILES000.ART", "TILES001.ART", "!SUMMARY.TXT", "."}},
      {"every file there already",
       {"SURFACE.DAT", "VOXEL.DAT", "TILES000.ART", "TILES001.ART", "!SUMMARY.TXT"},
       {"SURFACE.DAT", "VOXEL.DAT", "TILES000.ART", "TILES001.ART", "!SUMMARY.TXT"}},
  };
  for (const auto& example : cases) {
    SCOPED_TRACE(example.title);
    platform::MemoryPlatform system;
    testing::lay_out_run(system, three_records);
    for (const std::string& name : example.existing) system.files()[name];
    platform::FaultInjectingPlatform faults(system);  // no faults: for the operations

    EXPECT_EQ(run_assignment(faults), 0);

    // The undo journal is flushed before the first write; the written files at the end.
    const auto& operations = faults.operations();
    const auto last_write =
        std::find_if(operations.rbegin(), operations.rend(),
                     [](const auto& operation) { return operation.kind == Fault::Kind::write; });
    const auto first_flush =
        std::find_if(last_write.base(), operations.end(),
                     [](const auto& operation) { return operation.kind == Fault::Kind::flush; });
    // Nothing but flushes after the first, then the look at the list right before the
    // hand-over.
    ASSERT_FALSE(operations.empty());
    EXPECT_EQ(operations.back(), (platform::FaultInjectingPlatform::Operation{
                                     Fault::Kind::examine, "VOXLIST.LST", 0, ""}));
    std::vector<std::string> flushed;
    for (auto operation = first_flush; operation + 1 < operations.end(); ++operation) {
      EXPECT_EQ(operation->kind, Fault::Kind::flush) << "nothing but flushes after the first";
      flushed.push_back(operation->name);
    }
    std::sort(flushed.begin(), flushed.end());
    std::vector<std::string> expected = example.flushed;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(flushed, expected);
    EXPECT_EQ(system.programs_run().size(), 1u);
  }
}

TEST(RunSequence, AnInterpreterThatCannotStartFailsAtTheDisposalKeepingTheList) {
  const struct {
    const char* name;
    bool interpreter_there;  // else it is known before the first write that it cannot start
    const char* report_rows;
  } cases[] = {
      {"missing: nothing is written", false, "<missing>"},
      {"refused only when started: every file complete", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::MemoryPlatform system;
    system.files()["VOXLIST.LST"].bytes = three_records;
    if (c.interpreter_there) system.add_program("/opt/brenthusk/brenthusk-cmd");
    system.set_start_error(IoError::access_refused);

    EXPECT_EQ(run_assignment(system), 5);

    EXPECT_EQ(system.standard_output(),
              failure_report(Failure::illegal_function_call, {run_step::list_disposal, 0}));
    const std::string rows = c.interpreter_there ? row_1 + row_2 + row_3 : c.report_rows;
    EXPECT_EQ(header_and_rows(file_bytes(system, "!SUMMARY.TXT")), rows);
    EXPECT_EQ(system.files().count("SURFACE.DAT"), c.interpreter_there ? 1u : 0u);
    EXPECT_EQ(file_bytes(system, "VOXLIST.LST"), three_records);
  }
}

// A list saved over or in place of the one read, while the run applied it, is what the user
// wants applied next: the run applies the old list in full and keeps the new one, with 70.
TEST(RunSequence, AListSavedDuringTheRunIsKeptAndNotHandedOver) {
  const struct {
    const char* title;
    void (*save)(platform::MemoryPlatform&);
  } cases[] = {
      {"in place",
       [](platform::MemoryPlatform& m) {
         platform::MemoryPlatform::File& list = m.files()["VOXLIST.LST"];
         list.bytes = "D,4,0,40,4\r\n";
         ++list.change_time;
       }},
      {"by a rename over it",
       [](platform::MemoryPlatform& m) {
         m.files()["VOXLIST.LST"] = platform::MemoryPlatform::File{"D,4,0,40,4\r\n"};
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    platform::MemoryPlatform system;
    testing::lay_out_run(system, three_records);
    platform::FaultInjectingPlatform faults(system);
    // The second look at the list is the one right before the hand-over.
    Fault saved(Fault::Kind::examine, "VOXLIST.LST", 2);
    saved.meanwhile = [&] { c.save(system); };
    faults.add_fault(saved);

    EXPECT_EQ(run_assignment(faults), 70);

    EXPECT_EQ(system.standard_output(),
              failure_report(Failure::permission_denied, {run_step::list_disposal, 0}));
    EXPECT_TRUE(system.programs_run().empty());
    EXPECT_EQ(file_bytes(system, "VOXLIST.LST"), "D,4,0,40,4\r\n");
    EXPECT_EQ(header_and_rows(file_bytes(system, "!SUMMARY.TXT")), row_1 + row_2 + row_3);
  }
}

// A list saved in place after intake read it and before the journal keeps it: the journal
// would keep a list the run did not apply, so the run stops there, with nothing written.
TEST(RunSequence, AListSavedBeforeTheJournalStopsTheRunWithNothingWritten) {
  platform::MemoryPlatform system;
  testing::lay_out_run(system, three_records);
  platform::FaultInjectingPlatform faults(system);
  // The second look at the open list is the journal's, as it reads the list again.
  Fault saved(Fault::Kind::state, "VOXLIST.LST", 2);
  saved.meanwhile = [&] {
    platform::MemoryPlatform::File& list = system.files()["VOXLIST.LST"];
    list.bytes = "D,4,0,40,4\r\n";
    ++list.change_time;
  };
  faults.add_fault(saved);

  EXPECT_EQ(run_assignment(faults), 70);

  EXPECT_EQ(system.standard_output(),
            failure_report(Failure::permission_denied, {run_step::surface_bytes, 0}));
  EXPECT_NE(system.standard_error().find("changed since it was read, so nothing was written"),
            std::string::npos)
      << system.standard_error();
  EXPECT_EQ(system.files().size(), 1u) << "no journal, no file written";
  EXPECT_EQ(file_bytes(system, "VOXLIST.LST"), "D,4,0,40,4\r\n");
}

// The old report and the list are each read whole for the journal. One that another program
// shortens as it is read would leave the journal short of what an undo must put back, so the
// run stops there, with nothing written.
TEST(RunSequence, AFileShortenedAsTheJournalReadsItStopsTheRunWithNothingWritten) {
  const auto lay_out = [](platform::MemoryPlatform& system) {
    testing::lay_out_run(system, three_records);
    system.files()["!SUMMARY.TXT"].bytes = "the report of the run before\r\n";
  };
  for (const std::string name : {"!SUMMARY.TXT", "VOXLIST.LST"}) {
    SCOPED_TRACE(name);
    // The journal's read is the last read of the file in a run that goes through.
    int reads = 0;
    {
      platform::MemoryPlatform system;
      lay_out(system);
      platform::FaultInjectingPlatform faults(system);
      ASSERT_EQ(run_assignment(faults), 0);
      for (const auto& operation : faults.operations()) {
        if (operation.kind == Fault::Kind::read && operation.name == name) ++reads;
      }
    }
    platform::MemoryPlatform system;
    lay_out(system);
    platform::FaultInjectingPlatform faults(system);
    Fault shortened(Fault::Kind::read, name, reads);
    shortened.meanwhile = [&] { system.files()[name].bytes.resize(5); };
    faults.add_fault(shortened);

    EXPECT_EQ(run_assignment(faults), failure_number(Failure::device_io_error));

    EXPECT_EQ(system.standard_output(),
              failure_report(Failure::device_io_error, {run_step::surface_bytes, 0}));
    EXPECT_NE(system.standard_error().find("reading " + shown_name(name)), std::string::npos)
        << system.standard_error();
    EXPECT_EQ(file_bytes(system, "!UNDO.DAT"), "<missing>");
    EXPECT_EQ(file_bytes(system, "SURFACE.DAT"), "<missing>");
    EXPECT_TRUE(system.programs_run().empty());
    EXPECT_EQ(system.open_handles(), 0);
  }
}

// A platform whose clock or interpreter start throws, as a fault of the tool or of the
// system's library would.
class ThrowingPlatform : public platform::MemoryPlatform {
 public:
  std::function<void()> clock_throws;
  std::function<void()> start_throws;

  platform::ClockReading read_clock() override {
    if (clock_throws) clock_throws();
    return MemoryPlatform::read_clock();
  }
  platform::StartResult run_program(const std::string& path,
                                    const std::vector<std::string>& arguments,
                                    const std::vector<std::string>& added) override {
    if (start_throws) start_throws();
    return MemoryPlatform::run_program(path, arguments, added);
  }
};

TEST(RunSequence, EveryExceptionEndsWithAReportAndEverythingClosed) {
  const auto length_error = [] { throw std::length_error("too long"); };
  const auto system_error = [] { throw std::system_error(EIO, std::generic_category()); };
  const auto bad_alloc = [] { throw std::bad_alloc(); };
  const struct {
    const char* name;
    bool at_start;  // else at the clock, read for the report before the first write
    std::function<void()> thrower;
    Failure failure;
    std::uint16_t step;
    std::size_t surface_length;
  } cases[] = {
      {"length error", false, length_error, Failure::internal_error, run_step::surface_bytes, 9},
      {"system error", false, system_error, Failure::internal_error, run_step::surface_bytes, 9},
      {"no memory for the report's texts", false, bad_alloc, Failure::out_of_string_space,
       run_step::surface_bytes, 9},
      {"no memory to start the interpreter", true, bad_alloc, Failure::out_of_memory,
       run_step::list_disposal, 301},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ThrowingPlatform system;
    testing::lay_out_run(system, three_records);
    (c.at_start ? system.start_throws : system.clock_throws) = c.thrower;

    EXPECT_EQ(run_assignment(system), failure_number(c.failure));

    EXPECT_EQ(system.standard_output(), failure_report(c.failure, {c.step, 0}));
    EXPECT_EQ(system.open_handles(), 0);
    EXPECT_FALSE(system.settings_installed());
    EXPECT_EQ(file_bytes(system, "VOXLIST.LST"), three_records);
    EXPECT_EQ(file_bytes(system, "SURFACE.DAT").size(), c.surface_length)
        << "written before stays written";
  }
}

}  // namespace
}  // namespace brenthusk
