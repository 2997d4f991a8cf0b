// --undo end to end on what a person may have done since the run: a report with notes
// appended, a list saved again (empty, the run's cut short, another, a second spelling), a game
// file's byte or length changed, a dangling link or a FIFO where the undo writes. Each is
// refused with every entry as it was (bytes, names, modes, times). Where nothing stands in the
// way (the very list saved again, too) the directory comes back as a listing showed it before
// the run: names as stored, modes, times, a list that was a link, by an absolute or a relative
// name, as that link; a claim file a killed hand-over left goes. A person's file under the name
// the undo's removal of a file would claim is refused. A run that shortens the journal leaves a
// person's entry under any spelling of its work file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include "e2e/undo_e2e_support.h"

namespace brenthusk::e2e {
namespace {

namespace fs = std::filesystem;

struct Scene {
  ScratchDirectory here;
  ScratchDirectory outside;          // where a link points
  std::optional<Snapshot> expected;  // none: the directory as the case left it
  pid_t blocked_writer = -1;         // a writer the undo must leave waiting on a FIFO
};

void apply(const ScratchDirectory& here) {
  const ToolRun run = run_tool(here.path());
  ASSERT_EQ(run.exit_status, 0) << run.error_output;
}

// The game applied once; the undo must bring back the directory before the run.
void one_run(Scene& scene, const std::string& list_name = "VOXLIST.LST") {
  lay_out_game(scene.here, first_list, list_name);
  scene.expected = snapshot(scene.here);
  apply(scene.here);
}

// The game applied once, then changed by `change`: the undo must refuse, changing nothing.
void one_run_then(Scene& scene, const std::function<void(Scene&)>& change) {
  one_run(scene);
  change(scene);
  scene.expected.reset();
}

// The run makes `made` (absent before it); then a person saves a file under the name the undo's
// removal of it would claim, `<made>.brenthusk-<its file number>`.
void person_under_claim_name(Scene& scene, const std::string& made) {
  lay_out_game(scene.here);
  fs::remove(scene.here.path() + "/" + made);
  apply(scene.here);
  struct stat status {};
  ASSERT_EQ(stat((scene.here.path() + "/" + made).c_str(), &status), 0);
  scene.here.write(made + ".brenthusk-" + std::to_string(status.st_ino), "a person's notes\n");
}

struct UndoCase {
  const char* name;
  std::function<void(Scene&)> prepare;
  int status;
  const char* told;  // what standard error says; "" for nothing
};

void PrintTo(const UndoCase& c, std::ostream* out) {
  *out << c.name;
}

class UndoGuarantees : public ::testing::TestWithParam<UndoCase> {};

TEST_P(UndoGuarantees, RefuseOrRestore) {
  Scene scene;
  GetParam().prepare(scene);
  if (IsSkipped() || HasFatalFailure()) return;
  const Snapshot before_undo = snapshot(scene.here);
  const Snapshot outside_before = snapshot(scene.outside);

  const ToolRun undo = run_tool(scene.here.path(), undo_options());

  EXPECT_EQ(undo.exit_status, GetParam().status) << undo.error_output;
  if (*GetParam().told == '\0') {
    EXPECT_EQ(undo.error_output, "") << "not a terminal";
  } else {
    EXPECT_NE(undo.error_output.find(GetParam().told), std::string::npos) << undo.error_output;
  }
  EXPECT_EQ(undo.output, "");
  EXPECT_EQ(difference(snapshot(scene.here), scene.expected ? *scene.expected : before_undo), "");
  EXPECT_EQ(difference(snapshot(scene.outside), outside_before), "");
  expect_writer_still_blocked(scene.blocked_writer);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UndoGuarantees,
    ::testing::Values(
        UndoCase{"ReportWithNotesAppended",
                 [](Scene& scene) {
                   one_run_then(scene, [](Scene& s) {
                     s.here.write("!SUMMARY.TXT",
                                  s.here.read("!SUMMARY.TXT") + "my notes on the run\r\n");
                   });
                 },
                 1, "'!SUMMARY.TXT' is not the report the run wrote"},
        UndoCase{"EmptyListSavedSince",
                 [](Scene& scene) {
                   one_run_then(scene, [](Scene& s) { s.here.write("VOXLIST.LST", ""); });
                 },
                 1, "\"VOXLIST.LST\" is an empty list"},
        UndoCase{"BeginningOfTheListSavedSince",
                 [](Scene& scene) {
                   one_run_then(scene, [](Scene& s) {
                     s.here.write("VOXLIST.LST", first_list.substr(0, 25));
                   });
                 },
                 1, "\"VOXLIST.LST\" holds only the beginning of the list the run applied"},
        UndoCase{"AnotherListSavedSince",
                 [](Scene& scene) {
                   one_run_then(scene, [](Scene& s) { s.here.write("VOXLIST.LST", second_list); });
                 },
                 1, "\"VOXLIST.LST\" is a list saved since the run"},
        UndoCase{"TwinSpellingSavedSince",
                 [](Scene& scene) {
                   one_run_then(scene, [](Scene& s) { s.here.write("VOXLIST.lst", second_list); });
                 },
                 1, "\"VOXLIST.lst\" is a list saved since the run"},
        UndoCase{"DanglingLinkUnderTheListName",
                 [](Scene& scene) {
                   one_run_then(scene, [](Scene& s) {
                     fs::create_symlink("NOWHERE.LST", s.here.path() + "/VOXLIST.LST");
                   });
                 },
                 1, "\"VOXLIST.LST\" is a symbolic link"},
        UndoCase{"FifoUnderAGameFile",
                 [](Scene& scene) {
                   one_run_then(scene, [](Scene& s) {
                     s.blocked_writer = fifo_with_blocked_writer(s.here, "SURFACE.DAT");
                   });
                 },
                 1, "\"SURFACE.DAT\" is a FIFO, socket or device"},
        UndoCase{"GameFileByteChangedSince",
                 [](Scene& scene) {
                   one_run_then(scene, [](Scene& s) {
                     std::string surface = s.here.read("SURFACE.DAT");
                     surface[450] = 9;
                     s.here.write("SURFACE.DAT", surface);
                   });
                 },
                 1,
                 "\"SURFACE.DAT\" holds 0x09 at offset 450, where the run found 0x01 and left "
                 "0x03: it has changed since"},
        UndoCase{"GameFileLengthChangedSince",
                 [](Scene& scene) {
                   one_run_then(scene, [](Scene& s) {
                     s.here.write("VOXEL.DAT", s.here.read("VOXEL.DAT") + "x");
                   });
                 },
                 1,
                 "\"VOXEL.DAT\" is 4001 bytes long, where the run found and left 4000 bytes: it "
                 "has changed since"},
        // The very list saved again is taken for the list, and left as it was saved.
        UndoCase{"TheSameListSavedAgainSince",
                 [](Scene& scene) {
                   one_run(scene);
                   scene.here.write("VOXLIST.LST", first_list);
                   (*scene.expected)["VOXLIST.LST"] = snapshot(scene.here).at("VOXLIST.LST");
                 },
                 0, ""},
        UndoCase{"LowerCaseListComesBackLowerCase",
                 [](Scene& scene) { one_run(scene, "voxlist.lst"); }, 0, ""},
        // Written well before the run began, so that its change time tells it from one
        // saved since.
        UndoCase{"TwinThatStoodDuringTheRunIsLeft",
                 [](Scene& scene) {
                   lay_out_game(scene.here);
                   scene.here.write("VOXLIST.lst", second_list);
                   set_old_time(scene.here, "VOXLIST.lst", 20);
                   std::this_thread::sleep_for(std::chrono::milliseconds(20));
                   scene.expected = snapshot(scene.here);
                   apply(scene.here);
                   ASSERT_EQ(scene.here.read("VOXLIST.lst"), second_list);
                   ASSERT_FALSE(scene.here.exists("VOXLIST.LST")) << "the run read the other";
                 },
                 0, ""},
        UndoCase{"TwinThatStoodDuringTheRunChangedSince",
                 [](Scene& scene) {
                   lay_out_game(scene.here);
                   scene.here.write("VOXLIST.lst", second_list);
                   std::this_thread::sleep_for(std::chrono::milliseconds(20));
                   apply(scene.here);
                   scene.here.write("VOXLIST.lst", second_list + "MORE.KVX,1,0,9,9\r\n");
                 },
                 1, "\"VOXLIST.lst\" is a list saved since the run"},
        UndoCase{"ModesComeBack",
                 [](Scene& scene) {
                   lay_out_game(scene.here);
                   ASSERT_EQ(chmod((scene.here.path() + "/VOXLIST.LST").c_str(), 0600), 0);
                   ASSERT_EQ(chmod((scene.here.path() + "/SURFACE.DAT").c_str(), 0640), 0);
                   ASSERT_EQ(chmod((scene.here.path() + "/!SUMMARY.TXT").c_str(), 0604), 0);
                   scene.expected = snapshot(scene.here);
                   apply(scene.here);
                 },
                 0, ""},
        UndoCase{"LinkedListComesBackAsTheLink",
                 [](Scene& scene) {
                   lay_out_game(scene.here);
                   scene.outside.write("mine.lst", first_list);
                   fs::remove(scene.here.path() + "/VOXLIST.LST");
                   fs::create_symlink(scene.outside.path() + "/mine.lst",
                                      scene.here.path() + "/VOXLIST.LST");
                   scene.expected = snapshot(scene.here);
                   apply(scene.here);
                   ASSERT_FALSE(scene.here.exists("VOXLIST.LST"));
                 },
                 0, ""},
        // A link by a relative name to a file beside it comes back with that very name.
        UndoCase{"RelativeLinkedListComesBackAsTheLink",
                 [](Scene& scene) {
                   lay_out_game(scene.here, first_list, "mine.lst");
                   fs::create_symlink("mine.lst", scene.here.path() + "/VOXLIST.LST");
                   scene.expected = snapshot(scene.here);
                   apply(scene.here);
                   ASSERT_FALSE(fs::is_symlink(scene.here.path() + "/VOXLIST.LST"));
                 },
                 0, ""},
        // A hand-over killed between its claim and its removal leaves the list under the
        // claim name, named by the list's index: a hard link made before the run stands in.
        UndoCase{"ClaimFileOfAKilledHandOverGoes",
                 [](Scene& scene) {
                   lay_out_game(scene.here);
                   scene.expected = snapshot(scene.here);
                   const std::string list = scene.here.path() + "/VOXLIST.LST";
                   struct stat status {};
                   ASSERT_EQ(stat(list.c_str(), &status), 0);
                   fs::create_hard_link(list, scene.here.path() + "/kept");
                   apply(scene.here);
                   fs::rename(scene.here.path() + "/kept",
                              list + ".brenthusk-" + std::to_string(status.st_ino));
                 },
                 0, ""},
        // The undo removes a file the run made by setting it aside under a claim name first; a
        // person's file under that name is found by the look, before anything changes.
        UndoCase{"ClaimNameOfAMadeFileTaken",
                 [](Scene& scene) { person_under_claim_name(scene, "VOXEL.DAT"); }, 1,
                 "is where the undo sets \"VOXEL.DAT\" aside to remove it; move it away"},
        UndoCase{"ClaimNameOfAMadeReportTaken",
                 [](Scene& scene) { person_under_claim_name(scene, "!SUMMARY.TXT"); }, 1,
                 "is where the undo sets '!SUMMARY.TXT' aside to remove it; move it away"}),
    [](const auto& info) { return std::string(info.param.name); });

// A run whose journal would pass 16 MiB writes it anew under its work name, !UNDO.NEW. A
// person's entry under another spelling of that name, or one that is no plain file, is not
// the tool's: the entry stays as it was, and a run that meets one under the exact name is
// refused before its first patch.
struct WorkNameCase {
  const char* name;
  const char* entry;  // the person's entry
  std::function<void(Scene&)> place;
  int status;  // 75: not the tool's own work file, under its exact name
};

void PrintTo(const WorkNameCase& c, std::ostream* out) {
  *out << c.name;
}

class WorkNameEntry : public ::testing::TestWithParam<WorkNameCase> {};

TEST_P(WorkNameEntry, IsLeftByAShortening) {
  Scene scene;
  // A report that makes the first run's entry fill the journal: the second run's entry takes
  // it past its bound.
  lay_out_game(scene.here);
  scene.here.write("!SUMMARY.TXT", std::string(16u << 20, 'R'));
  apply(scene.here);
  const std::uintmax_t full = fs::file_size(scene.here.path() + "/" + journal);
  ASSERT_GT(full, 16u << 20);
  GetParam().place(scene);
  if (HasFatalFailure()) return;
  scene.here.write("VOXLIST.LST", second_list);
  const Snapshot outside_before = snapshot(scene.outside);
  const std::string name = GetParam().entry;
  const Snapshot placed = snapshot(scene.here);
  ASSERT_TRUE(placed.count(name));

  const ToolRun run = run_tool(scene.here.path());

  const Snapshot after = snapshot(scene.here);
  EXPECT_TRUE(after.count(name) && after.at(name) == placed.at(name))
      << name << " is not as it was; the run ended " << run.exit_status << ": " << run.output;
  EXPECT_EQ(difference(snapshot(scene.outside), outside_before), "");
  EXPECT_EQ(run.exit_status, GetParam().status) << run.output;
  if (run.exit_status == 0) {
    EXPECT_LT(fs::file_size(scene.here.path() + "/" + journal), full) << "no shortening";
  } else {
    EXPECT_EQ(difference(after, placed), "") << "refused before the first patch";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WorkNameEntry,
    ::testing::Values(
        WorkNameCase{"FileInLowerCase", "!undo.new",
                     [](Scene& scene) { scene.here.write("!undo.new", "my notes"); }, 0},
        WorkNameCase{"FileInMixedCase", "!Undo.New",
                     [](Scene& scene) { scene.here.write("!Undo.New", "my notes"); }, 0},
        WorkNameCase{"LinkUnderTheExactName", "!UNDO.NEW",
                     [](Scene& scene) {
                       scene.outside.write("notes", "my notes");
                       fs::create_symlink(scene.outside.path() + "/notes",
                                          scene.here.path() + "/!UNDO.NEW");
                     },
                     75},
        WorkNameCase{"FifoUnderTheExactName", "!UNDO.NEW",
                     [](Scene& scene) {
                       ASSERT_EQ(mkfifo((scene.here.path() + "/!UNDO.NEW").c_str(), 0644), 0);
                     },
                     75},
        WorkNameCase{"FifoInLowerCase", "!undo.new",
                     [](Scene& scene) {
                       ASSERT_EQ(mkfifo((scene.here.path() + "/!undo.new").c_str(), 0644), 0);
                     },
                     0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brenthusk::e2e
