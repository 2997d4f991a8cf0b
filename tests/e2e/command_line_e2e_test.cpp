// The arguments the tool knows do their own work and never apply the list; any other is
// refused with status 2. Each leaves the directory as it was, to the byte.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace brenthusk::e2e {
namespace {

TEST(CommandLineEndToEnd, NoneButTheBareRunTouchesTheDirectory) {
  const struct {
    std::vector<std::string> arguments;
    int status;
    const char* output_begins;  // "" for no output
    const char* error_begins;   // "" for no error output
  } cases[] = {
      {{"--help"}, 0, "Usage: brenthusk [--preview", ""},
      {{"-h"}, 0, "Usage: brenthusk [--preview", ""},
      {{"--version"}, 0, "brenthusk 1.1.", ""},
      {{"help"}, 2, "", "brenthusk: unknown argument \"help\"; brenthusk --help lists"},
      {{"--undo-all"}, 2, "", "brenthusk: unknown argument \"--undo-all\""},
      {{"\x1b]0;title\x07"}, 2, "", "brenthusk: unknown argument \"\\x1B]0;title\\x07\""},
      {{std::string(100000, 'z')}, 2, "", "brenthusk: unknown argument \"zzzz"},
      {{"--preview", "--preview"},
       2,
       "",
       "brenthusk: takes one argument at most, --show with tiles"},
      {{"--help", "--version"}, 2, "", "brenthusk: takes one argument at most"},
      {{"", ""},
       2,
       "",
       "brenthusk: takes one argument at most, --show with tiles behind it, or --undo with "
       "--preview, but was given 2: \"\" \"\""},
  };
  for (const auto& example : cases) {
    SCOPED_TRACE(example.arguments[0].substr(0, 20));
    ScratchDirectory directory;
    directory.write("VOXLIST.LST", "BARREL.KVX,5,0,450,3\r\n");
    directory.write("surface.dat", "old bytes");
    const auto before = directory.contents();
    RunOptions options;
    options.arguments = example.arguments;

    const ToolRun run = run_tool(directory.path(), options);

    EXPECT_EQ(run.exit_status, example.status);
    EXPECT_TRUE(run.output.starts_with(example.output_begins)) << run.output;
    EXPECT_EQ(run.output.empty(), std::string(example.output_begins).empty());
    EXPECT_TRUE(run.error_output.starts_with(example.error_begins)) << run.error_output;
    EXPECT_EQ(run.error_output.empty(), std::string(example.error_begins).empty());
    if (!run.error_output.empty()) {
      EXPECT_EQ(run.error_output.find('\n'), run.error_output.size() - 1) << "one line";
      EXPECT_LT(run.error_output.size(), 300u);
    }
    EXPECT_EQ(directory.contents(), before);
  }
}

// Output that cannot be written is no success: a script would read nothing and go on. A full
// device is a full disk, as for any file the tool writes.
TEST(CommandLineEndToEnd, OutputToAFullDeviceFailsWith61) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  for (const char* argument : {"--preview", "--help", "--version", "--show"}) {
    SCOPED_TRACE(argument);
    ScratchDirectory directory;
    directory.write("VOXLIST.LST", "BARREL.KVX,5,0,450,3\r\n");
    directory.write("VOXEL.DAT", std::string("\x05\x00", 2));
    const auto before = directory.contents();
    RunOptions options;
    options.program = "/bin/sh";
    options.arguments = {"-c", "exec \"$0\" \"$1\" > /dev/full", tool_path(), argument};

    const ToolRun run = run_tool(directory.path(), options);

    EXPECT_EQ(run.exit_status, 61);
    EXPECT_TRUE(run.error_output.starts_with("brenthusk: writing standard output"))
        << run.error_output;
    EXPECT_NE(run.error_output.find("the disk is full"), std::string::npos) << run.error_output;
    EXPECT_EQ(run.error_output.find("check the drive"), std::string::npos) << run.error_output;
    EXPECT_EQ(directory.contents(), before);
  }
}

struct SignalledRun {
  int status = 0;  // as waitpid gives it
  std::string error_output;
};

// Runs the tool in `directory` with its standard output a pipe that nobody reads any more,
// and SIGPIPE ignored, as a caller may leave it: the tool must not take that over.
SignalledRun run_into_closed_pipe(const std::string& directory, const char* argument) {
  int output[2];
  int error[2];
  if (pipe(output) != 0 || pipe(error) != 0) return {};
  close(output[0]);
  const pid_t child = fork();
  if (child == 0) {
    signal(SIGPIPE, SIG_IGN);
    dup2(output[1], STDOUT_FILENO);
    dup2(error[1], STDERR_FILENO);
    close(output[1]);
    close(error[0]);
    close(error[1]);
    const std::string tool = tool_path();
    if (chdir(directory.c_str()) == 0) {
      execl(tool.c_str(), tool.c_str(), argument, static_cast<char*>(nullptr));
    }
    _exit(127);
  }
  close(output[1]);
  close(error[1]);
  SignalledRun run;
  char bytes[512];
  for (ssize_t got; (got = read(error[0], bytes, sizeof bytes)) > 0;) {
    run.error_output.append(bytes, static_cast<std::size_t>(got));
  }
  close(error[0]);
  waitpid(child, &run.status, 0);
  return run;
}

// `brenthusk --preview | head`: a command that only reads and shows ends as other tools do
// when its reader has gone, by SIGPIPE and without a word.
TEST(CommandLineEndToEnd, AClosedPipeEndsAReadOnlyCommandQuietly) {
  for (const char* argument : {"--preview", "--help", "--version"}) {
    SCOPED_TRACE(argument);
    ScratchDirectory directory;
    directory.write("VOXLIST.LST", "BARREL.KVX,5,0,450,3\r\n");
    const auto before = directory.contents();

    const SignalledRun run = run_into_closed_pipe(directory.path(), argument);

    EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGPIPE) << run.status;
    EXPECT_EQ(run.error_output, "");
    EXPECT_EQ(directory.contents(), before);
  }
}

}  // namespace
}  // namespace brenthusk::e2e
