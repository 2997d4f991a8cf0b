// A disk that fills up during a run, on the real file system: the child may write files only
// up to a size limit, so the write that crosses it stores what fits and then fails.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "e2e/e2e_support.h"

namespace brenthusk::e2e {
namespace {

constexpr std::size_t report_block = 512;

// The directory as the run left it, the undo journal aside: it holds what the run was about
// to change, kept before its first write, and must be there.
std::map<std::string, std::string> beside_the_journal(const ScratchDirectory& directory) {
  std::map<std::string, std::string> files = directory.contents();
  EXPECT_EQ(files.erase("!UNDO.DAT"), 1u) << "the journal was kept";
  return files;
}

TEST(RealFaultsEndToEnd, SurfaceByteBeyondTheLimitKeepsOnlyTheEarlierByte) {
  ScratchDirectory directory;
  const std::string list = "NEAR,1,0,10,7\r\nFAR,2,0,2000,8\r\n";
  directory.write("VOXLIST.LST", list);
  RunOptions options;
  options.file_size_limit = 1500;

  const ToolRun run = run_tool(directory.path(), options);

  EXPECT_EQ(run.output, failure_report_bytes("Disk full", "0004:0002"));
  EXPECT_EQ(run.exit_status, 61);
  const std::map<std::string, std::string> expected = {
      {"SURFACE.DAT", std::string(10, '\0') + "\x07"}, {"VOXLIST.LST", list}};
  EXPECT_EQ(beside_the_journal(directory), expected);
}

// The undo journal keeps the report the run writes, so a report beyond the limit finds the
// journal refused first: nothing is written, and the list stays.
TEST(RealFaultsEndToEnd, ReportBeyondTheLimitStopsTheRunBeforeItsFirstWrite) {
  ScratchDirectory directory;
  constexpr int records = 40;  // a report of 2178 bytes
  std::string list;
  for (int tile = 1; tile <= records; ++tile) list += "B,5,0," + std::to_string(tile) + ",3\r\n";
  directory.write("VOXLIST.LST", list);
  RunOptions options;
  options.file_size_limit = 4 * report_block;

  const ToolRun run = run_tool(directory.path(), options);

  EXPECT_EQ(run.output, failure_report_bytes("Disk full", "0004:0000"));
  EXPECT_EQ(run.exit_status, 61);
  EXPECT_NE(run.error_output.find("!UNDO.DAT"), std::string::npos) << run.error_output;
  const std::map<std::string, std::string> expected = {{"VOXLIST.LST", list}};
  EXPECT_EQ(directory.contents(), expected);
}

}  // namespace
}  // namespace brenthusk::e2e
