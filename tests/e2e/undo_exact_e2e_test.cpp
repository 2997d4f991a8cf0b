// --undo end to end where a stop is told from what it left: a claim file a killed hand-over
// left goes with the next run, when it holds the list the newest run applied; and a journal
// cut short is never taken for a run stopped before it changed anything.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <string>

#include "e2e/e2e_support.h"
#include "journal/journal_framing.h"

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

// The lengths a journal of `size` bytes, whose first record ends at `first_end`, is cut to:
// every length inside the file header and the first record's header, two bytes either side of
// each frame boundary (a record's header end, its trailer's start, its end), and every 11th
// length between, for the bodies.
std::set<std::size_t> cut_lengths(std::size_t size, std::size_t first_end) {
  using journal_format::file_header_size;
  using journal_format::record_header_size;
  using journal_format::trailer_size;
  std::set<std::size_t> cuts;
  for (std::size_t length = 0; length < size; length += 11) cuts.insert(length);
  for (std::size_t length = 0; length <= file_header_size + record_header_size; ++length) {
    cuts.insert(length);
  }
  for (const std::size_t boundary : {first_end - trailer_size, first_end,
                                     first_end + record_header_size, size - trailer_size, size}) {
    for (std::size_t length = boundary - 2; length <= boundary + 2; ++length) {
      if (length < size) cuts.insert(length);
    }
  }
  return cuts;
}

// Two runs; the journal cut short. Both runs went on past their records, so no cut may be
// taken for a run stopped before it changed anything: every cut is refused, changing nothing,
// but one that leaves no more than the file header, which holds no run (3), and goes when the
// header itself is cut. The first run makes the files and the report it writes, the second
// finds them. (undo_journal_damage_e2e_test.cpp cuts, at every length, the journal of runs
// that found every file there.)
TEST(UndoExactEndToEnd, AJournalCutAnywhereIsNeverTakenForAStoppedRun) {
  ScratchDirectory here;
  here.write("SURFACE.DAT", std::string(500, '\x01'));
  here.write("VOXLIST.LST", "A,1,0,1,1\r\n");
  ASSERT_EQ(run_tool(here.path()).exit_status, 0);
  const std::size_t first_end = here.read(journal).size();
  here.write("VOXLIST.LST", "B,2,0,2,2\r\n");
  ASSERT_EQ(run_tool(here.path()).exit_status, 0);
  const auto after_runs = here.contents();
  const std::string whole = here.read(journal);
  ASSERT_GT(first_end, journal_format::file_header_size + journal_format::record_header_size);
  for (const std::size_t length : cut_lengths(whole.size(), first_end)) {
    SCOPED_TRACE(length);
    for (const auto& [name, bytes] : after_runs) here.write(name, bytes);
    here.write(journal, whole.substr(0, length));
    const ToolRun undo = run_tool(here.path(), undo_options());
    auto expected = after_runs;
    expected[journal] = whole.substr(0, length);
    if (length <= journal_format::file_header_size) {
      ASSERT_EQ(undo.exit_status, 3) << undo.error_output;
      if (length < journal_format::file_header_size) expected.erase(journal);
    } else {
      ASSERT_EQ(undo.exit_status, 1) << undo.error_output;
    }
    ASSERT_TRUE(here.contents() == expected) << undo.error_output;
  }
}

}  // namespace
}  // namespace brenthusk::e2e
