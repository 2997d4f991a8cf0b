/*
 * Builds the directories the undo tests start from and checks what a run or an undo left in them.
 * The game is laid out with fixed old times, the tool is run on it, and a snapshot is taken at
 * each stage, so that a test can later compare the directory with the stage it should be back at.
 * A snapshot can also be laid out again in another directory. The FIFO helpers work as a pair: the
 * process id that the first returns goes to the second, which checks, ends and reaps that writer.
 */
#include "e2e/undo_e2e_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

namespace brenthusk::e2e {

Snapshot snapshot(const ScratchDirectory& directory) {
  Snapshot seen;
  for (const std::string& name : directory.names()) {
    const std::string path = directory.path() + "/" + name;
    struct stat status {};
    // An entry that can't be examined is left out, so a comparison reports it as missing.
    if (lstat(path.c_str(), &status) != 0) continue;
    EntrySeen entry;
    // Drops the file type bits but keeps set-user-ID, set-group-ID and sticky along with the
    // permissions.
    entry.mode = status.st_mode & 07777;
    // Seconds and nanoseconds become one number: 1500000001 s and 123456789 ns give
    // 1500000001123456789. The cast keeps the product in 64 bits.
    entry.modified_ns =
        static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    if (S_ISREG(status.st_mode)) {
      entry.kind = 'f';
      entry.contents = directory.read(name);
    } else if (S_ISLNK(status.st_mode)) {
      entry.kind = 'l';
      entry.contents = std::filesystem::read_symlink(path).string();
    } else if (S_ISFIFO(status.st_mode)) {
      // Nothing is read here: opening a FIFO to read would release a waiting writer, or block if
      // there were none.
      entry.kind = 'p';
    } else if (S_ISDIR(status.st_mode)) {
      entry.kind = 'd';
    }
    seen[name] = entry;
  }
  return seen;
}

// Missing and changed entries are reported before extra ones, since the second loop runs only if
// every expected entry matched.
std::string difference(const Snapshot& actual, const Snapshot& expected, bool journal_begins) {
  for (const auto& [name, want] : expected) {
    const auto found = actual.find(name);
    if (found == actual.end()) return name + " is missing";
    const EntrySeen& got = found->second;
    if (got.kind != want.kind) {
      return name + " is of kind " + got.kind + ", not " + want.kind;
    }
    const bool bytes_hold = name == journal && journal_begins
                                ? got.contents.starts_with(want.contents)
                                : got.contents == want.contents;
    if (!bytes_hold) {
      return name + " differs (" + std::to_string(got.contents.size()) + " bytes, not " +
             std::to_string(want.contents.size()) + ")";
    }
    if (got.kind != 'l' && got.mode != want.mode) {
      // The modes are printed in decimal, so 0644 shows as 420.
      return name + " has mode " + std::to_string(got.mode) + ", not " + std::to_string(want.mode);
    }
    if (name != journal && got.kind != 'l' && got.modified_ns != want.modified_ns) {
      return name + " was modified at " + std::to_string(got.modified_ns) + ", not " +
             std::to_string(want.modified_ns);
    }
  }
  for (const auto& [name, entry] : actual) {
    if (!expected.count(name)) return name + " is there too";
  }
  return "";
}

void set_old_time(const ScratchDirectory& directory, const std::string& name, int step) {
  const timespec times[2] = {{1500000000 + step, 123456789}, {1500000000 + step, 123456789}};
  utimensat(AT_FDCWD, (directory.path() + "/" + name).c_str(), times, AT_SYMLINK_NOFOLLOW);
}

void lay_out_game(const ScratchDirectory& here, const std::string& list,
                  const std::string& list_name) {
  here.write("SURFACE.DAT", std::string(2000, '\x01'));
  here.write("VOXEL.DAT", std::string(4000, '\x02'));
  here.write("TILES001.ART", std::string(3000, 'a'));
  here.write("!SUMMARY.TXT", "the report of the run before\r\n");
  here.write(list_name, list);
  int step = 0;
  for (const char* name : {"SURFACE.DAT", "VOXEL.DAT", "TILES001.ART", "!SUMMARY.TXT"}) {
    // The four files get steps 1 to 4 and the list 5, so a time put back on the wrong file shows
    // up.
    set_old_time(here, name, ++step);
  }
  set_old_time(here, list_name, ++step);
}

RunOptions undo_options() {
  RunOptions options;
  options.arguments = {"--undo"};
  return options;
}

TwoRuns first_run(const ScratchDirectory& here) {
  TwoRuns runs;
  lay_out_game(here);
  runs.before = snapshot(here);
  const ToolRun first = run_tool(here.path());
  // A fatal ASSERT can't be used in a function that returns a value, so a failed run is recorded
  // and the snapshots still follow.
  EXPECT_EQ(first.exit_status, 0) << first.error_output;
  here.write("VOXLIST.LST", second_list);
  // Step 9 differs from the first list's step 5, so the two lists differ in time as well as in
  // bytes. It must be set before the snapshot that records it.
  set_old_time(here, "VOXLIST.LST", 9);
  runs.between = snapshot(here);
  return runs;
}

TwoRuns two_runs(const ScratchDirectory& here) {
  TwoRuns runs = first_run(here);
  const ToolRun second = run_tool(here.path());
  EXPECT_EQ(second.exit_status, 0) << second.error_output;
  runs.after = snapshot(here);
  return runs;
}

}  // namespace brenthusk::e2e

namespace brenthusk::e2e {

void lay_out(const ScratchDirectory& directory, const Snapshot& seen) {
  for (const auto& [name, entry] : seen) {
    if (entry.kind != 'f') continue;
    const std::string path = directory.path() + "/" + name;
    directory.write(name, entry.contents);
    chmod(path.c_str(), entry.mode);
    const timespec time{entry.modified_ns / 1000000000, entry.modified_ns % 1000000000};
    const timespec times[2] = {time, time};
    // Comes last because writing the file would set a new modification time.
    utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
  }
}

pid_t fifo_with_blocked_writer(const ScratchDirectory& directory, const std::string& name) {
  const std::string fifo = directory.path() + "/" + name;
  // mkfifo fails if the name already exists.
  std::filesystem::remove(fifo);
  if (mkfifo(fifo.c_str(), 0644) != 0) {
    ADD_FAILURE() << "no FIFO could be made at " << fifo;
    return -1;
  }
  const pid_t writer = fork();
  if (writer < 0) {
    ADD_FAILURE() << "no writer could be started";
    return -1;
  }
  if (writer == 0) {
    // The path is passed as $0 rather than put into the command text, so the shell doesn't
    // interpret characters in it.
    execl("/bin/sh", "sh", "-c", "echo written > \"$0\"", fifo.c_str(),
          static_cast<char*>(nullptr));
    // Reached only if execl fails; _exit keeps the forked copy from running the test program's
    // exit handlers.
    _exit(127);
  }
  // Time for the writer to reach its open, where it blocks.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return writer;
}

void expect_writer_still_blocked(pid_t writer) {
  if (writer <= 0) return;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  int status = 0;
  // With WNOHANG, 0 means the writer is still running. This is kept before the kill, which would
  // end it anyway.
  const pid_t ended = waitpid(writer, &status, WNOHANG);
  kill(writer, SIGKILL);
  waitpid(writer, &status, 0);
  EXPECT_EQ(ended, 0) << "the writer must still wait for a reader";
}

}  // namespace brenthusk::e2e
