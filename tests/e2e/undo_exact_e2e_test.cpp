// --undo end to end, as a directory listing shows it: names as stored, modes, times of last
// write and a list that was a symbolic link come back; a twin spelling that stood there during
// the run is left alone; and a journal cut anywhere never makes the undo claim what it did
// not do.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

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

// What a listing shows of an entry: its kind, mode, time of last write and bytes (or target).
struct Listed {
  std::string kind;
  unsigned mode = 0;
  std::int64_t modified = 0;
  std::string content;
  bool operator==(const Listed&) const = default;
};

std::map<std::string, Listed> listing(const ScratchDirectory& here) {
  std::map<std::string, Listed> listed;
  for (const auto& entry : std::filesystem::directory_iterator(here.path())) {
    const std::string name = entry.path().filename().string();
    struct stat status {};
    if (lstat(entry.path().c_str(), &status) != 0) continue;
    Listed shown;
    shown.mode = status.st_mode & 07777;
    shown.modified =
        static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec;
    if (S_ISLNK(status.st_mode)) {
      shown.kind = "link";
      shown.content = std::filesystem::read_symlink(entry.path()).string();
      shown.modified = 0;  // a link's own time is the time it was made
    } else {
      shown.kind = "file";
      shown.content = here.read(name);
    }
    listed[name] = shown;
  }
  return listed;
}

std::string difference(const std::map<std::string, Listed>& actual,
                       const std::map<std::string, Listed>& expected) {
  for (const auto& [name, shown] : expected) {
    const auto found = actual.find(name);
    if (found == actual.end()) return name + " is missing";
    if (found->second.kind != shown.kind) return name + " is a " + found->second.kind;
    if (found->second.content != shown.content) return name + " differs";
    if (found->second.mode != shown.mode)
      return name + " has mode " + std::to_string(found->second.mode);
    if (found->second.modified != shown.modified) return name + " has another time";
  }
  for (const auto& [name, shown] : actual) {
    if (expected.count(name) == 0) return name + " is there too";
  }
  return "";
}

void set_time(const ScratchDirectory& here, const std::string& name, std::int64_t seconds) {
  const std::string path = here.path() + "/" + name;
  const timespec times[2] = {{seconds, 0}, {seconds, 123'456'789}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

void lay_out_game(const ScratchDirectory& here, const std::string& list_name) {
  here.write("SURFACE.DAT", std::string(2000, '\x01'));
  here.write("TILES001.ART", std::string(3000, 'a'));
  here.write("!SUMMARY.TXT", "my notes of the run before\r\n");
  here.write(list_name, list);
  chmod((here.path() + "/SURFACE.DAT").c_str(), 0640);
  chmod((here.path() + "/!SUMMARY.TXT").c_str(), 0600);
  chmod((here.path() + "/" + list_name).c_str(), 0600);
  set_time(here, "SURFACE.DAT", 1'000'000'000);
  set_time(here, "TILES001.ART", 1'100'000'000);
  set_time(here, "!SUMMARY.TXT", 1'200'000'000);
  set_time(here, list_name, 1'300'000'000);
}

void run_then_undo(const ScratchDirectory& here) {
  const ToolRun run = run_tool(here.path());
  ASSERT_EQ(run.exit_status, 0) << run.error_output;
  const ToolRun undo = run_tool(here.path(), undo_options());
  ASSERT_EQ(undo.exit_status, 0) << undo.error_output;
}

TEST(UndoExactEndToEnd, ModesTimesAndTheListsNameComeBack) {
  for (const std::string list_name : {"VOXLIST.LST", "voxlist.lst"}) {
    SCOPED_TRACE(list_name);
    ScratchDirectory here;
    lay_out_game(here, list_name);
    const auto before = listing(here);
    run_then_undo(here);
    EXPECT_EQ(difference(listing(here), before), "");
  }
}

TEST(UndoExactEndToEnd, AListThatWasASymbolicLinkComesBackAsThatLink) {
  ScratchDirectory here;
  lay_out_game(here, "mine.lst");
  ASSERT_EQ(symlink("mine.lst", (here.path() + "/VOXLIST.LST").c_str()), 0);
  const auto before = listing(here);
  run_then_undo(here);
  EXPECT_EQ(difference(listing(here), before), "");
}

// VOXLIST.LST is read; voxlist.lst stood beside it during the run, and is not the tool's.
TEST(UndoExactEndToEnd, ATwinSpellingThatStoodDuringTheRunIsLeftAlone) {
  ScratchDirectory here;
  lay_out_game(here, "VOXLIST.LST");
  here.write("voxlist.lst", "a twin the run never read\r\n");
  set_time(here, "voxlist.lst", 1'400'000'000);
  // Changed before the run began: a tick of the file system's clock apart.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  const auto before = listing(here);
  run_then_undo(here);
  EXPECT_EQ(difference(listing(here), before), "");
}

// Two runs; the journal cut at every offset. Both runs went on past their entries, so no cut
// may be taken for a run stopped before it changed anything: every cut is refused, changing
// nothing, but one inside the file header, which holds no run and goes (3).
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

// A file saved by a rename while the undo runs: the flush of the undo's intent, between its
// look and its first change, is slowed in a trace, and the file saved then. The undo writes
// only the files it looked at, through their handles, so the saved one is kept; it ends with
// a failure, and the next undo refuses, naming what stands in its way.
struct SavedDuringUndo {
  const char* name;
  const char* saved;  // the entry saved by the rename
};

class UndoRace : public ::testing::TestWithParam<SavedDuringUndo> {};

TEST_P(UndoRace, AFileSavedByARenameMeanwhileIsKept) {
  if (access(strace_path, X_OK) != 0) GTEST_SKIP() << "strace is missing";
  ScratchDirectory here;
  ScratchDirectory records;
  here.write("SURFACE.DAT", std::string(2000, '\x01'));
  here.write("VOXLIST.LST", list);
  ASSERT_EQ(run_tool(here.path()).exit_status, 0);
  const std::string saved = "saved by a person meanwhile\r\n";
  records.write("saved", saved);
  const std::string size = std::to_string(here.read(journal).size());
  const std::string script =
      "\"$0\" -qq -o /dev/null -e inject=fsync:delay_enter=500000 \"$1\" --undo "
      ">\"$2/out\" 2>\"$2/err\" & undo=$!; "
      "until [ \"$(stat -c %s '!UNDO.DAT')\" -gt " +
      size +
      " ] || ! kill -0 $undo 2>/dev/null; do :; done; "
      "cp \"$2/saved\" new.tmp && mv new.tmp " +
      GetParam().saved +
      "; wait $undo; "
      "echo $? >\"$2/status\"";
  run_tool(here.path(), traced_script(script, records.path()));
  if (records.read("err").starts_with("strace:")) GTEST_SKIP() << "strace cannot trace here";

  EXPECT_NE(records.read("status"), "0\n") << records.read("err");
  EXPECT_EQ(here.read(GetParam().saved), saved) << records.read("err");
  const auto kept = here.contents();
  const ToolRun again = run_tool(here.path(), undo_options());
  EXPECT_EQ(again.exit_status, 1) << again.error_output;
  EXPECT_NE(again.error_output.find(GetParam().saved), std::string::npos) << again.error_output;
  EXPECT_TRUE(here.contents() == kept) << "the second undo changed something";
}

INSTANTIATE_TEST_SUITE_P(Races, UndoRace,
                         ::testing::Values(SavedDuringUndo{"TheList", "VOXLIST.LST"},
                                           SavedDuringUndo{"AGameFile", "SURFACE.DAT"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brenthusk::e2e
