// A run that fails: the report on standard output, byte for byte, and nothing touched.
#include <gtest/gtest.h>

#include "e2e/e2e_support.h"

namespace brenthusk::e2e {
namespace {

TEST(FailureEndingEndToEnd, MissingListReportsFileNotFoundAndTouchesNothing) {
  ScratchDirectory directory;
  const std::string old_report = "an earlier run's report\r\n";
  // A report from an earlier run must survive a failed one, so its lower-case name and its bytes
  // are both compared afterwards.
  directory.write("!summary.txt", old_report);
  directory.write("surface.dat", "abc");
  const auto before = directory.contents();

  const ToolRun run = run_tool(directory.path());

  EXPECT_EQ(run.output, failure_report_bytes("File not found", "0003:0000"));
  EXPECT_EQ(run.exit_status, 53);
  EXPECT_EQ(directory.contents(), before);
}

TEST(FailureEndingEndToEnd, RedirectedInputNeverWaitsForAKey) {
  ScratchDirectory directory;
  directory.write("keys", "xyz");
  RunOptions options;
  // An absolute path, because the child opens its input before it changes directory.
  options.input_path = directory.path() + "/keys";

  const ToolRun run = run_tool(directory.path(), options);

  // The comparison is exact, so a prompt for a key after the report would fail it too.
  EXPECT_EQ(run.output, failure_report_bytes("File not found", "0003:0000"));
  EXPECT_EQ(run.exit_status, 53);
}

}  // namespace
}  // namespace brenthusk::e2e
