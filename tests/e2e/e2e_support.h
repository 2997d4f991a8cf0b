// Running the real tool in a fresh temporary directory and looking at what it left.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "support/scratch_directory.h"

namespace brenthusk::e2e {

struct ToolRun {
  int exit_status = -1;
  std::string output;        // standard output, as the tool wrote it
  std::string error_output;  // standard error
  long peak_memory_kib = 0;
};

using testing::ScratchDirectory;

struct RunOptions {
  // Environment entries of the child, "NAME=value"; PATH is always given.
  std::vector<std::string> environment;
  // Standard input: "" for /dev/null, else a file path.
  std::string input_path;
  // The program to run, the tool when empty, and its arguments.
  std::string program;
  std::vector<std::string> arguments;
  // The largest file the child may write (RLIMIT_FSIZE), 0 for no limit. SIGXFSZ keeps the
  // action it has here: the tool itself ignores it, so that the write past the limit stores
  // what fits and then fails.
  long file_size_limit = 0;
  // When above 0, the child is killed with SIGKILL this many microseconds after it started;
  // what it started itself is still waited for, through the pipes it holds.
  long kill_after_microseconds = 0;
};

// Runs the tool (or the options' program) in `directory`, standard output and standard error
// each to a pipe of its own.
ToolRun run_tool(const std::string& directory, const RunOptions& options = {});

// The tool's failure report for a failure number and location.
std::string failure_report_bytes(const std::string& message, const std::string& location);

std::string tool_path();
std::string interpreter_path();

// How to run the tool so that file modes bind it: as uid 65534 through setpriv when the tests
// run as the superuser, who passes every permission check. The directory is opened to that
// user. A reason to skip when it cannot be done.
struct UnprivilegedRun {
  RunOptions options;
  std::string skip_reason;  // empty when the tool can run without privileges
};
UnprivilegedRun unprivileged_run(const ScratchDirectory& directory);

// The tests that hold a race open by slowing one system call of a run under strace.
inline constexpr const char* strace_path = "/usr/bin/strace";
// A shell script run in the tool's place, with $0 strace, $1 the tool and $2 the directory
// where the script keeps what it records.
RunOptions traced_script(const std::string& script, const std::string& records);

}  // namespace brenthusk::e2e
