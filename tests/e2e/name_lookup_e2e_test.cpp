// A game directory whose files are stored in upper or in lower case is patched without
// reading the directory, and each art file's name is looked up once per run, however many
// records reach it: the look before the first write resolves it, and every open after goes
// straight to the entry found. Seen in a trace of the real system calls.
#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <sstream>
#include <string>

#include "e2e/e2e_support.h"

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

}  // namespace
}  // namespace brenthusk::e2e
