// --undo end to end where a stop is told from what it left: a claim file a killed hand-over
// left goes with the next run, when it holds the list the newest run applied; and a journal
// cut short is never taken for a run stopped before it changed anything.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "e2e/e2e_support.h"

namespace brenthusk::e2e {
namespace {

const std::string journal = "!UNDO.DAT";
const std::string list = "BARREL.KVX,5,0,450,3\r\nLAMP.KVX,12,1,300,0\r\n";

RunOptions undo_options() {
  RunOptions options;
  options.arguments = {"--undo"};
  return options;
}

// A hand-over killed after its claim leaves the list under the claim name: the next run,
// before it reads its own list, removes it as holding the list the newest run applied.
TEST(UndoExactEndToEnd, TheNextRunRemovesAClaimHoldingTheLastRunsList) {
  ScratchDirectory here;
  here.write("VOXLIST.LST", list);
  struct stat status {};
  ASSERT_EQ(stat((here.path() + "/VOXLIST.LST").c_str(), &status), 0);
  const std::string claim = "VOXLIST.LST.brenthusk-" + std::to_string(status.st_ino);
  ASSERT_EQ(run_tool(here.path()).exit_status, 0);
  ASSERT_FALSE(here.exists("VOXLIST.LST"));
  here.write(claim, list);
  const std::string next = "LAMP.KVX,3,0,301,1\r\n";
  here.write("VOXLIST.LST", next);

  const ToolRun run = run_tool(here.path());

  EXPECT_EQ(run.exit_status, 0) << run.error_output;
  EXPECT_EQ(run.error_output, "");
  EXPECT_FALSE(here.exists(claim));
  EXPECT_FALSE(here.exists("VOXLIST.LST")) << "the next list is applied";
  EXPECT_EQ(run_tool(here.path(), undo_options()).exit_status, 0);
  EXPECT_EQ(here.read("VOXLIST.LST"), next);
}

// Two runs; the journal cut at every offset. Both runs went on past their entries, so no cut
// may be taken for a run stopped before it changed anything: every cut is refused, changing
// nothing, but one inside the file header, which holds no run and goes (3).
TEST(UndoExactEndToEnd, AJournalCutAnywhereIsNeverTakenForAStoppedRun) {
  ScratchDirectory here;
  here.write("SURFACE.DAT", std::string(500, '\x01'));
  here.write("VOXLIST.LST", "A,1,0,1,1\r\n");
  ASSERT_EQ(run_tool(here.path()).exit_status, 0);
  here.write("VOXLIST.LST", "B,2,0,2,2\r\n");
  ASSERT_EQ(run_tool(here.path()).exit_status, 0);
  const auto after_runs = here.contents();
  const std::string whole = here.read(journal);
  for (std::size_t length = 0; length < whole.size(); ++length) {
    SCOPED_TRACE(length);
    for (const auto& [name, bytes] : after_runs) here.write(name, bytes);
    here.write(journal, whole.substr(0, length));
    const ToolRun undo = run_tool(here.path(), undo_options());
    auto expected = after_runs;
    expected[journal] = whole.substr(0, length);
    if (length <= 24) {
      ASSERT_EQ(undo.exit_status, 3) << undo.error_output;
      if (length < 24) expected.erase(journal);
    } else {
      ASSERT_EQ(undo.exit_status, 1) << undo.error_output;
    }
    ASSERT_TRUE(here.contents() == expected) << undo.error_output;
  }
}

}  // namespace
}  // namespace brenthusk::e2e
