// Two runs started together in one directory: the list is applied once. One run ends normally;
// the other finds the list held (70) or already disposed of (53), before writing anything.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "e2e/e2e_support.h"

namespace brenthusk::e2e {
namespace {

const std::string three_records = "A.KVX,1,0,10,1\r\nB.KVX,2,1,300,2\r\nC.KVX,3,0,20,3\r\n";

TEST(ConcurrentRunsEndToEnd, OnlyOneOfTwoRunsAppliesTheList) {
  ScratchDirectory here;
  ScratchDirectory records;  // the two runs' outputs and statuses, out of the tool's way
  const std::string script =
      "\"$0\" >\"$1/out1\" 2>&1 & first=$!; \"$0\" >\"$1/out2\" 2>&1 & second=$!; "
      "wait $first; echo $? >\"$1/status1\"; wait $second; echo $? >\"$1/status2\"";
  RunOptions options;
  options.program = "/bin/sh";
  options.arguments = {"-c", script, tool_path(), records.path()};
  const std::string held = failure_report_bytes("Permission denied", "0003:0000");
  const std::string gone = failure_report_bytes("File not found", "0003:0000");

  for (int pair = 0; pair < 40; ++pair) {
    SCOPED_TRACE("pair " + std::to_string(pair));
    here.write("VOXLIST.LST", three_records);

    ASSERT_EQ(run_tool(here.path(), options).exit_status, 0);

    const std::string statuses[] = {records.read("status1"), records.read("status2")};
    const std::string outputs[] = {records.read("out1"), records.read("out2")};
    const int applied = statuses[0] == "0\n" ? 0 : 1;
    const int other = 1 - applied;
    EXPECT_EQ(statuses[applied], "0\n");
    EXPECT_EQ(outputs[applied], "");
    EXPECT_TRUE((statuses[other] == "70\n" && outputs[other].starts_with(held)) ||
                (statuses[other] == "53\n" && outputs[other].starts_with(gone)))
        << statuses[other] << outputs[other];

    const std::string report = here.read("!SUMMARY.TXT");
    EXPECT_EQ(report.find('\0'), std::string::npos);
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 7 + 3);
    EXPECT_FALSE(here.exists("VOXLIST.LST"));
    EXPECT_EQ(here.read("VOXEL.DAT").size(), 602u);  // tile 300's id ends at offset 601
  }
}

// The second run asks for the directory's lock first, and only gets it once the first has
// applied the list and deleted it. A hard link elsewhere keeps the file alive, but its entry
// is gone: the second run must not apply it again. Its lock is slowed in a trace to hold that
// order.
TEST(ConcurrentRunsEndToEnd, AListDeletedBeforeTheSecondRunLocksItIsNotReapplied) {
  if (access(strace_path, X_OK) != 0) {
    GTEST_SKIP() << "strace is missing, so no lock can be slowed";
  }
  ScratchDirectory here;
  ScratchDirectory records;
  here.write("VOXLIST.LST", three_records);
  std::filesystem::create_hard_link(here.path() + "/VOXLIST.LST", records.path() + "/backup");
  const std::string script =
      "\"$0\" -qq -o /dev/null -e inject=flock:delay_enter=2000000 \"$1\" >\"$2/out2\" 2>&1 & "
      "second=$!; tries=0; "
      // Until the second run holds the directory open, has ended, or about ten seconds have
      // passed.
      "here=$(pwd); "
      "until for run in $(cat /proc/$second/task/$second/children); do ls -l /proc/$run/fd; "
      "done 2>/dev/null | grep -q \" -> $here\\$\" || ! kill -0 $second 2>/dev/null || "
      "[ $tries -gt 5000 ]; do tries=$((tries+1)); "
      "done; "
      "\"$1\" >\"$2/out1\" 2>&1; echo $? >\"$2/status1\"; cp '!SUMMARY.TXT' \"$2/report1\"; "
      "wait $second; echo $? >\"$2/status2\"";
  const RunOptions options = traced_script(script, records.path());

  ASSERT_EQ(run_tool(here.path(), options).exit_status, 0);
  if (records.read("out2").starts_with("strace:")) GTEST_SKIP() << "strace cannot trace here";

  EXPECT_EQ(records.read("status1"), "0\n") << records.read("out1");
  EXPECT_EQ(records.read("status2"), "53\n") << records.read("out2");
  EXPECT_TRUE(records.read("out2").starts_with(failure_report_bytes("File not found", "0003:0000")))
      << records.read("out2");
  EXPECT_EQ(here.read("!SUMMARY.TXT"), records.read("report1"));
  EXPECT_EQ(records.read("backup"), three_records);
}

}  // namespace
}  // namespace brenthusk::e2e
