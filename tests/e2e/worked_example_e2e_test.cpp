// The whole run on the two-record example: every byte it leaves, and the list disposed of.
#include <gtest/gtest.h>

#include <map>
#include <regex>

#include "e2e/e2e_support.h"

namespace brenthusk::e2e {
namespace {

// Fields in order: name, voxel number, spin flag, tile, surface. Both tiles lie in 256 to 511, so
// TILES001.ART is the one art file the run leaves.
const std::string two_records = "BARREL.KVX,5,0,450,3\r\nLAMP,12,1,300,0\r\n";

// Fills with zeros only when the offset lies past the end, so nested calls build a file just long
// enough for the highest offset: 901 and 600 give 902 bytes in either order.
std::string with_byte_at(std::string bytes, std::size_t offset, unsigned char value) {
  if (bytes.size() <= offset) bytes.resize(offset + 1, '\0');
  bytes[offset] = static_cast<char>(value);
  return bytes;
}

// Masks the date and time, which change with every run, up to but not including the line break. A
// report without a date line comes back whole, so the comparison with the expected text then
// fails.
std::string report_without_clock(const std::string& report) {
  const std::size_t line3 = report.find("  Date: ");
  if (line3 == std::string::npos) return report;
  const std::size_t end = report.find("\r\n", line3);
  return report.substr(0, line3) + "<clock>" + report.substr(end);
}

TEST(WorkedExampleEndToEnd, AppliesBothRecordsWritesTheReportAndDeletesTheList) {
  ScratchDirectory directory;
  directory.write("VOXLIST.LST", two_records);

  const ToolRun run = run_tool(directory.path());

  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.error_output, "") << "no help line without a failure";
  const auto files = directory.contents();
  // Three data files, the report and the journal; a leftover list would make six.
  ASSERT_EQ(files.size(), 5u) << "the list must be gone";
  EXPECT_EQ(files.count("VOXLIST.LST"), 0u);
  EXPECT_EQ(files.count("!UNDO.DAT"), 1u) << "the journal keeps the run";

  // One byte per tile, at the tile's own number: 451 bytes in all, with the 0 for tile 300 equal
  // to the fill around it.
  EXPECT_EQ(files.at("SURFACE.DAT"), with_byte_at(with_byte_at("", 450, 3), 300, 0));
  // Two bytes per tile, low byte first: tile 450 puts 5 at 900 and 0 at 901, tile 300 puts 12 at
  // 600 and 0 at 601.
  EXPECT_EQ(
      files.at("VOXEL.DAT"),
      with_byte_at(with_byte_at(with_byte_at(with_byte_at("", 901, 0), 900, 5), 600, 12), 601, 0));
  // Four bytes per tile, counted from the file's first tile, 256: 450 becomes 194 and 300 becomes
  // 44. The record with spin flag 0 leaves 96, the one with flag 1 leaves 112.
  EXPECT_EQ(files.at("TILES001.ART"),
            with_byte_at(with_byte_at("", 1043 + 4 * 194, 96), 1043 + 4 * 44, 112));

  const std::string& report = files.at("!SUMMARY.TXT");
  const std::string rule = " " + std::string(50, '=');
  const std::string expected = rule + "\r\n" +
                               "  Summary generated with BRENTHUSK 1.1\r\n"
                               "<clock>\r\n" +
                               rule + "\r\n" +
                               "\r\n"
                               " KVX name   ART file    pic#   surface    ID   spin\r\n"
                               " " +
                               std::string(50, '-') + "\r\n" +
                               " BARREL.KVX TILES001     450   WOOD        5   No\r\n"
                               " LAMP    TILES001     300   none     12   Yes\r\n";
  EXPECT_EQ(report_without_clock(report), expected);
  // The comparison above has masked the clock, so its layout is checked here on the unmasked
  // report.
  EXPECT_TRUE(
      std::regex_search(report, std::regex("\r\n  Date: [01][0-9]-[0-3][0-9]-[0-9]{4}  Time: "
                                           "[0-2][0-9]:[0-5][0-9]:[0-5][0-9]\r\n")));
}

// COMSPEC names who deletes the list, exactly so spelled; whatever that one does, the run ends
// normally.
TEST(WorkedExampleEndToEnd, EndsNormallyWhateverTheInterpreterDoes) {
  const struct {
    const char* title;
    const char* entry;
    bool list_kept;
  } cases[] = {
      {"an interpreter that fails keeps the list", "COMSPEC=/bin/false", true},
      {"a lower-case comspec is another variable: the stand-in deletes the list",
       "comspec=/bin/false", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    ScratchDirectory directory;
    directory.write("VOXLIST.LST", two_records);
    RunOptions options;
    options.environment = {c.entry};

    const ToolRun run = run_tool(directory.path(), options);

    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.error_output, "") << "no help line without a failure";
    EXPECT_EQ(directory.exists("VOXLIST.LST"), c.list_kept);
    EXPECT_TRUE(directory.exists("!SUMMARY.TXT"));
  }
}

TEST(WorkedExampleEndToEnd, AMissingInterpreterFailsBeforeAnythingIsWritten) {
  ScratchDirectory directory;
  directory.write("VOXLIST.LST", two_records);
  RunOptions options;
  // The path lies inside the fresh scratch directory, so nothing can exist there.
  options.environment = {"COMSPEC=" + directory.path() + "/no-such-interpreter"};

  const ToolRun run = run_tool(directory.path(), options);

  EXPECT_EQ(run.output, failure_report_bytes("Illegal function call", "0009:0000"));
  EXPECT_EQ(run.exit_status, 5);
  // Comparing the whole directory also rules out a journal, a report or a data file begun before
  // the failure.
  const std::map<std::string, std::string> untouched = {{"VOXLIST.LST", two_records}};
  EXPECT_EQ(directory.contents(), untouched);
}

TEST(WorkedExampleEndToEnd, ALongerEarlierReportIsReplacedEntirely) {
  ScratchDirectory directory;
  directory.write("VOXLIST.LST", "LAMP,12,1,300,0\r\n");
  // Far longer than the new report, so writing over it without cutting it off would leave a tail
  // of x's. The lower-case name must be reused too, as the report is read back under it.
  directory.write("!summary.txt", std::string(5000, 'x'));

  const ToolRun run = run_tool(directory.path());

  ASSERT_EQ(run.exit_status, 0);
  const std::string report = directory.read("!summary.txt");
  // The report's own text has no lower-case x, so one found here could come only from the old
  // file.
  EXPECT_EQ(report.find('x'), std::string::npos);
  EXPECT_TRUE(report.ends_with(" LAMP    TILES001     300   none     12   Yes\r\n"));
}

}  // namespace
}  // namespace brenthusk::e2e
