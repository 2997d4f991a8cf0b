#include "cmd/interpreter.h"

#include "cmd/interpreter_cases.h"
#include "platform/file_state.h"
#include "platform/posix/posix_platform.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/scratch_directory.h"

namespace brenthusk::cmd {
namespace {

using testing::ScratchDirectory;

// A file system that tells case apart can hold several spellings of one name.
std::vector<InterpreterCase> cases_on_posix() {
  // In the three added cases the spelling asked for does not exist, so the order of preference
  // among the others decides: all upper case, then all lower case, then byte order.
  std::vector<InterpreterCase> cases = cases_on_every_system();
  cases.push_back({"the upper-case spelling before other variants",
                   {"VOXLIST.LST", "Voxlist.lst"},
                   {},
                   {},
                   {"/C", "DEL", "voxlist.lst"},
                   0,
                   "",
                   {"Voxlist.lst"}});
  cases.push_back({"the lower-case spelling before other variants",
                   {"Voxlist.lst", "voxlist.lst"},
                   {},
                   {},
                   {"/C", "DEL", "VOXLIST.lst"},
                   0,
                   "",
                   {"Voxlist.lst"}});
  // V (0x56) sorts before v (0x76), so Voxlist.lst is the one deleted.
  cases.push_back({"the byte-wise smallest of several variants",
                   {"voxLIST.lst", "Voxlist.lst"},
                   {},
                   {},
                   {"/C", "DEL", "VOXLIST.lst"},
                   0,
                   "",
                   {"voxLIST.lst"}});
  return cases;
}

TEST(Interpreter, CarriesOutDeleteAndRefusesEverythingElse) {
  for (const InterpreterCase& test : cases_on_posix()) {
    SCOPED_TRACE(test.title);
    // A fresh directory is entered for each case before anything is made, because the directories
    // below and the command itself use relative names. The read_only list is empty in these cases
    // and is not applied here; a case that fills it would need a step of its own.
    const ScratchDirectory scratch(ScratchDirectory::Current::entered);
    for (const std::string& name : test.files) scratch.write(name);
    for (const std::string& name : test.directories) std::filesystem::create_directory(name);
    platform::PosixPlatform system;
    std::string output;
    EXPECT_EQ(run_interpreter(system, system.environment(), test.arguments, output), test.status);
    EXPECT_EQ(output, test.output);
    EXPECT_EQ(scratch.names(), test.left);
  }
}

// Where names tell case apart, the list read may be gone while a twin spelling stands beside
// it: the twin is no list this run read, and stays.
TEST(Interpreter, WithTheListsStateDeletesThatFileOrNothing) {
  std::vector<ListStateCase> cases = list_state_cases();
  cases.push_back({"a twin spelling beside the list that is gone",
                   {"VOXLIST.LST", "voxlist.lst"},
                   "VOXLIST.LST",
                   [] { std::filesystem::remove("VOXLIST.LST"); },
                   {"/C", "DEL", "VOXLIST.LST"},
                   1,
                   "File not found\r\n",
                   {"voxlist.lst"}});
  for (const ListStateCase& test : cases) {
    SCOPED_TRACE(test.title);
    const ScratchDirectory scratch(ScratchDirectory::Current::entered);
    for (const std::string& name : test.files) scratch.write(name, "list");
    platform::PosixPlatform system;
    const std::string state = test.state_text != nullptr
                                  ? test.state_text
                                  : platform::file_state_text(system.entry_state(test.list));
    // The state has to be taken before this call and the command run after it, or the change in
    // between could not be noticed. One case rewrites the file to the same four-byte length, so
    // comparing sizes would not be enough.
    test.meanwhile();
    ::setenv(std::string(platform::list_state_variable).c_str(), state.c_str(), 1);
    std::string output;
    EXPECT_EQ(run_interpreter(system, system.environment(), test.arguments, output), test.status);
    ::unsetenv(std::string(platform::list_state_variable).c_str());
    // The variable is removed before the checks because the environment belongs to the whole
    // process, and the tests that expect a plain delete would otherwise inherit a state.
    EXPECT_EQ(output, test.output);
    EXPECT_EQ(scratch.names(), test.left);
  }
}

// Nothing outside the current directory is ever reached: not by a path, and not through a
// link, which is removed itself.
TEST(Interpreter, DeletesOnlyAPlainNameOfTheCurrentDirectory) {
  const ScratchDirectory outside;
  // This directory is not entered; the victim in it is the target that paths and links below try
  // to reach.
  const std::filesystem::path elsewhere = outside.path();
  outside.write("victim");
  const ScratchDirectory scratch(ScratchDirectory::Current::entered);
  std::filesystem::create_directory("sub");
  scratch.write("sub/voxlist.lst");
  std::filesystem::create_directory_symlink(elsewhere, "dirlink");
  std::filesystem::create_symlink(elsewhere / "victim", "voxlist.lst");
  platform::PosixPlatform system;
  // The names cover a path into a subdirectory, a way up through the parent, an absolute path and
  // a path through a link. A trailing slash makes dirlink/ a directory and gets it refused, while
  // the bare name below removes the link.
  const std::string refused[] = {"sub/VOXLIST.LST",
                                 "../" + elsewhere.filename().string() + "/victim",
                                 (elsewhere / "victim").string(), "dirlink/victim",
                                 // Directories, by their own names or with a trailing slash.
                                 "..", ".", "sub", "sub/", "dirlink/"};
  for (const std::string& name : refused) {
    SCOPED_TRACE(name);
    std::string output;
    EXPECT_EQ(run_interpreter(system, system.environment(), {"/C", "DEL", name}, output), 1);
    EXPECT_EQ(output, "Access denied\r\n");
  }
  EXPECT_TRUE(std::filesystem::exists("sub/voxlist.lst"));
  EXPECT_TRUE(std::filesystem::exists(elsewhere / "victim"));

  // Both names differ in case from the links on disk, so the search without regard to case has to
  // find a link as it finds a file.
  for (const char* link : {"VOXLIST.lst", "DIRLINK"}) {
    SCOPED_TRACE(link);
    std::string output;
    EXPECT_EQ(run_interpreter(system, system.environment(), {"/C", "DEL", link}, output), 0);
  }
  // is_symlink looks at the entry itself, whereas exists follows links, so the last check asks for
  // the victim by its real path.
  EXPECT_FALSE(std::filesystem::is_symlink("voxlist.lst"));
  EXPECT_FALSE(std::filesystem::is_symlink("dirlink"));
  EXPECT_TRUE(std::filesystem::exists(elsewhere / "victim"));
}

}  // namespace
}  // namespace brenthusk::cmd
