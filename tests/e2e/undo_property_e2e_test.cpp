// --undo end to end, as a property: for generated directories and lists, a run (whole,
// refused, or killed with SIGKILL after a random delay) followed by --undo leaves the
// directory exactly as it was, names and bytes, the journal gone when it was not there
// before; two runs with different lists, then two undos, likewise. The seed is fixed, so the
// directories and lists are the same every time; only where a kill lands varies, with the
// time a run takes on the machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <random>

#include "e2e/e2e_support.h"

namespace brenthusk::e2e {
namespace {

using Contents = std::map<std::string, std::string>;

const std::string journal = "!UNDO.DAT";

RunOptions undo_options() {
  RunOptions options;
  options.arguments = {"--undo"};
  return options;
}

// "" when the two are the same, else the first entry that differs.
std::string difference(const Contents& actual, const Contents& expected) {
  for (const auto& [name, bytes] : expected) {
    const auto found = actual.find(name);
    if (found == actual.end()) return name + " is missing";
    if (found->second != bytes) {
      return name + " differs (" + std::to_string(found->second.size()) + " bytes, not " +
             std::to_string(bytes.size()) + ")";
    }
  }
  for (const auto& [name, bytes] : actual) {
    if (!expected.count(name)) return name + " is there too";
  }
  return "";
}

std::string lower(std::string name) {
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

class Generator {
 public:
  explicit Generator(unsigned seed) : random_(seed) {}

  int below(int count) { return static_cast<int>(random_() % static_cast<unsigned>(count)); }
  bool one_in(int count) { return below(count) == 0; }

  // Each game file missing, in upper or lower case, of any length up to past the places the
  // lists write (short files grow); an old report or none; a file that is not the tool's; and
  // now and then a directory under an art file's name, which the run refuses before it writes.
  void lay_out_game(const ScratchDirectory& directory, bool traps) {
    for (const char* name : {"SURFACE.DAT", "VOXEL.DAT", "TILES000.ART", "TILES001.ART",
                             "TILES002.ART", "TILES003.ART"}) {
      const int how = below(3);
      if (how == 0) continue;
      std::string bytes(static_cast<std::size_t>(below(2400)), '\0');
      for (char& byte : bytes) byte = static_cast<char>(below(256));
      directory.write(how == 1 ? name : lower(name), bytes);
    }
    if (one_in(2)) directory.write(one_in(2) ? "!SUMMARY.TXT" : "!summary.txt", "old report\r\n");
    if (one_in(3)) directory.write("README.TXT", "not the tool's");
    if (traps && one_in(25) && !directory.exists("TILES002.ART") &&
        !directory.exists("tiles002.art")) {
      std::filesystem::create_directory(directory.path() + "/TILES002.ART");
    }
  }

  // 1 to 12 records over four art files, tiles often repeated; with `refusable`, one list in
  // five is one the run refuses, or there is none at all.
  std::optional<std::string> list(bool refusable, const std::string& mark) {
    std::string text;
    std::vector<int> tiles;
    for (int count = 1 + below(12), index = 0; index < count; ++index) {
      const int tile = !tiles.empty() && one_in(3)
                           ? tiles[static_cast<std::size_t>(below(static_cast<int>(tiles.size())))]
                           : below(1024);
      tiles.push_back(tile);
      text += "M" + mark + "_" + std::to_string(index) + ".KVX," +
              std::to_string(below(65536) - 32768) + "," + std::to_string(below(2)) + "," +
              std::to_string(tile) + "," + std::to_string(below(256)) + "\r\n";
    }
    if (!refusable || !one_in(5)) return text;
    switch (below(6)) {
      case 0:
        return text + "BAD.KVX,1,0,256000,1\r\n";  // tile out of range
      case 1:
        return text + "BAD.KVX,1,7,5,1\r\n";  // spin flag
      case 2:
        return text + "BAD.KVX,12abc,0,5,1\r\n";  // not a number
      case 3:
        return std::string();  // empty
      case 4:
        return text + "BAD.KVX,1,0\r\n";  // a record cut short
      default:
        return std::nullopt;  // no list
    }
  }

  std::string list_name() { return one_in(2) ? "VOXLIST.LST" : "voxlist.lst"; }

 private:
  std::mt19937 random_;
};

struct Outcomes {
  int applied = 0;
  int refused = 0;
  int killed_with_journal = 0;
};

// One run, made as `run` says, then --undo; the directory must be as before the run.
void run_then_undo(Generator& generate, const RunOptions& run, Outcomes& outcomes) {
  ScratchDirectory directory;
  generate.lay_out_game(directory, true);
  if (const auto list = generate.list(true, "A")) directory.write(generate.list_name(), *list);
  const Contents before = directory.contents();

  const ToolRun ran = run_tool(directory.path(), run);
  const bool journaled = directory.exists(journal);
  if (ran.exit_status == 0) ++outcomes.applied;
  if (ran.exit_status != 0 && ran.exit_status < 128) ++outcomes.refused;
  if (ran.exit_status >= 128 && journaled) ++outcomes.killed_with_journal;

  // A run killed while it made the journal leaves only part of its header: nothing undone.
  const bool holds_a_run = journaled && directory.read(journal).size() > 24;
  const ToolRun undone = run_tool(directory.path(), undo_options());
  EXPECT_EQ(undone.exit_status, holds_a_run ? 0 : 3)
      << "run ended " << ran.exit_status << "; " << undone.error_output;
  EXPECT_EQ(difference(directory.contents(), before), "")
      << "run ended " << ran.exit_status << "; " << undone.error_output;
  EXPECT_EQ(undone.output, "");
}

TEST(UndoPropertyEndToEnd, ARunThenAnUndoLeavesTheDirectoryAsItWas) {
  Generator generate(2121);
  Outcomes outcomes;
  for (int trial = 0; trial < 300 && !HasFailure(); ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    run_then_undo(generate, {}, outcomes);
  }
  // The lists are such that most runs apply and some are refused.
  EXPECT_GT(outcomes.applied, 150);
  EXPECT_GT(outcomes.refused, 20);
}

// How long a whole run of a list of a dozen records takes here, in microseconds: a few
// milliseconds, several times that in a sanitizer build.
long run_duration_microseconds() {
  ScratchDirectory directory;
  Generator generate(1);
  generate.lay_out_game(directory, false);
  std::string list;
  for (int index = 0; index < 12; ++index) {
    list += "M" + std::to_string(index) + ".KVX,1,0," + std::to_string(index * 80) + ",1\r\n";
  }
  directory.write("VOXLIST.LST", list);
  const auto started = std::chrono::steady_clock::now();
  run_tool(directory.path());
  return static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(
                               std::chrono::steady_clock::now() - started)
                               .count());
}

TEST(UndoPropertyEndToEnd, ARunKilledAnywhereThenAnUndoLeavesTheDirectoryAsItWas) {
  Generator generate(2122);
  Outcomes outcomes;
  // The kill lands anywhere from the run's start to a little past its end.
  const int latest = static_cast<int>(std::max(2000L, run_duration_microseconds() * 3 / 2));
  for (int trial = 0; trial < 150 && !HasFailure(); ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    RunOptions killed;
    killed.kill_after_microseconds = 1 + generate.below(latest);
    run_then_undo(generate, killed, outcomes);
  }
  EXPECT_GT(outcomes.killed_with_journal, 10) << "kills that landed after the journal began";
}

TEST(UndoPropertyEndToEnd, TwoRunsOfTwoListsThenTwoUndosLeaveItAsItWas) {
  Generator generate(2123);
  for (int trial = 0; trial < 100 && !HasFailure(); ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    ScratchDirectory directory;
    generate.lay_out_game(directory, false);
    directory.write(generate.list_name(), *generate.list(false, "FIRST"));
    const Contents before = directory.contents();
    ASSERT_EQ(run_tool(directory.path()).exit_status, 0);
    directory.write(generate.list_name(), *generate.list(false, "SECOND"));
    const Contents between = directory.contents();
    ASSERT_EQ(run_tool(directory.path()).exit_status, 0);

    const ToolRun first = run_tool(directory.path(), undo_options());
    ASSERT_EQ(first.exit_status, 0) << first.error_output;
    // The journal holds the first run and, behind it, the record of the list put back.
    Contents after_first = directory.contents();
    ASSERT_TRUE(after_first[journal].starts_with(between.at(journal)));
    after_first[journal] = between.at(journal);
    EXPECT_EQ(difference(after_first, between), "");

    const ToolRun second = run_tool(directory.path(), undo_options());
    ASSERT_EQ(second.exit_status, 0) << second.error_output;
    EXPECT_EQ(difference(directory.contents(), before), "");
  }
}

}  // namespace
}  // namespace brenthusk::e2e
