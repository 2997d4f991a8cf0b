// What the tool may reach on the real file system: a directory it may not enter stops it
// with its failure, and nothing outside the current directory is touched, whatever the list
// says. Files it may not write or read are among the refusals of checks_e2e_test.cpp. Read-only
// modes bind only a user without privileges, so a root test run drops them for the tool with
// setpriv.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <initializer_list>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace brenthusk::e2e {
namespace {

const std::string three_records =
    "BARREL.KVX,5,0,1,3\r\nBARREL.KVX,5,0,300,3\r\nBARREL.KVX,5,0,600,3\r\n";

// A directory that may be read but not entered: the help names the permission missing, for
// the run, the undo and the preview alike, and nothing is written.
TEST(FileAccessEndToEnd, ADirectoryThatMayNotBeEnteredAsksForItsExecutePermission) {
  for (const char* argument : {"", "--undo", "--preview"}) {
    SCOPED_TRACE(argument);
    ScratchDirectory directory;
    directory.write("VOXLIST.LST", three_records);
    const auto before = directory.contents();
    UnprivilegedRun unprivileged = unprivileged_run(directory);
    if (!unprivileged.skip_reason.empty()) GTEST_SKIP() << unprivileged.skip_reason;
    if (*argument != '\0') unprivileged.options.arguments.emplace_back(argument);
    ASSERT_EQ(chmod(directory.path().c_str(), 0666), 0);

    const ToolRun run = run_tool(directory.path(), unprivileged.options);

    ASSERT_EQ(chmod(directory.path().c_str(), 0777), 0);
    EXPECT_EQ(run.exit_status, 75);
    EXPECT_NE(run.error_output.find("may not be entered"), std::string::npos) << run.error_output;
    EXPECT_NE(run.error_output.find("chmod u+x ."), std::string::npos) << run.error_output;
    EXPECT_EQ(run.error_output.find("chmod u+r"), std::string::npos) << run.error_output;
    EXPECT_EQ(directory.contents(), before);
  }
}

// --- Nothing outside the current directory -------------------------------------------------

// One call of the trace that names paths, as strace shows it.
struct TracedCall {
  std::string name;
  std::string arguments;           // everything after the opening parenthesis
  std::vector<std::string> paths;  // the quoted strings among the arguments, unescaped
};

// Turns strace's C-style escapes back into bytes.
std::string unescaped(const std::string& text, std::size_t& at) {
  std::string bytes;
  for (++at; at < text.size() && text[at] != '"'; ++at) {
    if (text[at] != '\\' || at + 1 == text.size()) {
      bytes += text[at];
      continue;
    }
    const char kind = text[++at];
    if (kind == 'x' && at + 2 < text.size()) {
      bytes += static_cast<char>(std::stoi(text.substr(at + 1, 2), nullptr, 16));
      at += 2;
    } else if (kind >= '0' && kind <= '7') {
      std::size_t digits = 1;
      while (digits < 3 && at + digits < text.size() && text[at + digits] >= '0' &&
             text[at + digits] <= '7') {
        ++digits;
      }
      bytes += static_cast<char>(std::stoi(text.substr(at, digits), nullptr, 8));
      at += digits - 1;
    } else {
      const std::string plain = "nrt";
      const std::size_t which = plain.find(kind);
      bytes += which == std::string::npos ? kind : "\n\r\t"[which];
    }
  }
  return bytes;
}

// The calls of an `strace -f` log, one per line ("PID name(arguments..."); resumed halves,
// signals and exits carry no path of their own and are left out.
std::vector<TracedCall> traced_calls(const std::string& log) {
  static const std::regex call_line(R"(^\d+\s+([a-z0-9_]+)\((.*)$)");
  std::vector<TracedCall> calls;
  std::istringstream lines(log);
  std::string line;
  while (std::getline(lines, line)) {
    std::smatch match;
    if (!std::regex_match(line, match, call_line)) continue;
    TracedCall call{match[1], match[2], {}};
    for (std::size_t at = 0; at < call.arguments.size(); ++at) {
      if (call.arguments[at] == '"') call.paths.push_back(unescaped(call.arguments, at));
    }
    calls.push_back(call);
  }
  return calls;
}

// The tool's files, and the name under which the stand-in claims the list to delete it.
bool is_own_file_name(const std::string& path) {
  static const std::regex own(
      R"((VOXLIST\.LST(\.brenthusk-\d+)?|SURFACE\.DAT|VOXEL\.DAT|TILES\d{3}\.ART|!SUMMARY\.TXT|!UNDO\.(DAT|NEW)))",
      std::regex::icase);
  return std::regex_match(path, own);
}

// What the loader, the C library's clock and the sanitizer runtime read for themselves.
bool is_system_file_read(const std::string& path) {
  constexpr const char* system_prefixes[] = {
      "/etc/ld.so.cache",     "/lib/",      "/lib64/", "/usr/lib/", "/usr/lib64/", "/etc/localtime",
      "/usr/share/zoneinfo/", "/proc/self/"};
  for (const char* prefix : system_prefixes) {
    if (path.starts_with(prefix)) return true;
  }
  return false;
}

bool opens_for_writing(const TracedCall& call) {
  return call.arguments.find("O_WRONLY") != std::string::npos ||
         call.arguments.find("O_RDWR") != std::string::npos ||
         call.arguments.find("O_CREAT") != std::string::npos ||
         call.arguments.find("O_TRUNC") != std::string::npos;
}

// Why the call reaches outside the current directory, or "" when it does not.
std::string stray_access(const TracedCall& call) {
  static const std::regex opening("open|openat|openat2|creat");
  static const std::regex changing(
      "unlink|unlinkat|rename|renameat|renameat2|link|linkat|symlink|symlinkat|mkdir|mkdirat|"
      "rmdir|truncate");
  if (call.name == "execve" || call.name == "execveat") {
    const std::string program = call.paths.empty() ? "" : call.paths.front();
    return program == tool_path() || program == interpreter_path() ? "" : "runs " + program;
  }
  const bool opens = std::regex_match(call.name, opening);
  if (!opens && !std::regex_match(call.name, changing)) return "";
  if (call.name.ends_with("at") || call.name == "openat2") {
    // Relative names must be taken from the current directory, not from another one.
    if (!call.arguments.starts_with("AT_FDCWD") && !call.arguments.starts_with("\"/")) {
      return "names a path relative to another directory";
    }
  }
  for (const std::string& path : call.paths) {
    if (is_own_file_name(path)) continue;
    if (opens && path == "/dev/tty") continue;  // the screen is cleared there
    const bool reads_only = opens && !opens_for_writing(call);
    if (reads_only && (path == "." || is_system_file_read(path))) continue;
    return "reaches " + path;
  }
  return "";
}

std::string find_strace() {
  for (const char* candidate : {"/usr/bin/strace", "/bin/strace"}) {
    if (access(candidate, X_OK) == 0) return candidate;
  }
  return "";
}

TEST(FileAccessEndToEnd, HostileModelNamesReachNothingOutsideTheCurrentDirectory) {
  const std::string strace = find_strace();
  if (strace.empty()) GTEST_SKIP() << "strace is missing, so the run cannot be traced";
  ScratchDirectory directory;
  ScratchDirectory trace_directory;  // strace's own log stays out of the tool's directory
  const std::string log_path = trace_directory.path() + "/trace";
  const std::string list =
      "../../etc/passwd,1,0,1,3\r\n/tmp/x,2,1,300,4\r\nC:\\WINDOWS\\X,3,0,600,5\r\na/b,4,0,2,6\r\n";
  directory.write("VOXLIST.LST", list);
  RunOptions options;
  options.program = strace;
  options.arguments = {"-f", "-s", "4096", "-e", "trace=file,process", "-o", log_path, tool_path()};
  // LeakSanitizer cannot run under a tracer.
  options.environment = {"ASAN_OPTIONS=detect_leaks=0"};

  const ToolRun run = run_tool(directory.path(), options);
  const std::string log = trace_directory.read("trace");
  if (run.exit_status != 0 && log.empty()) {
    GTEST_SKIP() << "strace cannot trace here: " << run.output;
  }

  EXPECT_EQ(run.exit_status, 0) << run.output;
  const std::vector<TracedCall> calls = traced_calls(log);
  bool list_deleted = false;
  for (const TracedCall& call : calls) {
    SCOPED_TRACE(call.name + "(" + call.arguments);
    EXPECT_EQ(stray_access(call), "");
    if (call.name.starts_with("unlink") && !call.paths.empty() && is_own_file_name(call.paths[0])) {
      list_deleted = true;
    }
  }
  // The trace saw the whole run, the interpreter included.
  EXPECT_TRUE(list_deleted) << log;
  EXPECT_FALSE(directory.exists("VOXLIST.LST"));
  EXPECT_TRUE(directory.exists("!SUMMARY.TXT"));
}

}  // namespace
}  // namespace brenthusk::e2e
