// Deleting the list commits a run, so what the run wrote is on stable storage before the
// interpreter starts: each file written flushed once, however many records wrote it, and the
// directory once when the run made entries in it. Seen in a trace of the real system calls.
#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <sstream>
#include <string>

#include "e2e/e2e_support.h"

namespace brenthusk::e2e {
namespace {

// The file a traced descriptor stood for, from strace's "-y" form "3</dir/NAME>".
std::string traced_file(const std::string& line) {
  const std::size_t open = line.find('<');
  const std::size_t close = line.find('>', open);
  if (open == std::string::npos || close == std::string::npos) return "";
  return line.substr(open + 1, close - open - 1);
}

TEST(FlushEndToEnd, EveryWrittenFileIsFlushedOnceBeforeTheInterpreterStarts) {
  const char* strace = strace_path;
  if (access(strace, X_OK) != 0) GTEST_SKIP() << "strace is missing, so the run cannot be traced";
  ScratchDirectory here;
  ScratchDirectory trace_directory;
  const std::string log_path = trace_directory.path() + "/trace";
  // Tiles 10 and 20 share the first art file, so it is written twice but flushed once.
  here.write("VOXLIST.LST", "A.KVX,1,0,10,1\r\nB.KVX,2,1,300,2\r\nC.KVX,3,0,20,3\r\n");
  RunOptions options;
  options.program = strace;
  options.arguments = {"-f", "-y",     "-e",       "trace=fdatasync,fsync,execve",
                       "-o", log_path, tool_path()};
  options.environment = {"ASAN_OPTIONS=detect_leaks=0"};  // LeakSanitizer cannot run traced

  const ToolRun run = run_tool(here.path(), options);
  const std::string log = trace_directory.read("trace");
  if (run.exit_status != 0 && log.empty()) GTEST_SKIP() << "strace cannot trace here";

  EXPECT_EQ(run.exit_status, 0) << run.output;
  std::map<std::string, int> flushes;
  bool interpreter_started = false;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("execve(\"" + interpreter_path() + "\"") != std::string::npos) {
      interpreter_started = true;
    }
    const bool flush =
        line.find(" fdatasync(") != std::string::npos || line.find(" fsync(") != std::string::npos;
    if (!flush) continue;
    EXPECT_FALSE(interpreter_started) << "flushed after the interpreter started: " << line;
    EXPECT_NE(line.find(") = 0"), std::string::npos) << line;
    ++flushes[traced_file(line)];
  }
  EXPECT_TRUE(interpreter_started) << log;
  const std::string dir = here.path();
  // The journal and the directory that gained it are flushed before the first write, the
  // written files and the directory that gained them before the interpreter.
  const std::map<std::string, int> expected = {{dir, 2},
                                               {dir + "/!SUMMARY.TXT", 1},
                                               {dir + "/!UNDO.DAT", 1},
                                               {dir + "/SURFACE.DAT", 1},
                                               {dir + "/TILES000.ART", 1},
                                               {dir + "/TILES001.ART", 1},
                                               {dir + "/VOXEL.DAT", 1}};
  EXPECT_EQ(flushes, expected) << log;
  EXPECT_FALSE(here.exists("VOXLIST.LST"));
}

}  // namespace
}  // namespace brenthusk::e2e
