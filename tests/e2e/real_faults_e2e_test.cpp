// A disk that fills up during a run, on the real file system: the child may write files only
// up to a size limit, so the write that crosses it stores what fits and then fails.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "e2e/e2e_support.h"

namespace brenthusk::e2e {
namespace {

constexpr std::size_t report_block = 512;

std::string row_of_tile(int tile) {
  const std::string pic = std::to_string(tile);
  return " B    TILES000   " + std::string(5 - pic.size(), ' ') + pic + "   WOOD        5   No\r\n";
}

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
  options.file_size_limit = 1000;

  const ToolRun run = run_tool(directory.path(), options);

  EXPECT_EQ(run.output, failure_report_bytes("Disk full", "0004:0002"));
  EXPECT_EQ(run.exit_status, 61);
  const std::map<std::string, std::string> expected = {
      {"SURFACE.DAT", std::string(10, '\0') + "\x07"}, {"VOXLIST.LST", list}};
  EXPECT_EQ(beside_the_journal(directory), expected);
}

// Four whole blocks of the report fit exactly; the rest goes out when the report is closed,
// finds no room and is lost, while everything before the report is complete. (Short model
// names keep the undo journal, which the limit binds too, below the limit.)
TEST(RealFaultsEndToEnd, ReportWriteOutBeyondTheLimitKeepsTheWholeBlocksBefore) {
  ScratchDirectory directory;
  constexpr int records = 40;  // a report of 2178 bytes: four blocks and a remainder
  std::string list;
  std::string rows;
  std::string surface(records + 1, '\0');
  std::string voxel(2 * (records + 1), '\0');
  std::string art(1043 + 4 * records + 1, '\0');
  for (int tile = 1; tile <= records; ++tile) {
    list += "B,5,0," + std::to_string(tile) + ",3\r\n";
    rows += row_of_tile(tile);
    surface[tile] = 3;
    voxel[2 * tile] = 5;
    art[1043 + 4 * tile] = 96;
  }
  directory.write("VOXLIST.LST", list);
  RunOptions options;
  options.file_size_limit = 4 * report_block;

  const ToolRun run = run_tool(directory.path(), options);

  EXPECT_EQ(run.output, failure_report_bytes("Disk full", "0008:0000"));
  EXPECT_EQ(run.exit_status, 61);
  EXPECT_EQ(directory.read("VOXLIST.LST"), list);
  EXPECT_EQ(directory.read("SURFACE.DAT"), surface);
  EXPECT_EQ(directory.read("VOXEL.DAT"), voxel);
  EXPECT_EQ(directory.read("TILES000.ART"), art);

  const std::string report = directory.read("!SUMMARY.TXT");
  ASSERT_EQ(report.size(), 4 * report_block);
  const std::string dashes = " " + std::string(50, '-') + "\r\n";
  const std::size_t header_end = report.find(dashes);
  ASSERT_NE(header_end, std::string::npos) << report;
  const std::string kept_rows = report.substr(header_end + dashes.size());
  EXPECT_EQ(kept_rows, rows.substr(0, kept_rows.size()));
}

}  // namespace
}  // namespace brenthusk::e2e
