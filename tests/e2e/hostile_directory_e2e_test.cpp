// The tool in a directory laid out to mislead it: twin spellings, links out of the directory,
// FIFOs and devices under its names, a directory another run holds, an interpreter named by a
// relative path, and closed standard streams. Each run must end with its documented number,
// leave the documented files, and change nothing in the directory beside it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace brenthusk::e2e {
namespace {

namespace fs = std::filesystem;

const std::string one_record = "BARREL.KVX,5,0,450,3\r\n";

// A run bounded in time, so that a tool that blocks fails its case instead of the suite.
RunOptions bounded(std::vector<std::string> environment = {}) {
  RunOptions options;
  options.program = "/usr/bin/timeout";
  options.arguments = {"20", tool_path()};
  options.environment = std::move(environment);
  return options;
}

// Holds an exclusive lock on a directory, as a run in progress would.
class HeldLock {
 public:
  explicit HeldLock(const std::string& path) : descriptor_(open(path.c_str(), O_RDONLY)) {
    if (descriptor_ >= 0) flock(descriptor_, LOCK_EX);
  }
  ~HeldLock() {
    if (descriptor_ >= 0) close(descriptor_);
  }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;

 private:
  int descriptor_;
};

struct HostileCase {
  const char* title;
  // Lays out the tool's directory; `outside` is the directory beside it.
  std::function<void(const ScratchDirectory& here, const std::string& outside)> arrange;
  int status;
  std::string report;          // the failure report that begins the output; "" after a normal end
  std::set<std::string> left;  // every entry of the tool's directory afterwards
  std::vector<std::string> environment = {};
  bool directory_locked = false;
  // When given, the stand-in interpreter is run instead of the tool, to delete this name; an
  // "@" in it stands for the directory beside.
  std::string stand_in_deletes = "";
};

void link_to(const ScratchDirectory& here, const std::string& target, const std::string& name) {
  fs::create_symlink(target, fs::path(here.path()) / name);
}

void fifo(const ScratchDirectory& here, const std::string& name) {
  ASSERT_EQ(mkfifo((here.path() + "/" + name).c_str(), 0644), 0);
}

std::vector<HostileCase> hostile_cases() {
  const std::set<std::string> applied = {"!SUMMARY.TXT", "!UNDO.DAT", "SURFACE.DAT", "TILES001.ART",
                                         "VOXEL.DAT"};
  const auto with = [](std::set<std::string> names, const std::set<std::string>& more) {
    names.insert(more.begin(), more.end());
    return names;
  };
  const auto list = [](const ScratchDirectory& here, const std::string&) {
    here.write("VOXLIST.LST", one_record);
  };
  return {
      {"twin spellings: the list read is the list deleted",
       [](const ScratchDirectory& here, const std::string&) {
         here.write("VOXLIST.LST", one_record);
         here.write("VOXLIST.lst", "OTHER.KVX,6,1,451,4\r\n");
       },
       0, "", with(applied, {"VOXLIST.lst"})},
      {"the list stored in lower case",
       [](const ScratchDirectory& here, const std::string&) {
         here.write("voxlist.lst", one_record);
       },
       0, "", applied},
      {"the directory held by another run",
       list,
       70,
       failure_report_bytes("Permission denied", "0003:0000"),
       {"VOXLIST.LST"},
       {},
       true},
      {"the list a link to a file outside, read through it",
       [](const ScratchDirectory& here, const std::string& outside) {
         link_to(here, outside + "/list", "VOXLIST.LST");
       },
       0, "", applied},
      {"the report a link to a file outside",
       [list](const ScratchDirectory& here, const std::string& outside) {
         list(here, outside);
         link_to(here, outside + "/victim", "!SUMMARY.TXT");
       },
       75,
       failure_report_bytes("Path/File access error", "0006:0000"),
       {"!SUMMARY.TXT", "VOXLIST.LST"}},
      {"the report a dangling link out of the directory",
       [list](const ScratchDirectory& here, const std::string& outside) {
         list(here, outside);
         link_to(here, outside + "/new-file", "!summary.txt");
       },
       75,
       failure_report_bytes("Path/File access error", "0006:0000"),
       {"!summary.txt", "VOXLIST.LST"}},
      {"the surface file a link to a file outside",
       [list](const ScratchDirectory& here, const std::string& outside) {
         list(here, outside);
         link_to(here, outside + "/victim", "SURFACE.DAT");
       },
       75,
       failure_report_bytes("Path/File access error", "0004:0000"),
       {"SURFACE.DAT", "VOXLIST.LST"}},
      {"an art file a link to a file outside",
       [list](const ScratchDirectory& here, const std::string& outside) {
         list(here, outside);
         link_to(here, outside + "/victim", "TILES001.ART");
       },
       75,
       failure_report_bytes("Path/File access error", "0073:0001"),
       {"TILES001.ART", "VOXLIST.LST"}},
      {"the list a FIFO",
       [](const ScratchDirectory& here, const std::string&) { fifo(here, "VOXLIST.LST"); },
       68,
       failure_report_bytes("Device unavailable", "0003:0000"),
       {"VOXLIST.LST"}},
      {"the report a FIFO",
       [list](const ScratchDirectory& here, const std::string& outside) {
         list(here, outside);
         fifo(here, "!SUMMARY.TXT");
       },
       68,
       failure_report_bytes("Device unavailable", "0006:0000"),
       {"!SUMMARY.TXT", "VOXLIST.LST"}},
      {"the list a link to an endless device",
       [](const ScratchDirectory& here, const std::string&) {
         link_to(here, "/dev/zero", "VOXLIST.LST");
       },
       68,
       failure_report_bytes("Device unavailable", "0003:0000"),
       {"VOXLIST.LST"}},
      {"the list a directory",
       [](const ScratchDirectory& here, const std::string&) {
         fs::create_directory(fs::path(here.path()) / "VOXLIST.LST");
       },
       75,
       failure_report_bytes("Path/File access error", "0003:0000"),
       {"VOXLIST.LST"}},
      {"the stand-in asked to delete a file beside by a relative path",
       list,
       1,
       "Access denied\r\n",
       {"VOXLIST.LST"},
       {},
       false,
       "../@/victim"},
      {"the stand-in asked to delete a file beside by its absolute path",
       list,
       1,
       "Access denied\r\n",
       {"VOXLIST.LST"},
       {},
       false,
       "@/victim"},
      {"the stand-in deleting a list that links out: the link goes, its target stays",
       [](const ScratchDirectory& here, const std::string& outside) {
         link_to(here, outside + "/list", "VOXLIST.LST");
       },
       0,
       "",
       {},
       {},
       false,
       "voxlist.lst"},
      {"an interpreter named by a relative path",
       [list](const ScratchDirectory& here, const std::string& outside) {
         list(here, outside);
         here.write("COMMAND.COM", "#!/bin/sh\necho ran > '" + outside + "/ran'\n");
         fs::permissions(fs::path(here.path()) / "COMMAND.COM", fs::perms::owner_all);
       },
       5,
       failure_report_bytes("Illegal function call", "0009:0000"),
       {"COMMAND.COM", "VOXLIST.LST"},
       {"COMSPEC=COMMAND.COM"}},
  };
}

TEST(HostileDirectoryEndToEnd, EachTrapEndsAsDocumentedAndTouchesNothingBeside) {
  for (const HostileCase& test : hostile_cases()) {
    SCOPED_TRACE(test.title);
    ScratchDirectory outside;
    outside.write("victim", "not the tool's\r\n");
    outside.write("list", one_record);
    ScratchDirectory here;
    test.arrange(here, outside.path());
    const auto outside_before = outside.contents();

    ToolRun run;
    {
      const HeldLock other_run(test.directory_locked ? here.path() : "/dev/null");
      RunOptions options = bounded(test.environment);
      if (!test.stand_in_deletes.empty()) {
        std::string name = test.stand_in_deletes;
        const std::size_t at = name.find('@');
        if (at != std::string::npos) {
          // Relative names climb from the tool's directory to the one beside by its name.
          const bool relative = name.starts_with("../");
          name.replace(at, 1,
                       relative ? fs::path(outside.path()).filename().string() : outside.path());
        }
        options.arguments = {"20", interpreter_path(), "/C", "DEL", name};
      }
      run = run_tool(here.path(), options);
    }

    EXPECT_EQ(run.exit_status, test.status) << run.output;
    if (test.report.empty()) {
      EXPECT_EQ(run.output, "");
    } else {
      EXPECT_TRUE(run.output.starts_with(test.report)) << run.output;
    }
    EXPECT_EQ(here.names(), test.left);
    EXPECT_EQ(outside.contents(), outside_before);
  }
}

const std::string saved_anew = "NEWBAR.KVX,6,1,451,4\r\n";  // as long as the list read
const std::string twin = "TWIN.KVX,7,0,452,5\r\n";

struct SavedDuringRun {
  const char* name;
  const char* meanwhile;
  int status;
  std::string output;
  std::map<std::string, std::string> lists;  // the list files left, with their bytes
};

void PrintTo(const SavedDuringRun& saved, std::ostream* out) {
  *out << saved.name;
}

class ListSavedDuringRun : public ::testing::TestWithParam<SavedDuringRun> {};

// While a run applies its list, the list is saved again in place, saved anew by a rename, or
// removed with a twin spelling beside it. The run keeps whatever is there now, and deletes
// nothing it did not read; a second run started meanwhile finds the directory held and stops
// before writing, so the first run's report is its own alone. Each flush is slowed in a trace,
// so that all this happens between the report and the hand-over.
TEST_P(ListSavedDuringRun, IsNeverDeleted) {
  if (access(strace_path, X_OK) != 0) {
    GTEST_SKIP() << "strace is missing, so no flush can be slowed";
  }
  const SavedDuringRun& c = GetParam();
  ScratchDirectory here;
  ScratchDirectory records;
  here.write("VOXLIST.LST", one_record);
  if (c.status == 0) here.write("voxlist.lst", twin);
  records.write("new", saved_anew);
  const std::string script =
      "\"$0\" -qq -o /dev/null -e inject=fdatasync:delay_enter=500000 \"$1\" "
      ">\"$2/out\" 2>/dev/null & run=$!; "
      "until [ -s '!SUMMARY.TXT' ] || ! kill -0 $run 2>/dev/null; do :; done; " +
      std::string(c.meanwhile) +
      "; \"$1\" >\"$2/second\" 2>/dev/null; echo $? >\"$2/second-status\"; wait $run";

  const ToolRun run = run_tool(here.path(), traced_script(script, records.path()));
  if (records.read("out").starts_with("strace:")) GTEST_SKIP() << "strace cannot trace here";

  EXPECT_EQ(run.exit_status, c.status) << records.read("out");
  EXPECT_EQ(records.read("out"), c.output);
  EXPECT_EQ(records.read("second-status"), "70\n");
  EXPECT_EQ(records.read("second"), failure_report_bytes("Permission denied", "0003:0000"));
  std::map<std::string, std::string> lists;
  for (const auto& [name, bytes] : here.contents()) {
    if (name.starts_with("VOXLIST") || name.starts_with("voxlist")) lists[name] = bytes;
  }
  EXPECT_EQ(lists, c.lists);
  // The list read was applied in full, and by that run alone.
  const std::string report = here.read("!SUMMARY.TXT");
  EXPECT_NE(report.find("BARREL.KVX"), std::string::npos);
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 7 + 1) << report;
}

INSTANTIATE_TEST_SUITE_P(
    Races, ListSavedDuringRun,
    ::testing::Values(SavedDuringRun{"SavedAgainInPlace",
                                     "cat \"$2/new\" >VOXLIST.LST",
                                     70,
                                     failure_report_bytes("Permission denied", "0009:0000"),
                                     {{"VOXLIST.LST", saved_anew}}},
                      SavedDuringRun{"SavedAnewByARename",
                                     "cp \"$2/new\" new.tmp && mv new.tmp VOXLIST.LST",
                                     70,
                                     failure_report_bytes("Permission denied", "0009:0000"),
                                     {{"VOXLIST.LST", saved_anew}}},
                      SavedDuringRun{"RemovedWithATwinBeside",
                                     "rm VOXLIST.LST",
                                     0,
                                     "File not found\r\n",
                                     {{"voxlist.lst", twin}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A list swapped in by a rename at the worst moment: after the stand-in has seen that the list
// is the one the run read, right as it claims it. The claim takes the new list, sees that it
// is not the one read, and puts it back; if yet another list has been saved under the name
// meanwhile, that one keeps the name and the claimed one is kept beside it. The stand-in runs
// traced, each of its renames held, and the swaps come while it waits in them.
class ListSwappedAtTheClaim : public ::testing::TestWithParam<bool> {};

TEST_P(ListSwappedAtTheClaim, IsPutBack) {
  if (access(strace_path, X_OK) != 0) {
    GTEST_SKIP() << "strace is missing, so no rename can be held";
  }
  const std::string swapped_in = "SWAP.KVX,6,1,451,4\r\n";
  const std::string third = "THIRD.KVX,7,0,452,5\r\n";
  const bool third_saved = GetParam();
  {
    ScratchDirectory here;
    ScratchDirectory records;
    here.write("VOXLIST.LST", one_record);
    records.write("swapped", swapped_in);
    records.write("third", third);
    records.write("interpreter", "#!/bin/sh\nexec " + std::string(strace_path) +
                                     " -qq -o /dev/null -e inject=renameat2:delay_enter=700000 '" +
                                     interpreter_path() + "' \"$@\"\n");
    fs::permissions(records.path() + "/interpreter", fs::perms::owner_all);
    // held: a process under the run waits in a rename. The first is the claim; in the second,
    // the claimed list, found not to be the one read, is put back.
    const std::string renaming = std::to_string(SYS_renameat2);
    const std::string script =
        "held() { for p in $(cat /proc/$run/task/*/children 2>/dev/null); do "
        "for q in $p $(cat /proc/$p/task/*/children 2>/dev/null); do "
        "read -r call rest </proc/$q/syscall && [ \"$call\" = " +
        renaming +
        " ] && return 0; done 2>/dev/null; done; return 1; }; "
        "putting_back() { held && ls VOXLIST.LST.brenthusk-* >/dev/null 2>&1; }; "
        "wait_until() { tries=0; until $1 || ! kill -0 $run 2>/dev/null || "
        "[ $tries -gt 20000 ]; do tries=$((tries+1)); done; }; "
        "COMSPEC=\"$2/interpreter\" \"$1\" >\"$2/out\" 2>&1 & run=$!; "
        "wait_until held; "
        "cp \"$2/swapped\" swap.tmp && mv swap.tmp VOXLIST.LST; " +
        std::string(third_saved ? "wait_until putting_back; cp \"$2/third\" VOXLIST.LST; " : "") +
        "wait $run";
    RunOptions options = traced_script(script, records.path());

    const ToolRun run = run_tool(here.path(), options);
    if (records.read("out").find("strace:") != std::string::npos) {
      GTEST_SKIP() << "strace cannot trace here: " << records.read("out");
    }

    EXPECT_EQ(run.exit_status, 0) << "the interpreter's result is no failure of the run";
    EXPECT_TRUE(records.read("out").starts_with("File changed since it was read, not deleted"))
        << records.read("out");
    std::map<std::string, std::string> lists;
    for (const auto& [name, bytes] : here.contents()) {
      if (name.starts_with("VOXLIST")) lists[name.substr(0, 21)] = bytes;
    }
    if (third_saved) {
      EXPECT_EQ(lists, (std::map<std::string, std::string>{{"VOXLIST.LST", third},
                                                           {"VOXLIST.LST.brenthusk", swapped_in}}));
    } else {
      EXPECT_EQ(lists, (std::map<std::string, std::string>{{"VOXLIST.LST", swapped_in}}));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Races, ListSwappedAtTheClaim, ::testing::Bool(), [](const auto& info) {
  return std::string(info.param ? "KeptBesideAThirdList" : "UnderItsName");
});

// With a standard stream closed, the first file opened would take its number: the report
// and a failure's text must still each go where they belong, also where /dev/null cannot be
// opened (made so in a trace).
TEST(HostileDirectoryEndToEnd, ClosedStandardStreamsLendTheirNumbersToNoFile) {
  std::string thirty_records;
  for (int record = 1; record <= 30; ++record) {
    // Record 27 alone lands in the second art file.
    const int tile = record == 27 ? 300 : record;
    thirty_records += "M" + std::to_string(record) + ".KVX," + std::to_string(record) + ",0," +
                      std::to_string(tile) + ",1\r\n";
  }
  const struct {
    const char* redirections;
    bool failing;  // the interpreter is a file that cannot be run, so the run fails at its end
    bool null_device_missing;
    int status;
  } cases[] = {{">&-", false, false, 0},          {">&-", true, false, 5},
               {"<&- >&- 2>&-", false, false, 0}, {"<&- >&- 2>&-", true, false, 5},
               {"<&- >&- 2>&-", false, true, 0},  {"<&- >&- 2>&-", true, true, 5}};
  for (const auto& example : cases) {
    SCOPED_TRACE(std::string(example.redirections) + (example.failing ? ", failing" : "") +
                 (example.null_device_missing ? ", without /dev/null" : ""));
    if (example.null_device_missing && access(strace_path, X_OK) != 0) continue;
    ScratchDirectory here;
    ScratchDirectory beside;
    here.write("VOXLIST.LST", thirty_records);
    beside.write("no-program", "neither a script nor a program\n");
    fs::permissions(fs::path(beside.path()) / "no-program", fs::perms::owner_all);
    RunOptions options;
    options.program = "/bin/sh";
    const std::string run = "exec \"$0\" " + std::string(example.redirections);
    if (example.null_device_missing) {
      options.program = strace_path;
      options.arguments = {"-qq",          "-o",        "/dev/null",
                           "-P",           "/dev/null", "-e",
                           "trace=openat", "-e",        "inject=openat:error=ENOENT",
                           "/bin/sh",      "-c",        run,
                           tool_path()};
      options.environment = {"ASAN_OPTIONS=detect_leaks=0"};
    } else {
      options.arguments = {"-c", run, tool_path()};
    }
    if (example.failing) options.environment.push_back("COMSPEC=" + beside.path() + "/no-program");

    const ToolRun run_ended = run_tool(here.path(), options);
    if (run_ended.output.starts_with("strace:")) continue;  // strace cannot trace here

    EXPECT_EQ(run_ended.exit_status, example.status) << run_ended.output;
    const std::string report = here.read("!SUMMARY.TXT");
    EXPECT_EQ(report.find('\0'), std::string::npos);
    EXPECT_EQ(report.find("QUILTERN"), std::string::npos) << report;
    EXPECT_EQ(report.find("brenthusk:"), std::string::npos) << report;
    const auto rows = std::count(report.begin(), report.end(), '\n');
    // Seven header lines, then a row for each record.
    EXPECT_EQ(rows, 7 + 30) << report;
    EXPECT_EQ(here.exists("VOXLIST.LST"), example.failing);
  }
}

}  // namespace
}  // namespace brenthusk::e2e
