// Every refusal that the files' entries or the interpreter show is raised before the first
// write, with the number and location its own step would have reported, and nothing at all
// is written: no byte patched, no file created, no report.
#include "run/plan_checks.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "assign/intake.h"
#include "platform/faults/fault_injecting_platform.h"
#include "platform/memory/memory_platform.h"
#include "run/failure_ending.h"
#include "run/run_sequence.h"

namespace brenthusk {
namespace {

using Fault = platform::FaultInjectingPlatform::Fault;
using platform::IoError;
using platform::MemoryPlatform;

// Records 1 and 3 reach TILES000.ART, record 2 TILES001.ART.
const std::string three_records = "A,1,0,10,1\r\nB,2,1,300,2\r\nC,3,0,20,3\r\n";
const std::string stand_in = "/opt/brenthusk/brenthusk-cmd";

struct CheckCase {
  const char* name;
  std::function<void(MemoryPlatform&, platform::FaultInjectingPlatform&)> arrange;
  Failure failure;
  RunLocation location;
  const char* help;  // a part of the help line
};

void PrintTo(const CheckCase& example, std::ostream* out) {
  *out << example.name;
}

using Files = std::map<std::string, std::string>;

Files contents_of(MemoryPlatform& system) {
  Files files;
  for (const auto& [name, file] : system.files()) files[name] = file.bytes;
  return files;
}

class PlanChecks : public ::testing::TestWithParam<CheckCase> {};

TEST_P(PlanChecks, RefuseBeforeAnyWrite) {
  const CheckCase& example = GetParam();
  MemoryPlatform system;
  system.files()["VOXLIST.LST"].bytes = three_records;
  system.files()["TILES000.ART"].bytes = "old art";
  system.add_program(stand_in);
  platform::FaultInjectingPlatform faults(system);
  example.arrange(system, faults);
  const Files before = contents_of(system);

  EXPECT_EQ(run_assignment(faults), failure_number(example.failure));

  EXPECT_EQ(system.standard_output(), failure_report(example.failure, example.location));
  EXPECT_NE(system.standard_error().find(example.help), std::string::npos)
      << system.standard_error();
  EXPECT_EQ(contents_of(system), before);
  EXPECT_TRUE(system.programs_run().empty());
  EXPECT_EQ(system.open_handles(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Each, PlanChecks,
    ::testing::Values(
        CheckCase{"SurfaceFileALink",
                  [](MemoryPlatform& system, auto&) {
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
        CheckCase{"VoxelFileReadOnlySurfaceFileNot",
                  [](MemoryPlatform& system, auto&) {
                    system.files()["SURFACE.DAT"].bytes = "surface";
                    system.files()["VOXEL.DAT"].read_only = true;
                  },
                  Failure::path_file_access_error,
                  {run_step::voxel_ids, 0},
                  "opening VOXEL.DAT: it may not be written"},
        CheckCase{
            "ReportReadOnly",
            [](MemoryPlatform& system, auto&) { system.files()["!summary.txt"].read_only = true; },
            Failure::path_file_access_error,
            {run_step::open_report, 0},
            "opening !summary.txt: it may not be written"},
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
                    system.files()["VOXLIST.LST"].bytes =
                        "A,1,0,10,1\r\n" + std::string(32764, 'N') + ",2,1,300,2\r\n";
                    system.files()["TILES001.ART"].symbolic_link = true;
                  },
                  Failure::illegal_function_call,
                  {run_step::report_row, 2},
                  "Illegal function call"},
        CheckCase{"RowTwoTooLongArtFileOneALink",
                  [](MemoryPlatform& system, auto&) {
                    system.files()["VOXLIST.LST"].bytes =
                        "A,1,0,10,1\r\n" + std::string(32764, 'N') + ",2,1,300,2\r\n";
                    system.files()["TILES000.ART"].symbolic_link = true;
                  },
                  Failure::path_file_access_error,
                  {run_step::art_patch, 1},
                  "it is a symbolic link"},
        CheckCase{"NoEntryForAMissingFile",
                  [](MemoryPlatform& system, auto&) { system.set_creatable(false); },
                  Failure::path_file_access_error,
                  {run_step::surface_bytes, 0},
                  "SURFACE.DAT"},
        CheckCase{"OtherCaseInAnUnlistedDirectory",
                  [](MemoryPlatform& system, auto&) {
                    system.files()["Surface.Dat"].bytes = "mixed case";
                    system.set_listable(false);
                  },
                  Failure::path_file_access_error,
                  {run_step::surface_bytes, 0},
                  "listing the current directory to find SURFACE.dat"},
        CheckCase{
            "ArtFileLookRefused",
            [](MemoryPlatform&, platform::FaultInjectingPlatform& faults) {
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
  RunLocation location;
  system.files()["VOXLIST.LST"].bytes = three_records;
  load_assignments(channels, table, location);
  const WritePlan plan = make_write_plan(table, location);

  const PlanFacts facts = check_plan(channels, plan, location);

  ASSERT_EQ(facts.files.size(), 4u);
  EXPECT_EQ(facts.files[surface_file].entry, "surface.dat");
  EXPECT_TRUE(facts.files[surface_file].exists);
  EXPECT_EQ(facts.files[surface_file].length, 3u);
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
