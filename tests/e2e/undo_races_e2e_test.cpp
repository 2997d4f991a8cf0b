// --undo end to end when it is stopped, or raced. A run killed anywhere, or an undo killed
// anywhere, and then --undo and --undo again reach the directory after the first run, and then
// the one before it, exactly. A list or a game file that a person saves by a rename while the
// undo works (the window held open under strace) is kept byte for byte; that undo does not say
// it succeeded, and the next one refuses, naming the file.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>

#include "e2e/undo_e2e_support.h"

namespace brenthusk::e2e {
namespace {

// How long the second of two runs takes here, and then its undo, in microseconds.
struct Durations {
  long run = 0;
  long undo = 0;
};

Durations durations() {
  const auto timed = [](const ScratchDirectory& here, const RunOptions& options) {
    const auto started = std::chrono::steady_clock::now();
    run_tool(here.path(), options);
    return static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                 std::chrono::steady_clock::now() - started)
                                 .count());
  };
  ScratchDirectory here;
  lay_out_game(here);
  run_tool(here.path());
  here.write("VOXLIST.LST", second_list);
  Durations taken;
  taken.run = timed(here, {});
  taken.undo = timed(here, undo_options());
  return taken;
}

// Kills that land anywhere from the start to a little past the end of what takes `longest`,
// kept to how long the runs of the trials take, which varies with the machine's load.
class KillTimes {
 public:
  KillTimes(unsigned seed, long longest) : random_(seed) { observe(longest); }
  long next() { return 1 + static_cast<long>(random_() % static_cast<unsigned>(latest_)); }
  void observe(long longest) { latest_ = std::max(2000L, longest * 3 / 2); }
  // Runs `make` and takes its time, over `runs` runs of the tool, as the next estimate.
  template <typename Make>
  auto timed(int runs, Make make) {
    const auto started = std::chrono::steady_clock::now();
    auto made = make();
    observe(static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                  std::chrono::steady_clock::now() - started)
                                  .count()) /
            runs);
    return made;
  }

 private:
  std::mt19937 random_;
  long latest_;
};

// --undo again: the first run is undone. Where the second changed nothing, its list is one a
// person saved since the first: refused, naming it, until it is moved away.
void undo_the_first(const ScratchDirectory& here, const TwoRuns& runs, bool second_undone) {
  if (!second_undone) {
    const ToolRun refused = run_tool(here.path(), undo_options());
    EXPECT_EQ(refused.exit_status, 1) << refused.error_output;
    EXPECT_NE(refused.error_output.find("\"VOXLIST.LST\" is a list saved since the run"),
              std::string::npos)
        << refused.error_output;
    EXPECT_EQ(difference(snapshot(here), runs.between, true), "");
    std::filesystem::remove(here.path() + "/VOXLIST.LST");
  }
  const ToolRun undo = run_tool(here.path(), undo_options());
  EXPECT_EQ(undo.exit_status, 0) << undo.error_output;
  EXPECT_EQ(difference(snapshot(here), runs.before), "") << undo.error_output;
}

// After the second run (whole, or stopped after its entry began), --undo brings back the
// directory between the runs (3 where that run had changed nothing), and then the first run.
void undo_twice(const ScratchDirectory& here, const TwoRuns& runs) {
  const ToolRun first = run_tool(here.path(), undo_options());
  EXPECT_TRUE(first.exit_status == 0 || first.exit_status == 3) << first.error_output;
  EXPECT_EQ(difference(snapshot(here), runs.between, true), "") << first.error_output;
  undo_the_first(here, runs, first.exit_status == 0);
}

TEST(UndoStoppedEndToEnd, ARunKilledAnywhereIsUndoneThenTheRunBefore) {
  KillTimes kill_times(2701, durations().run);
  int journaled = 0;
  // Kills land by timing: on a loaded machine more trials are taken until enough land.
  for (int trial = 0; trial < 160 && (trial < 40 || journaled <= 10) && !HasFailure(); ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    ScratchDirectory here;
    const TwoRuns runs = kill_times.timed(1, [&] { return first_run(here); });
    ASSERT_FALSE(HasFailure());
    RunOptions killed;
    killed.kill_after_microseconds = kill_times.next();
    run_tool(here.path(), killed);
    // Killed before its entry began, the run changed nothing; its list then stands in the
    // way of the first run's undo.
    if (here.read(journal) == runs.between.at(journal).contents) {
      EXPECT_EQ(difference(snapshot(here), runs.between), "");
      undo_the_first(here, runs, false);
      continue;
    }
    ++journaled;
    undo_twice(here, runs);
  }
  EXPECT_GT(journaled, 10) << "kills that landed after the second run's entry began";
}

TEST(UndoStoppedEndToEnd, AnUndoKilledAnywhereIsFinishedAndTakesBackNoMore) {
  KillTimes kill_times(2702, durations().undo);
  int stopped = 0;
  for (int trial = 0; trial < 160 && (trial < 40 || stopped <= 10) && !HasFailure(); ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    ScratchDirectory here;
    const TwoRuns runs = two_runs(here);
    ASSERT_FALSE(HasFailure());
    RunOptions killed = undo_options();
    killed.kill_after_microseconds = kill_times.next();

    const ToolRun undo = run_tool(here.path(), killed);

    // Ended on its own, or killed once its commit had cut the run's entry off: undone.
    const bool committed = here.read(journal).size() < runs.after.at(journal).contents.size();
    if (undo.exit_status < 128 || committed) {
      EXPECT_TRUE(undo.exit_status == 0 || undo.exit_status >= 128) << undo.error_output;
      EXPECT_EQ(difference(snapshot(here), runs.between, true), "");
      kill_times.timed(1, [&] { return (undo_the_first(here, runs, true), 0); });
      continue;
    }
    ++stopped;
    kill_times.timed(2, [&] { return (undo_twice(here, runs), 0); });
  }
  EXPECT_GT(stopped, 10) << "kills that landed while the undo worked";
}

// The run killed as it starts the interpreter that deletes its list: its patches are made,
// its list still stands. The undo takes it back, and the first run must then be undone too.
TEST(UndoStoppedEndToEnd, ARunKilledBeforeItsListWentLetsTheRunBeforeBeUndone) {
  if (access(strace_path, X_OK) != 0) GTEST_SKIP() << "strace is missing, so no run is killed";
  ScratchDirectory here;
  ScratchDirectory records;
  const TwoRuns runs = first_run(here);
  ASSERT_FALSE(HasFailure());
  const std::string script =
      "\"$0\" -qq -o /dev/null -e inject=clone,clone3,vfork:signal=SIGKILL \"$1\" "
      ">\"$2/out\" 2>&1; echo $? >\"$2/status\"";
  ASSERT_EQ(run_tool(here.path(), traced_script(script, records.path())).exit_status, 0);
  if (records.read("out").starts_with("strace:")) GTEST_SKIP() << "strace cannot trace here";
  ASSERT_TRUE(here.exists("VOXLIST.LST")) << records.read("out");
  ASSERT_NE(here.read(journal), runs.between.at(journal).contents);
  undo_twice(here, runs);
}

// The undo killed as it removes, under its claim name, a file the second run created.
TEST(UndoStoppedEndToEnd, AnUndoKilledAsItRemovesACreatedFileLeavesNoClaimFile) {
  if (access(strace_path, X_OK) != 0) GTEST_SKIP() << "strace is missing, so no undo is killed";
  ScratchDirectory here;
  ScratchDirectory records;
  const TwoRuns runs = two_runs(here);
  ASSERT_FALSE(HasFailure());
  ASSERT_TRUE(here.exists("TILES002.ART") && !runs.between.count("TILES002.ART"));
  const std::string script =
      "\"$0\" -qq -o /dev/null -e inject=unlink,unlinkat:signal=SIGKILL:when=1 \"$1\" --undo "
      ">\"$2/out\" 2>&1; echo $? >\"$2/status\"";
  ASSERT_EQ(run_tool(here.path(), traced_script(script, records.path())).exit_status, 0);
  if (records.read("out").starts_with("strace:")) GTEST_SKIP() << "strace cannot trace here";
  ASSERT_FALSE(here.exists("TILES002.ART")) << records.read("out");
  undo_twice(here, runs);
}

// A person saves `name` by a rename while the undo waits in its first flush, the one of the
// record of what it is about to do: every file has been checked, nothing put back yet.
struct SavedMeanwhile {
  const char* name;
  const char* entry;
  const char* saved;
};

void PrintTo(const SavedMeanwhile& c, std::ostream* out) {
  *out << c.name;
}

class SavedWhileTheUndoWorks : public ::testing::TestWithParam<SavedMeanwhile> {};

TEST_P(SavedWhileTheUndoWorks, IsKeptAndTheUndoSaysNotDone) {
  if (access(strace_path, X_OK) != 0) GTEST_SKIP() << "strace is missing, so no flush is held";
  ScratchDirectory here;
  ScratchDirectory records;
  two_runs(here);
  ASSERT_FALSE(HasFailure());
  const std::string entry = GetParam().entry;
  const std::string saved = GetParam().saved;
  records.write("saved", saved);
  const std::string script =
      "held() { for q in $(cat /proc/$run/task/*/children 2>/dev/null); do "
      "read -r call rest </proc/$q/syscall && [ \"$call\" = " +
      std::to_string(SYS_fsync) +
      " ] && return 0; done 2>/dev/null; return 1; }; "
      "\"$0\" -qq -o /dev/null -e inject=fsync:delay_enter=400000:when=1 \"$1\" --undo "
      ">\"$2/out\" 2>&1 & run=$!; "
      "tries=0; until held || ! kill -0 $run 2>/dev/null || [ $tries -gt 20000 ]; do "
      "tries=$((tries+1)); done; "
      "held && echo held >\"$2/held\"; "
      "cp \"$2/saved\" saved.tmp && mv saved.tmp '" +
      entry +
      "'; "
      "wait $run; echo $? >\"$2/status\"";

  ASSERT_EQ(run_tool(here.path(), traced_script(script, records.path())).exit_status, 0);
  if (records.read("out").starts_with("strace:")) GTEST_SKIP() << "strace cannot trace here";
  ASSERT_EQ(records.read("held"), "held\n") << "the undo never waited in its flush";

  EXPECT_NE(records.read("status"), "0\n") << records.read("out");
  EXPECT_EQ(here.read(entry), saved);
  const Snapshot before_next = snapshot(here);
  const ToolRun next = run_tool(here.path(), undo_options());
  EXPECT_EQ(next.exit_status, 1) << next.error_output;
  EXPECT_NE(next.error_output.find("\"" + entry + "\""), std::string::npos) << next.error_output;
  EXPECT_EQ(difference(snapshot(here), before_next), "");
}

INSTANTIATE_TEST_SUITE_P(
    Races, SavedWhileTheUndoWorks,
    ::testing::Values(SavedMeanwhile{"AList", "VOXLIST.LST", "SAVED.KVX,1,0,9,9\r\n"},
                      SavedMeanwhile{"AGameFile", "SURFACE.DAT", "saved by a person"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brenthusk::e2e
