// The stand-in interpreter as the tool starts it: a real process in its own directory.
#include <gtest/gtest.h>

#include "e2e/e2e_support.h"

namespace brenthusk::e2e {
namespace {

TEST(StandInInterpreterEndToEnd, ReportsAListAlreadyGoneInItsOwnWords) {
  ScratchDirectory directory;
  RunOptions options;
  options.program = interpreter_path();
  options.arguments = {"/C", "DEL", "VOXLIST.lst"};

  const ToolRun run = run_tool(directory.path(), options);

  EXPECT_EQ(run.output, "File not found\r\n");
  EXPECT_EQ(run.exit_status, 1);
}

TEST(StandInInterpreterEndToEnd, DeletesTheListWhateverItsCase) {
  ScratchDirectory directory;
  directory.write("voxlist.lst", "x");
  RunOptions options;
  options.program = interpreter_path();
  options.arguments = {"/C", "DEL", "VOXLIST.lst"};

  const ToolRun run = run_tool(directory.path(), options);

  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_TRUE(directory.contents().empty());
}

}  // namespace
}  // namespace brenthusk::e2e
