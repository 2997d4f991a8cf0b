/*
 * Checks the text of the summary report, both as single rows from summary_row and as a whole file.
 * A report is made in a fixed order: start_summary with the header, a write_summary_row for each
 * record, then finish_summary, which brings out the text still held back. The tests read the
 * result from a memory platform whose clock they can set.
 */
#include "assign/summary_report.h"

#include <gtest/gtest.h>

#include "platform/memory/memory_platform.h"
#include "support/assignment_records.h"
#include "support/memory_files.h"
#include "support/raised_failure.h"

namespace brenthusk {
namespace {

using testing::assignment_for_tile;
using testing::file_bytes;

class SummaryReportTest : public ::testing::Test {
 protected:
  std::string report_of(const VoxelAssignment& record, const std::string& art_name) {
    start_summary(channels, summary_header(system));
    write_summary_row(channels, summary_row(record, art_name));
    finish_summary(channels);
    return file_bytes(system, "!SUMMARY.TXT");
  }

  platform::MemoryPlatform system;
  ChannelTable channels{system};
};

TEST_F(SummaryReportTest, HeaderHasSevenLinesWithDateThenTime) {
  // The time stands a fraction past 59 seconds and is rounded up, which carries into the minute:
  // 13:05:59 and a bit shows as 13:06:00.
  system.set_clock({2014, 7, 4, 13, 5, 59, 60});

  const std::string report =
      report_of(assignment_for_tile(450, 5, 3, false, "BARREL.KVX"), "TILES001.art");

  const std::string rule = " " + std::string(50, '=');
  EXPECT_EQ(report, rule +
                        "\r\n  Summary generated with BRENTHUSK 1.1\r\n"
                        "  Date: 07-04-2014  Time: 13:06:00\r\n" +
                        rule + "\r\n\r\n KVX name   ART file    pic#   surface    ID   spin\r\n " +
                        std::string(50, '-') +
                        "\r\n BARREL.KVX TILES001     450   WOOD        5   No\r\n");
}

// The name gets four blanks behind it and is then cut to 11 characters, so short names pull the
// later columns left: LAMP takes 8, SEVEN.K exactly 11, and AVERYLONGNAME.KVX runs into the art
// name as AVERYLONGNA. The tile keeps its last five digits, so 255999 shows as 55999. Surfaces 15
// and 255 have no name and show as # with their number.
TEST_F(SummaryReportTest, RowsFollowTheColumnRules) {
  const struct {
    VoxelAssignment record;
    const char* art_name;
    const char* row;
  } cases[] = {
      {assignment_for_tile(300, 12, 0, true, "LAMP"), "TILES001.art",
       " LAMP    TILES001     300   none     12   Yes\r\n"},
      {assignment_for_tile(0, 0, 14, false, "SEVEN.K"), "TILES000.art",
       " SEVEN.K    TILES000       0   LAVA        0   No\r\n"},
      {assignment_for_tile(255999, -32768, 10, true, "AVERYLONGNAME.KVX"), "TILES999.art",
       " AVERYLONGNATILES999   55999   LEAVES -32768   Yes\r\n"},
      {assignment_for_tile(12, 32767, 15, false, ""), "TILES000.art",
       "     TILES000      12   #15     32767   No\r\n"},
      {assignment_for_tile(12, 1, 255, false, "X"), "TILES000.art",
       " X    TILES000      12   #255        1   No\r\n"},
  };
  for (const auto& example : cases) {
    SCOPED_TRACE(example.row);
    EXPECT_EQ(summary_row(example.record, example.art_name), example.row);
  }
}

TEST_F(SummaryReportTest, TheReportIsWrittenOutInBlocksAndAtTheClose) {
  // The old report is longer than the new one, so a tail left over from it would show up as x.
  system.files()["!summary.txt"].bytes = std::string(3000, 'x');
  start_summary(channels, summary_header(system));
  for (int k = 0; k < 20; ++k) {
    write_summary_row(channels, summary_row(assignment_for_tile(k), "TILES000.art"));
  }

  // Taken while the report is still open: the rows of an unfilled block are not in the file yet,
  // and finish_summary adds them.
  const std::string before_close = file_bytes(system, "!summary.txt");
  EXPECT_EQ(before_close.size() % 512, 0u) << "only whole blocks before the close";
  EXPECT_EQ(before_close.find('x'), std::string::npos) << "the old report is cut at once";

  finish_summary(channels);
  const std::string report = file_bytes(system, "!summary.txt");
  EXPECT_GT(report.size(), before_close.size());
  EXPECT_TRUE(report.ends_with("   No\r\n"));
}

}  // namespace
}  // namespace brenthusk
