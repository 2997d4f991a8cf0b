// Every refusal that the files' entries, the undo journal's header or the interpreter show is
// raised before the first write, with the number and location its own step would have
// reported, and nothing at all is written: no byte patched, no file created, no report. A
// preview ends with the same refusal.
#include "run/plan_checks.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "assign/intake.h"
#include "journal/journal_framing.h"
#include "platform/faults/fault_injecting_platform.h"
#include "platform/memory/memory_platform.h"
#include "run/failure_ending.h"
#include "run/run_sequence.h"
#include "support/journal_bytes.h"

namespace brenthusk {
namespace {

using Fault = platform::FaultInjectingPlatform::Fault;
using platform::IoError;
using platform::MemoryPlatform;

// Records 1 and 3 reach TILES000.ART, record 2 TILES001.ART.
const std::string three_records = "A,1,0,10,1\r\nB,2,1,300,2\r\nC,3,0,20,3\r\n";
// Without COMSPEC the run takes its interpreter from the program's own directory, and this is that
// path. It must match the memory platform's default own directory: a case that moves that
// directory to /elsewhere leaves this program where the run no longer looks.
const std::string stand_in = "/opt/brenthusk/brenthusk-cmd";

// One refusal: how to bring it about in the common directory, and the three places where it must
// show, namely exit status, report and help line.
struct CheckCase {
  const char* name;
  // Runs after the common files are in place, so it may overwrite them. File states go to the
  // memory platform, and failures of single operations go to the fault layer in front of it.
  std::function<void(MemoryPlatform&, platform::FaultInjectingPlatform&)> arrange;
  Failure failure;
  // The step that would have met the failure, and its record. Record 0 goes with a step that fails
  // before it reaches a record, such as opening SURFACE.DAT; a read-only SURFACE.DAT gives record
  // 1.
  RunLocation location;
  const char* help;  // a part of the help line
};

// GoogleTest finds this overload through the parameter's namespace and prints the case's name
// where it would otherwise dump the object's bytes.
void PrintTo(const CheckCase& example, std::ostream* out) {
  *out << example.name;
}

using Files = std::map<std::string, std::string>;

// Copies names and bytes but not the flags, such as read_only or links. A file created by mistake
// shows up as an extra key, even when it is empty.
Files contents_of(MemoryPlatform& system) {
  Files files;
  for (const auto& [name, file] : system.files()) files[name] = file.bytes;
  return files;
}

// A case's directory, with its faults in front.
struct Scene {
  // Must be declared before the fault layer, which is built on it: members are initialized in the
  // order of their declaration.
  MemoryPlatform system;
  platform::FaultInjectingPlatform faults{system};

  // Sets up a directory in which the run would meet no refusal, then lets the case spoil it, so
  // that the expected failure has no other cause.
  explicit Scene(const CheckCase& example) {
    system.files()["VOXLIST.LST"].bytes = three_records;
    // One art file exists and the other does not: a stray patch of TILES000.ART would change these
    // bytes, and one of TILES001.ART would add an entry.
    system.files()["TILES000.ART"].bytes = "old art";
    system.add_program(stand_in);
    example.arrange(system, faults);
  }
};

// Holds no state of its own; each test builds its scenes from the parameter.
class PlanChecks : public ::testing::TestWithParam<CheckCase> {};

TEST_P(PlanChecks, RefuseBeforeAnyWrite) {
  const CheckCase& example = GetParam();
  Scene scene(example);
  MemoryPlatform& system = scene.system;
  // Taken after the case's arrangement, so the files it adds or changes count as the starting
  // state.
  const Files before = contents_of(system);

  // The run goes through the fault layer, or the injected failures would never occur. The results
  // are then read from the memory platform behind it.
  EXPECT_EQ(run_assignment(scene.faults), failure_number(example.failure));

  EXPECT_EQ(system.standard_output(), failure_report(example.failure, example.location));
  EXPECT_NE(system.standard_error().find(example.help), std::string::npos)
      << system.standard_error();
  // Compares the whole map, so a created, removed or patched file fails the test alike, and the
  // list itself must still be there.
  EXPECT_EQ(contents_of(system), before);
  // The interpreter serves the disposal of the list, the last step checked here. Looking for it in
  // advance must not start it.
  EXPECT_TRUE(system.programs_run().empty());
  // The checks may open files to look into them, as with the journal's header; a refusal must
  // close them again.
  EXPECT_EQ(system.open_handles(), 0);
}

// A preview meets the refusal the run would meet and ends as the run does: the same status,
// report and help line, and nothing written.
TEST_P(PlanChecks, APreviewEndsAsTheRunWould) {
  // Two scenes from the same case, so that neither pass sees the files, the output or the fault
  // state the other leaves behind.
  Scene previewed(GetParam());
  Scene run(GetParam());
  const Files before = contents_of(previewed.system);

  // The run is the yardstick here: the test above ties its status, report and help to the case, so
  // this one need only show that the preview agrees.
  EXPECT_EQ(preview_assignment(previewed.faults), run_assignment(run.faults));

  EXPECT_EQ(previewed.system.standard_output(), run.system.standard_output());
  EXPECT_EQ(previewed.system.standard_error(), run.system.standard_error());
  EXPECT_EQ(contents_of(previewed.system), before);
  EXPECT_EQ(previewed.system.open_handles(), 0);
}

// Both tests above run for every case. The names become parts of test names, so they must be
// unique and hold only letters, digits and underscores. The prefix keeps this suite apart from the
// plain PlanChecks test at the end.
INSTANTIATE_TEST_SUITE_P(
    Each, PlanChecks,
    ::testing::Values(
        // The journal first: the run adds to it before its first patch.
        CheckCase{
            "JournalALink",
            [](MemoryPlatform& system, auto&) { system.files()["!undo.dat"].symbolic_link = true; },
            Failure::path_file_access_error,
            {run_step::surface_bytes, 0},
            "could not write it, so nothing was changed: opening '!undo.dat': it is a "
            "symbolic link"},
        CheckCase{"JournalAFifo",
                  [](MemoryPlatform& system, auto&) { system.files()["!UNDO.DAT"].special = true; },
                  Failure::device_unavailable,
                  {run_step::surface_bytes, 0},
                  "opening '!UNDO.DAT': it is not an ordinary file"},
        CheckCase{
            "JournalADirectory",
            [](MemoryPlatform& system, auto&) { system.files()["!UNDO.DAT"].directory = true; },
            Failure::path_file_access_error,
            {run_step::surface_bytes, 0},
            "opening '!UNDO.DAT': it is a directory"},
        CheckCase{"JournalReadOnly",
                  [](MemoryPlatform& system, auto&) {
                    // A valid header rules out a refusal for the content, which leaves the
                    // read-only flag as the cause.
                    system.files()["!UNDO.DAT"].bytes = journal_format::file_header();
                    system.files()["!UNDO.DAT"].read_only = true;
                  },
                  Failure::path_file_access_error,
                  {run_step::surface_bytes, 0},
                  "undo journal and could not write it, so nothing was changed: opening "
                  "'!UNDO.DAT': it may not be written"},
        CheckCase{"JournalWithOtherNames",
                  [](MemoryPlatform& system, auto&) {
                    system.files()["!UNDO.DAT"].bytes = journal_format::file_header();
                    system.files()["!UNDO.DAT"].links = 2;
                  },
                  Failure::path_file_access_error,
                  {run_step::surface_bytes, 0},
                  "'!UNDO.DAT': it has other names too (hard links)"},
        CheckCase{"NoEntryForAMissingJournal",
                  [](MemoryPlatform& system, auto&) { system.set_creatable(false); },
                  Failure::path_file_access_error,
                  {run_step::surface_bytes, 0},
                  "could not write it, so nothing was changed: opening '!UNDO.DAT'"},
        CheckCase{"JournalNotOursAndNoInterpreter",
                  [](MemoryPlatform& system, auto&) {
                    // Two refusals at once: these bytes are no journal, and the interpreter is not
                    // in the new directory. The journal's must win, with a path/file access error
                    // at surface_bytes and not an illegal function call at list_disposal.
                    system.files()["!UNDO.DAT"].bytes = "my own notes, kept here";
                    system.set_own_directory("/elsewhere");
                  },
                  Failure::path_file_access_error,
                  {run_step::surface_bytes, 0},
                  "'!UNDO.DAT' is not an undo journal of brenthusk"},
        CheckCase{"JournalOfANewerLayout",
                  [](MemoryPlatform& system, auto&) {
                    // Layout 2 has to be above the layout the program itself writes. Should that
                    // one reach 2, this case needs a higher number.
                    system.files()["!UNDO.DAT"].bytes = testing::header_of_layout(2);
                  },
                  Failure::path_file_access_error,
                  {run_step::surface_bytes, 0},
                  "'!UNDO.DAT' was written by a newer brenthusk"},
        CheckCase{"JournalHeaderUnreadable",
                  [](MemoryPlatform& system, platform::FaultInjectingPlatform& faults) {
                    // The stored header is good, so the refusal comes from the failing read alone:
                    // a device error, not the path/file access error that foreign content gives.
                    system.files()["!UNDO.DAT"].bytes = journal_format::file_header();
                    faults.add_fault({Fault::Kind::read, "!UNDO.DAT", 1, IoError::device_failure});
                  },
                  Failure::device_io_error,
                  {run_step::surface_bytes, 0},
                  "could not write it, so nothing was changed: reading '!UNDO.DAT'"},
        CheckCase{"SurfaceFileALink",
                  [](MemoryPlatform& system, auto&) {
                    // Stored in lower case to show that the entry is found whatever its case, and
                    // that the help line names it as stored.
                    system.files()["surface.dat"].symbolic_link = true;
                  },
                  Failure::path_file_access_error,
                  {run_step::surface_bytes, 0},
                  "opening surface.dat: it is a symbolic link"},
        CheckCase{
            "SurfaceFileADirectory",
            [](MemoryPlatform& system, auto&) { system.files()["SURFACE.DAT"].directory = true; },
            Failure::path_file_access_error,
            {run_step::surface_bytes, 0},
            "it is a directory"},
        CheckCase{"VoxelFileAFifo",
                  [](MemoryPlatform& system, auto&) { system.files()["VOXEL.DAT"].special = true; },
                  Failure::device_unavailable,
                  {run_step::voxel_ids, 0},
                  "opening VOXEL.DAT: it is not an ordinary file"},
        // A read-only file opens for update: its first write, at record 1, would fail.
        CheckCase{"SurfaceFileReadOnly",
                  [](MemoryPlatform& system, auto&) {
                    system.files()["SURFACE.DAT"].bytes = "surface";
                    system.files()["SURFACE.DAT"].read_only = true;
                  },
                  Failure::path_file_access_error,
                  {run_step::surface_bytes, 1},
                  "opening SURFACE.DAT: it may not be written"},
        CheckCase{"VoxelFileReadOnlySurfaceFileNot",
                  [](MemoryPlatform& system, auto&) {
                    // This file exists and may be written, so the checks pass it and report the
                    // voxel file under its own step.
                    system.files()["SURFACE.DAT"].bytes = "surface";
                    system.files()["VOXEL.DAT"].read_only = true;
                  },
                  Failure::path_file_access_error,
                  {run_step::voxel_ids, 1},
                  "opening VOXEL.DAT: it may not be written"},
        CheckCase{
            "ReportReadOnly",
            [](MemoryPlatform& system, auto&) { system.files()["!summary.txt"].read_only = true; },
            Failure::path_file_access_error,
            {run_step::open_report, 0},
            "opening '!summary.txt': it may not be written"},
        CheckCase{"ReportWithOtherNames",
                  [](MemoryPlatform& system, auto&) {
                    system.files()["!SUMMARY.TXT"].bytes = "report";
                    system.files()["!SUMMARY.TXT"].links = 2;
                  },
                  Failure::path_file_access_error,
                  {run_step::open_report, 0},
                  "hard links"},
        CheckCase{
            "ArtFileOfRecordTwoReadOnly",
            [](MemoryPlatform& system, auto&) { system.files()["TILES001.ART"].read_only = true; },
            Failure::path_file_access_error,
            {run_step::art_patch, 2},
            "opening TILES001.ART"},
        CheckCase{"RowTwoTooLongArtFileTwoALink",
                  [](MemoryPlatform& system, auto&) {
                    // The long name makes record 2's report row too long, and its art file is a
                    // link as well. The row is expected to fail, because within a record the row
                    // comes before the art patch.
                    system.files()["VOXLIST.LST"].bytes =
                        "A,1,0,10,1\r\n" + std::string(32764, 'N') + ",2,1,300,2\r\n";
                    system.files()["TILES001.ART"].symbolic_link = true;
                  },
                  Failure::illegal_function_call,
                  {run_step::report_row, 2},
                  "Illegal function call"},
        CheckCase{"RowTwoTooLongArtFileOneALink",
                  [](MemoryPlatform& system, auto&) {
                    // The same long row, but now the link is record 1's art file. Record 1 is
                    // finished before record 2's row is made, so the failure is art_patch at
                    // record 1. Together the two cases fix the order: row 1, patch 1, row 2, patch
                    // 2.
                    system.files()["VOXLIST.LST"].bytes =
                        "A,1,0,10,1\r\n" + std::string(32764, 'N') + ",2,1,300,2\r\n";
                    system.files()["TILES000.ART"].symbolic_link = true;
                  },
                  Failure::path_file_access_error,
                  {run_step::art_patch, 1},
                  "it is a symbolic link"},
        CheckCase{"NoEntryForAMissingFile",
                  [](MemoryPlatform& system, auto&) {
                    // Indexing alone creates the entry. An empty journal is accepted, so the
                    // refusal moves on to SURFACE.DAT.
                    system.files()["!UNDO.DAT"];  // else the journal is the first one missing
                    system.set_creatable(false);
                  },
                  Failure::path_file_access_error,
                  {run_step::surface_bytes, 0},
                  "SURFACE.DAT"},
        CheckCase{"OtherCaseInAnUnlistedDirectory",
                  [](MemoryPlatform& system, auto&) {
                    system.files()["Surface.Dat"].bytes = "mixed case";
                    system.files()["!UNDO.DAT"];  // no listing needed to find it
                    // Without a listing the run cannot tell a missing file from one stored in
                    // another case. It refuses, where creating the file could leave two that
                    // differ only in case.
                    system.set_listable(false);
                  },
                  Failure::path_file_access_error,
                  {run_step::surface_bytes, 0},
                  "listing the current directory to find SURFACE.dat"},
        CheckCase{
            "ArtFileLookRefused",
            [](MemoryPlatform&, platform::FaultInjectingPlatform& faults) {
              // The fault is keyed by the spelling the run asks for, not by the upper-case name
              // under which it would create the file. Tile 300 of record 2 is the first to need
              // this file, hence the location.
              faults.add_fault({Fault::Kind::inspect, "TILES001.art", 1, IoError::device_failure});
            },
            Failure::device_io_error,
            {run_step::art_patch, 2},
            "TILES001.art"},
        CheckCase{"InterpreterMissing",
                  [](MemoryPlatform& system, auto&) { system.set_own_directory("/elsewhere"); },
                  Failure::illegal_function_call,
                  {run_step::list_disposal, 0},
                  "could not start the command interpreter /elsewhere/brenthusk-cmd"},
        CheckCase{"InterpreterByARelativePath",
                  [](MemoryPlatform& system, auto&) {
                    system.set_environment({"COMSPEC=brenthusk-cmd"});
                    // The program exists under exactly this name, so the refusal is due to the
                    // relative path and not to a missing interpreter.
                    system.add_program("brenthusk-cmd");
                  },
                  Failure::illegal_function_call,
                  {run_step::list_disposal, 0},
                  "COMSPEC must be the absolute path"}),
    [](const auto& info) { return std::string(info.param.name); });

// What the checks found is what the writes then meet: spellings as stored, files to create.
TEST(PlanChecks, FindEachFileAsStoredOrAsTheRunWillCreateIt) {
  MemoryPlatform system;
  system.files()["surface.dat"].bytes = "abc";
  system.files()["!Summary.Txt"].bytes = "an old report";
  system.add_program(stand_in);
  ChannelTable channels(system);
  AssignmentTable table;
  table.record_count = 0;
  // The list must be in place before load_assignments reads it through the channels; the plan is
  // then made from the filled table.
  system.files()["VOXLIST.LST"].bytes = three_records;
  load_assignments(channels, table);
  const WritePlan plan = make_write_plan(table);

  // Called directly, since a whole run would not hand out the facts.
  const PlanFacts facts = check_plan(channels, plan);

  // Three records give four files: the two fixed ones and two art files, as records 1 and 3 share
  // TILES000.ART. The assertion stops the test here, before a shorter list is indexed out of
  // range.
  ASSERT_EQ(facts.files.size(), 4u);
  EXPECT_EQ(facts.files[surface_file].entry, "surface.dat");
  EXPECT_TRUE(facts.files[surface_file].exists);
  EXPECT_EQ(facts.files[surface_file].length, 3u);
  // For a file that does not exist yet, the entry is the upper-case name under which the run will
  // create it.
  EXPECT_EQ(facts.files[voxel_file].entry, "VOXEL.DAT");
  EXPECT_FALSE(facts.files[voxel_file].exists);
  EXPECT_EQ(facts.files[2].entry, "TILES000.ART");
  EXPECT_EQ(facts.files[3].entry, "TILES001.ART");
  EXPECT_EQ(facts.report.entry, "!Summary.Txt");
  EXPECT_EQ(facts.report.length, 13u);
  EXPECT_EQ(facts.interpreter.path, stand_in);
}

}  // namespace
}  // namespace brenthusk
