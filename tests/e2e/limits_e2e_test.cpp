// The tool under the limits of the system and in an environment that misleads it: a file-size
// limit, too few file descriptors, too little memory, a system that cannot lock, no /proc, and
// interpreter names with control bytes. Each run must end with its report and a help line
// that names the true cause, never with a signal's death or the words of another failure.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace brenthusk::e2e {
namespace {

const std::string one_record = "BARREL.KVX,5,0,450,3\r\n";

struct LimitCase {
  const char* name;
  std::string shell;      // run in the shell that then becomes the tool
  std::string injection;  // a fault strace injects into the run, "" for none
  std::vector<std::string> environment;
  int status;
  std::string report;
  std::vector<std::string> named;      // what the help line must say
  std::vector<std::string> not_named;  // the words of another cause
  // The sanitizers' runtime needs descriptors of its own: with fewer than five it cannot load,
  // or reports faults that are not there.
  bool too_few_for_the_sanitizers = false;
};

void PrintTo(const LimitCase& limit, std::ostream* out) {
  *out << limit.name;
}

class Limits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(Limits, EndWithTheReportAndTheTrueCause) {
  const LimitCase& limit = GetParam();
  if (!limit.injection.empty() && access(strace_path, X_OK) != 0) {
    GTEST_SKIP() << "strace is missing, so no fault can be injected";
  }
#ifdef BRENTHUSK_SANITIZED
  if (limit.too_few_for_the_sanitizers) GTEST_SKIP() << "the sanitizers cannot run so";
#endif
  ScratchDirectory here;
  here.write("VOXLIST.LST", one_record);
  RunOptions options;
  options.program = "/bin/sh";
  const std::string traced =
      limit.injection.empty()
          ? ""
          : std::string(strace_path) + " -qq -o /dev/null -e inject=" + limit.injection + " ";
  options.arguments = {"-c", limit.shell + " exec " + traced + "\"$0\"", tool_path()};
  options.environment = limit.environment;
  options.environment.push_back("ASAN_OPTIONS=detect_leaks=0");  // no LeakSanitizer traced

  const ToolRun run = run_tool(here.path(), options);
  if (!limit.injection.empty() && run.error_output.starts_with("strace:")) {
    GTEST_SKIP() << "strace cannot trace here: " << run.error_output;
  }

  EXPECT_EQ(run.exit_status, limit.status) << run.error_output;
  EXPECT_EQ(run.output, limit.report);
  EXPECT_EQ(here.read("VOXLIST.LST"), one_record);
  // The sanitizers' runtime may warn ahead of it.
  EXPECT_NE(run.error_output.find("brenthusk: "), std::string::npos) << run.error_output;
  for (const std::string& part : limit.named) {
    EXPECT_NE(run.error_output.find(part), std::string::npos)
        << "missing \"" << part << "\" in: " << run.error_output;
  }
  for (const std::string& part : limit.not_named) {
    EXPECT_EQ(run.error_output.find(part), std::string::npos) << run.error_output;
  }
  EXPECT_EQ(run.error_output.find('\x1b'), std::string::npos) << "a control byte reached stderr";
}

INSTANTIATE_TEST_SUITE_P(
    OfTheSystem, Limits,
    ::testing::Values(
        // 512 bytes: the undo journal, which keeps the report the run writes, does not fit,
        // and stops the run before its first write.
        LimitCase{"FileSizeLimit",
                  "ulimit -f 1;",
                  "",
                  {},
                  61,
                  failure_report_bytes("Disk full", "0004:0000"),
                  {"!UNDO.DAT", "File too large"},
                  {}},
        LimitCase{"ThreeOpenFiles",
                  "ulimit -n 3;",
                  "",
                  {},
                  67,
                  failure_report_bytes("Too many files", "0003:0000"),
                  {"locking the current directory", "Too many open files", "ulimit -n"},
                  {"no further file"},
                  true},
        LimitCase{"FourOpenFiles",
                  "ulimit -n 4;",
                  "",
                  {},
                  67,
                  failure_report_bytes("Too many files", "0003:0000"),
                  {"opening VOXLIST.LST", "Too many open files", "ulimit -n"},
                  {"not in the current directory"},
                  true},
        // The report and an art file are open at once.
        LimitCase{"FiveOpenFiles",
                  "ulimit -n 5;",
                  "",
                  {},
                  67,
                  failure_report_bytes("Too many files", "0004:0000"),
                  {"undo journal", "!UNDO.DAT", "Too many open files", "ulimit -n"},
                  {"access was refused"}},
        LimitCase{"NoLocks",
                  "",
                  "flock:error=ENOLCK",
                  {},
                  75,
                  failure_report_bytes("Path/File access error", "0003:0000"),
                  {"locking the current directory: No locks available", "cannot lock"},
                  {"may be written"}},
        LimitCase{"NoProc",
                  "",
                  "readlink:error=ENOENT",
                  {},
                  5,
                  failure_report_bytes("Illegal function call", "0009:0000"),
                  {"/proc/self/exe: No such file or directory",
                   "could not find the directory it was started from"},
                  {"must stand beside"}},
        LimitCase{"EmptyComspec",
                  "",
                  "",
                  {"COMSPEC="},
                  5,
                  failure_report_bytes("Illegal function call", "0009:0000"),
                  {"COMSPEC is set but empty"},
                  {"must stand beside"}},
        LimitCase{"ComspecWithAnEscape",
                  "",
                  "",
                  {"COMSPEC=/nowhere/\x1b[31mred"},
                  5,
                  failure_report_bytes("Illegal function call", "0009:0000"),
                  {"interpreter /nowhere/\\x1B[31mred: No such file or directory"},
                  {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Memory that runs short is named so wherever it shows, never taken for an interpreter that
// is missing, and nothing is lost: the limit is swept, since where memory runs out depends on
// the build (the reading of the list needs the most; below the sweep's first runs the C
// library cannot even start the tool). Where it runs out as the interpreter is started, the
// help line says so; the run itself is complete then, and the list kept.
TEST(LimitsEndToEnd, MemoryShortIsNamedAsSuchWhereverItShows) {
#ifdef BRENTHUSK_SANITIZED
  GTEST_SKIP() << "the sanitizers need more address space than any limit here leaves";
#else
  int memory_failures = 0;
  for (int kib = 1000; kib <= 4000; kib += 20) {
    SCOPED_TRACE(kib);
    ScratchDirectory here;
    here.write("VOXLIST.LST", one_record);
    RunOptions options;
    options.program = "/bin/sh";
    options.arguments = {"-c", "ulimit -v " + std::to_string(kib) + "; exec \"$0\"", tool_path()};

    const ToolRun run = run_tool(here.path(), options);

    if (run.output.empty()) continue;  // ended normally, or before it could start at all
    ++memory_failures;
    EXPECT_EQ(run.error_output.find("found no command interpreter"), std::string::npos)
        << run.error_output;
    EXPECT_EQ(here.read("VOXLIST.LST"), one_record);
    if (run.exit_status == 14) {
      EXPECT_EQ(run.output, failure_report_bytes("Out of string space", "0003:0001"));
      EXPECT_EQ(here.names(), (std::set<std::string>{"VOXLIST.LST"})) << "nothing written";
      continue;
    }
    EXPECT_EQ(run.output, failure_report_bytes("Out of memory", "0009:0000"));
    EXPECT_NE(run.error_output.find("memory ran short"), std::string::npos) << run.error_output;
  }
  EXPECT_GT(memory_failures, 0) << "no limit left the run short of memory";
#endif
}

// The undo reads the run's list from the journal a block at a time: wherever the run of a
// large list succeeds under a limit of address space, its undo does too, in little memory.
TEST(LimitsEndToEnd, TheUndoOfALargeListSucceedsWhereItsRunDid) {
#ifdef BRENTHUSK_SANITIZED
  GTEST_SKIP() << "the sanitizers need more address space than the limit here leaves";
#else
  constexpr std::size_t megabyte = 1 << 20;
  constexpr int megabytes = 100;
  std::string lines;
  for (std::size_t line = 0; line < megabyte / 2; ++line) lines += "\r\n";
  ScratchDirectory here;
  {
    std::ofstream list(here.path() + "/VOXLIST.LST", std::ios::binary);
    list << one_record;
    for (int block = 0; block < megabytes; ++block) list << lines;
  }
  const auto limited = [&](const std::vector<std::string>& arguments) {
    RunOptions options;
    options.program = "/bin/sh";
    options.arguments = {"-c", "ulimit -v 65536; exec \"$0\" \"$@\"", tool_path()};
    options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
    return run_tool(here.path(), options);
  };

  const ToolRun run = limited({});
  ASSERT_EQ(run.exit_status, 0) << run.error_output;
  ASSERT_EQ(here.names().count("VOXLIST.LST"), 0u);
  const ToolRun undo = limited({"--undo"});

  EXPECT_EQ(undo.exit_status, 0) << undo.error_output;
  EXPECT_LT(undo.peak_memory_kib, 16 * 1024);
  EXPECT_EQ(here.names(), (std::set<std::string>{"VOXLIST.LST"}));
  // Read back a block at a time, after the runs: the list is far larger than either needed.
  std::ifstream list(here.path() + "/VOXLIST.LST", std::ios::binary);
  std::string read(one_record.size(), '\0');
  list.read(read.data(), static_cast<std::streamsize>(read.size()));
  EXPECT_EQ(read, one_record);
  for (int block = 0; block < megabytes; ++block) {
    read.assign(lines.size(), '\0');
    list.read(read.data(), static_cast<std::streamsize>(read.size()));
    ASSERT_EQ(read, lines) << "megabyte " << block;
  }
  EXPECT_EQ(list.get(), std::char_traits<char>::eof());
#endif
}

}  // namespace
}  // namespace brenthusk::e2e
