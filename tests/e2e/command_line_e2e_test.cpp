// The arguments the tool knows do their own work and never apply the list; any other is
// refused with status 2. Each leaves the directory as it was, to the byte.
#include <gtest/gtest.h>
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
      {{"--preview", "--preview"}, 2, "", "brenthusk: takes one argument at most, but was given 2"},
      {{"--help", "--version"}, 2, "", "brenthusk: takes one argument at most"},
      {{"", ""}, 2, "", "brenthusk: takes one argument at most, but was given 2: \"\" \"\""},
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

// Output that cannot be written is no success: a script would read nothing and go on.
TEST(CommandLineEndToEnd, OutputThatCannotBeWrittenFailsWith57) {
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

    EXPECT_EQ(run.exit_status, 57);
    EXPECT_NE(run.error_output.find("standard output"), std::string::npos) << run.error_output;
    EXPECT_EQ(directory.contents(), before);
  }
}

}  // namespace
}  // namespace brenthusk::e2e
