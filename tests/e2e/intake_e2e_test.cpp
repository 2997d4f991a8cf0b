// Lists that fail in intake end with their failure before anything is written.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <random>

#include "e2e/e2e_support.h"

namespace brenthusk::e2e {
namespace {

struct IntakeCase {
  const char* name;
  std::string list;
  std::string report;  // "" for a run that succeeds
  int exit_status;
};

std::string records(int count) {
  std::string list;
  for (int k = 1; k <= count; ++k) {
    const std::string number = std::to_string(k);
    list.append("M").append(number).append(".KVX,1,0,").append(number).append(",1\r\n");
  }
  return list;
}

void PrintTo(const IntakeCase& example, std::ostream* out) {
  *out << example.name;
}

// The shapes of lists are decided in intake and tabled there; these few show the real tool
// ending as intake decides, with the report's bytes and nothing written.
class IntakeEndToEnd : public ::testing::TestWithParam<IntakeCase> {};

TEST_P(IntakeEndToEnd, EndsAsExpected) {
  const IntakeCase& example = GetParam();
  ScratchDirectory directory;
  directory.write("VOXLIST.LST", example.list);

  const ToolRun run = run_tool(directory.path());

  EXPECT_EQ(run.output, example.report);
  EXPECT_EQ(run.exit_status, example.exit_status);
  if (example.exit_status != 0) {
    EXPECT_EQ(directory.contents().size(), 1u) << "nothing but the list may be there";
  } else {
    EXPECT_FALSE(directory.exists("VOXLIST.LST"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lists, IntakeEndToEnd,
    ::testing::Values(IntakeCase{"Empty", "",
                                 failure_report_bytes("Input past end of file", "0003:0001"), 62},
                      IntakeCase{"OneRecordWithLineEnd", "BARREL.KVX,5,0,450,3\r\n", "", 0},
                      IntakeCase{"FiveHundredAndOne", records(501),
                                 failure_report_bytes("Subscript out of range", "0003:01F5"), 9}),
    [](const ::testing::TestParamInfo<IntakeCase>& info) { return info.param.name; });

// Lists as a Linux editor and a spreadsheet save them are applied as their CR LF form is;
// a spin flag written as a word is refused before anything is written.
TEST(IntakeEndToEndRealWorld, ListsOfEverydayEditorsAreAppliedOrRefusedWhole) {
  const std::string crlf_list = "BARREL.KVX,5,0,450,3\r\nLAMP,12,1,300,0\r\n";
  const auto applied = [](const std::string& list) {
    ScratchDirectory directory;
    directory.write("VOXLIST.LST", list);
    const ToolRun run = run_tool(directory.path());
    EXPECT_EQ(run.exit_status, 0) << run.error_output;
    std::map<std::string, std::string> files = directory.contents();
    // The undo journal keeps the list as it was read, so it differs as the lists do.
    EXPECT_EQ(files.erase("!UNDO.DAT"), 1u);
    // The report's header holds the time of the run; its rows are compared.
    std::string& report = files.at("!SUMMARY.TXT");
    report = report.substr(report.find(" KVX name"));
    return files;
  };
  const std::map<std::string, std::string> expected = applied(crlf_list);
  EXPECT_EQ(expected.count("VOXLIST.LST"), 0u);
  EXPECT_EQ(applied("BARREL.KVX,5,0,450,3\nLAMP,12,1,300,0\n\n"), expected) << "LF lines";
  EXPECT_EQ(applied("\xEF\xBB\xBF" + crlf_list), expected) << "byte-order mark";

  ScratchDirectory directory;
  const std::string spin_word = "BARREL.KVX,5,no,450,3\r\n";
  directory.write("VOXLIST.LST", spin_word);
  const ToolRun run = run_tool(directory.path());
  EXPECT_EQ(run.exit_status, 13);
  EXPECT_EQ(run.output, failure_report_bytes("Type mismatch", "0003:0001"));
  EXPECT_NE(run.error_output.find("item 3 (spin flag) \"no\""), std::string::npos)
      << run.error_output;
  EXPECT_EQ(directory.contents(), (std::map<std::string, std::string>{{"VOXLIST.LST", spin_word}}));
}

// Random bytes are never a list: each run fails and leaves the directory as it found it.
TEST(IntakeEndToEndRandom, NoBinaryListIsAccepted) {
  // The engine alone, not a distribution, so every standard library makes the same lists.
  std::mt19937 random(20261222);
  for (int trial = 0; trial < 300; ++trial) {
    std::string list(1024 + random() % (8192 - 1024 + 1), '\0');
    for (char& byte : list) byte = static_cast<char>(random() >> 24);
    ScratchDirectory directory;
    directory.write("VOXLIST.LST", list);

    const ToolRun run = run_tool(directory.path());

    ASSERT_NE(run.exit_status, 0) << "trial " << trial;
    ASSERT_EQ(directory.contents(), (std::map<std::string, std::string>{{"VOXLIST.LST", list}}))
        << "trial " << trial;
  }
}

TEST(IntakeEndToEndLimits, AnEndlessItemFailsQuicklyInLittleMemory) {
  ScratchDirectory directory;
  {
    std::ofstream list(directory.path() + "/VOXLIST.LST", std::ios::binary);
    const std::string block(1 << 20, 'x');
    for (int megabyte = 0; megabyte < 200; ++megabyte) list << block;
  }

  const auto started = std::chrono::steady_clock::now();
  const ToolRun run = run_tool(directory.path());
  const auto elapsed = std::chrono::steady_clock::now() - started;

  EXPECT_EQ(run.output, failure_report_bytes("Out of string space", "0003:0001"));
  EXPECT_EQ(run.exit_status, 14);
#ifndef BRENTHUSK_SANITIZED
  EXPECT_LT(elapsed, std::chrono::seconds(1));
  EXPECT_LT(run.peak_memory_kib, 16 * 1024);
#else
  (void)elapsed;
#endif
}

}  // namespace
}  // namespace brenthusk::e2e
