// A game directory whose files are stored in upper or in lower case is patched without
// reading the directory, and each art file's name is looked up once per run, however many
// records reach it: the look before the first write resolves it, and every open after goes
// straight to the entry found. Seen in a trace of the real system calls.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "e2e/e2e_support.h"
#include "support/exfat_mount.h"

namespace brenthusk::e2e {
namespace {

struct Opens {
  int found = 0;
  int missed = 0;

  bool operator==(const Opens&) const = default;
};

// The opens and looks of a `strace -f -e trace=openat,newfstatat,getdents64` log by the name
// they name.
std::map<std::string, Opens> opens_by_name(const std::string& log) {
  std::map<std::string, Opens> opens;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    std::size_t name_start = std::string::npos;
    for (const std::string call : {"openat(AT_FDCWD, \"", "newfstatat(AT_FDCWD, \""}) {
      const std::size_t start = line.find(call);
      if (start != std::string::npos) name_start = start + call.size();
    }
    if (name_start == std::string::npos) continue;
    const std::string name = line.substr(name_start, line.find('"', name_start) - name_start);
    Opens& of_name = opens[name];
    if (line.find("= -1 ENOENT") != std::string::npos) {
      ++of_name.missed;
    } else {
      ++of_name.found;
    }
  }
  return opens;
}

struct LookupCase {
  const char* name;
  std::string stored;                  // the spelling of TILES000.ART in the directory
  std::map<std::string, Opens> tiles;  // the opens of each spelling of it
};

TEST(NameLookupEndToEnd, AGameDirectoryInEitherCaseIsNeverListed) {
  const char* strace = strace_path;
  if (access(strace, X_OK) != 0) GTEST_SKIP() << "strace is missing, so the run cannot be traced";
  // Three records reach the art file; before the first write it is looked at once and read
  // once for the undo journal (an open alone: the look before serves it), then opened for each
  // record and once more for its flush; the spellings before the stored one miss once in the
  // whole run.
  const LookupCase cases[] = {
      {"upper case", "TILES000.ART", {{"TILES000.art", {0, 1}}, {"TILES000.ART", {6, 0}}}},
      {"lower case",
       "tiles000.art",
       {{"TILES000.art", {0, 1}}, {"TILES000.ART", {0, 1}}, {"tiles000.art", {6, 0}}}},
  };
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory here;
    ScratchDirectory trace_directory;
    const std::string log_path = trace_directory.path() + "/trace";
    const bool lower = c.stored == "tiles000.art";
    here.write(lower ? "surface.dat" : "SURFACE.DAT", "");
    here.write(lower ? "voxel.dat" : "VOXEL.DAT", "");
    here.write(lower ? "!summary.txt" : "!SUMMARY.TXT", "");
    here.write(c.stored, std::string(2067, '\0'));
    const std::string list = "A.KVX,1,0,10,1\r\nB.KVX,2,1,20,2\r\nC.KVX,3,0,30,3\r\n";
    // A run before keeps the undo journal, as every run finds it after the first: the first
    // lists the directory once, to be sure no other spelling of the journal stands there.
    here.write("VOXLIST.LST", list);
    ASSERT_EQ(run_tool(here.path()).exit_status, 0);
    here.write("VOXLIST.LST", list);
    RunOptions options;
    options.program = strace;
    options.arguments = {"-f", "-e",     "trace=openat,newfstatat,getdents64",
                         "-o", log_path, tool_path()};
    options.environment = {"ASAN_OPTIONS=detect_leaks=0"};  // LeakSanitizer cannot run traced

    const ToolRun run = run_tool(here.path(), options);
    const std::string log = trace_directory.read("trace");
    if (run.exit_status != 0 && log.empty()) GTEST_SKIP() << "strace cannot trace here";

    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_EQ(log.find("getdents64"), std::string::npos) << log;
    std::map<std::string, Opens> opens = opens_by_name(log);
    std::erase_if(opens, [](const auto& entry) {
      return entry.first.find("iles000") == std::string::npos &&
             entry.first.find("ILES000") == std::string::npos;
    });
    EXPECT_EQ(opens, c.tiles) << log;
    EXPECT_FALSE(here.exists("VOXLIST.LST"));
  }
}

// The entries of the directory as stored.
std::set<std::string> names_in(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

std::string bytes_of(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// exFAT matches names itself: whatever spelling finds a file, the preview names it as stored,
// and a lower-case list comes back lower case.
TEST(NameLookupEndToEnd, OnExfatEveryNameIsShownAndPutBackAsStored) {
  const testing::ExfatMount exfat;
  if (!exfat.skip_reason().empty()) GTEST_SKIP() << exfat.skip_reason();
  const std::string here = exfat.path();
  const std::string list = "BARREL.KVX,5,0,450,3\r\nLAMP,12,1,300,0\r\n";
  const std::string art(1500, '\x11');
  std::ofstream(here + "/voxlist.lst") << list;
  std::ofstream(here + "/tiles001.art") << art;

  RunOptions preview;
  preview.arguments = {"--preview"};
  const ToolRun shown = run_tool(here, preview);
  EXPECT_EQ(shown.exit_status, 0) << shown.error_output;
  EXPECT_NE(shown.output.find("1 450 tiles001.art 1819 -- 60\n"), std::string::npos)
      << shown.output;
  EXPECT_EQ(shown.output.find("TILES001"), std::string::npos) << shown.output;

  const ToolRun run = run_tool(here);
  ASSERT_EQ(run.exit_status, 0) << run.error_output;
  EXPECT_EQ(names_in(here).count("voxlist.lst"), 0u);
  RunOptions undo;
  undo.arguments = {"--undo"};
  const ToolRun undone = run_tool(here, undo);
  EXPECT_EQ(undone.exit_status, 0) << undone.error_output;
  EXPECT_EQ(names_in(here), (std::set<std::string>{"tiles001.art", "voxlist.lst"}));
  EXPECT_EQ(bytes_of(here + "/voxlist.lst"), list);
  EXPECT_EQ(bytes_of(here + "/tiles001.art"), art);
}

}  // namespace
}  // namespace brenthusk::e2e
