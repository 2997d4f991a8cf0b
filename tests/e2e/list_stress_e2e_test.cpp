// Lists saved as a modder saves them while runs are at work: several runs loop in one
// directory, and a writer saves list after list, each as soon as the one before has been
// applied, so that the save lands while the run that applied it is still finishing (its
// report, its art files, its flush, its check, the interpreter's delete). Every second list
// is saved again in place, the others anew by a rename. None may be lost: each is applied, or
// still there.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "e2e/e2e_support.h"

namespace brenthusk::e2e {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int list_count = 400;
constexpr int runner_count = 4;
constexpr int first_voxel_id = 1000;

// List k assigns voxel id 1000 + k to tile k, so VOXEL.DAT shows which lists were applied.
std::string list_of(int k) {
  return "L" + std::to_string(k) + ".KVX," + std::to_string(first_voxel_id + k) + ",0," +
         std::to_string(k) + ",1\r\n";
}

bool applied(const ScratchDirectory& here, int k) {
  const std::string voxels = here.read("VOXEL.DAT");
  const auto at = static_cast<std::size_t>(2 * k);
  if (voxels.size() < at + 2) return false;
  const int id =
      static_cast<unsigned char>(voxels[at]) | (static_cast<unsigned char>(voxels[at + 1]) << 8);
  return id == first_voxel_id + k;
}

// Every list file in the directory, under its name or where the stand-in kept it.
std::map<std::string, std::string> lists_left(const ScratchDirectory& here) {
  std::map<std::string, std::string> lists;
  for (const auto& [name, bytes] : here.contents()) {
    if (name.starts_with("VOXLIST")) lists[name] = bytes;
  }
  return lists;
}

void save(const ScratchDirectory& here, int k) {
  if (k % 2 == 0) {
    // Opened, cut and written where it is, as an editor that saves in place does.
    std::ofstream(fs::path(here.path()) / "VOXLIST.LST", std::ios::binary | std::ios::trunc)
        << list_of(k);
  } else {
    here.write("saved.tmp", list_of(k));
    fs::rename(fs::path(here.path()) / "saved.tmp", fs::path(here.path()) / "VOXLIST.LST");
  }
}

TEST(ListStressEndToEnd, NoListSavedWhileRunsLoopIsLost) {
  ScratchDirectory here;
  ScratchDirectory records;
  std::string loops;
  for (int runner = 1; runner <= runner_count; ++runner) {
    loops += "while [ ! -e \"$1/stop\" ]; do \"$0\" </dev/null >/dev/null 2>&1; echo $? >>\"$1/" +
             std::to_string(runner) + "\"; done & ";
  }
  RunOptions options;
  options.program = "/bin/sh";
  options.arguments = {"-c", loops + "wait", tool_path(), records.path()};
  std::thread runners([&] { run_tool(here.path(), options); });

  std::mt19937 jitter(22);  // the same pauses every time
  int lost = 0;
  for (int k = 1; k <= list_count; ++k) {
    save(here, k);
    // Until it is applied; a list that is neither applied nor there for a while is lost.
    const auto patience = Clock::now() + std::chrono::seconds(20);
    auto missing_since = Clock::time_point::max();
    while (!applied(here, k)) {
      const auto now = Clock::now();
      if (lists_left(here).empty()) {
        missing_since = std::min(missing_since, now);
      } else {
        missing_since = Clock::time_point::max();
      }
      const bool gone = missing_since != Clock::time_point::max() &&
                        now - missing_since > std::chrono::milliseconds(500) && !applied(here, k);
      if (gone || now > patience) {
        ADD_FAILURE() << "list " << k << " lost; left: " << lists_left(here).size();
        ++lost;
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // The next save comes at some point of the applying run's last steps.
    std::this_thread::sleep_for(std::chrono::microseconds(jitter() % 3000));
  }
  records.write("stop");
  runners.join();

  EXPECT_EQ(lost, 0);
  std::map<std::string, int> endings;
  for (int runner = 1; runner <= runner_count; ++runner) {
    std::istringstream statuses(records.read(std::to_string(runner)));
    for (std::string status; std::getline(statuses, status);) ++endings[status];
  }
  // Only a normal end, a directory held by another run or a list saved meanwhile; 53 when a
  // run found the list gone between its lock and its open.
  for (const auto& [status, count] : endings) {
    EXPECT_TRUE(status == "0" || status == "70" || status == "53" || status == "62")
        << status << " x" << count;
  }
  std::cout << "runs by exit status:";
  for (const auto& [status, count] : endings) std::cout << " " << status << " x" << count;
  std::cout << "\n";
}

// A rename never leaves the list's name missing, so a run that starts while the list is
// replaced by one never says it is not there: it reads the list there before or after. The
// list is refused in intake, so that no run writes anything or deletes it; previews, which
// take no lock, and runs start side by side.
TEST(ListStressEndToEnd, AListReplacedByARenameIsNeverMissing) {
  constexpr int runs_each = 300;
  const std::string refused_list = "A.KVX,1,0,256000,1\r\n";
  ScratchDirectory here;
  ScratchDirectory records;
  here.write("VOXLIST.LST", refused_list);
  const std::string runs = std::to_string(runs_each);
  RunOptions options;
  options.program = "/bin/sh";
  options.arguments = {"-c",
                       "for i in $(seq " + runs +
                           "); do \"$0\" --preview </dev/null >/dev/null 2>&1; echo $? >>\"$1/"
                           "endings\"; done & for i in $(seq " +
                           runs +
                           "); do \"$0\" </dev/null >/dev/null 2>&1; echo $? >>\"$1/endings\"; "
                           "done & wait; : >\"$1/done\"",
                       tool_path(), records.path()};
  std::thread runners([&] { run_tool(here.path(), options); });
  while (!records.exists("done")) {
    here.write("saved.tmp", refused_list);
    fs::rename(fs::path(here.path()) / "saved.tmp", fs::path(here.path()) / "VOXLIST.LST");
  }
  runners.join();

  std::map<std::string, int> endings;
  std::istringstream statuses(records.read("endings"));
  for (std::string status; std::getline(statuses, status);) ++endings[status];
  // 5 for the tile out of range, whichever list was read; 70 where another list took the
  // place at every look of a run (a machine this busy can make that happen); never 53.
  int ended = 0;
  for (const auto& [status, count] : endings) {
    EXPECT_TRUE(status == "5" || status == "70") << status << " x" << count;
    ended += count;
  }
  EXPECT_EQ(ended, 2 * runs_each);
  EXPECT_GT(endings["5"], 0);
  EXPECT_EQ(here.read("VOXLIST.LST"), refused_list);
}

}  // namespace
}  // namespace brenthusk::e2e
