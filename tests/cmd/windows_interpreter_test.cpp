#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "cmd/interpreter.h"
#include "cmd/interpreter_cases.h"
#include "platform/file_state.h"
#include "platform/windows/windows_platform.h"
#include "support/scratch_directory.h"

namespace brenthusk::cmd {
namespace {

using testing::ScratchDirectory;

// The system finds the file without regard to case; the interpreter's own words are the
// same as elsewhere.
TEST(WindowsInterpreter, CarriesOutDeleteAndRefusesEverythingElse) {
  std::vector<InterpreterCase> cases = cases_on_every_system();
  // This case belongs here because Windows refuses to delete a file with the read-only attribute,
  // while on POSIX systems the directory's permissions decide.
  cases.push_back({"a read-only file",
                   {"voxlist.lst"},
                   {},
                   {"voxlist.lst"},
                   {"/C", "DEL", "VOXLIST.lst"},
                   1,
                   "Access denied\r\n",
                   {"voxlist.lst"}});
  for (const InterpreterCase& test : cases) {
    SCOPED_TRACE(test.title);
    const ScratchDirectory scratch(ScratchDirectory::Current::entered);
    for (const std::string& name : test.files) scratch.write(name);
    for (const std::string& name : test.directories) std::filesystem::create_directory(name);
    // The attribute is set last, since the file must already exist and could not be written
    // afterwards.
    for (const std::string& name : test.read_only) {
      ::SetFileAttributesA(name.c_str(), FILE_ATTRIBUTE_READONLY);
    }
    platform::WindowsPlatform system;
    std::string output;
    EXPECT_EQ(run_interpreter(system, system.environment(), test.arguments, output), test.status);
    EXPECT_EQ(output, test.output);
    EXPECT_EQ(scratch.names(), test.left);
  }
}

TEST(WindowsInterpreter, WithTheListsStateDeletesThatFileOrNothing) {
  // The Windows calls below need text that ends in a zero byte, which c_str() of an owned string
  // provides.
  const std::string variable(platform::list_state_variable);
  for (const ListStateCase& test : list_state_cases()) {
    SCOPED_TRACE(test.title);
    const ScratchDirectory scratch(ScratchDirectory::Current::entered);
    for (const std::string& name : test.files) scratch.write(name, "list");
    platform::WindowsPlatform system;
    const std::string state = test.state_text != nullptr
                                  ? test.state_text
                                  : platform::file_state_text(system.entry_state(test.list));
    // The other program acts after the state was taken and before the command sees it.
    // SetEnvironmentVariableA changes the process's own block and not the C runtime's copy, so the
    // state is visible only to code that reads that block.
    test.meanwhile();
    ::SetEnvironmentVariableA(variable.c_str(), state.c_str());
    std::string output;
    EXPECT_EQ(run_interpreter(system, system.environment(), test.arguments, output), test.status);
    ::SetEnvironmentVariableA(variable.c_str(), nullptr);
    // Passing a null value removed the variable, so that no later test in this process runs with
    // an old state.
    EXPECT_EQ(output, test.output);
    EXPECT_EQ(scratch.names(), test.left);
  }
}

// Only a plain name of the current directory: no path of either slash, and no drive.
TEST(WindowsInterpreter, DeletesOnlyAPlainNameOfTheCurrentDirectory) {
  const ScratchDirectory scratch(ScratchDirectory::Current::entered);
  std::filesystem::create_directory("sub");
  scratch.write("sub\\voxlist.lst");
  scratch.write("voxlist.lst");
  const std::string here = std::filesystem::current_path().string();
  platform::WindowsPlatform system;
  // Apart from the two names under sub, these can lead to the voxlist.lst that does exist here, so
  // they are refused for their form and not because nothing is found. C:VOXLIST.LST has no slash
  // at all: it means the current directory of drive C.
  const std::string refused[] = {"SUB\\VOXLIST.LST", "sub/voxlist.lst", "C:VOXLIST.LST",
                                 here + "\\VOXLIST.LST", ".\\VOXLIST.LST"};
  for (const std::string& name : refused) {
    SCOPED_TRACE(name);
    std::string output;
    EXPECT_EQ(run_interpreter(system, system.environment(), {"/C", "DEL", name}, output), 1);
    EXPECT_EQ(output, "Access denied\r\n");
  }
  // Both lists must survive, since a refusal that had already deleted its file would print the
  // same words.
  EXPECT_TRUE(std::filesystem::exists("sub\\voxlist.lst"));
  EXPECT_TRUE(std::filesystem::exists("voxlist.lst"));
}

}  // namespace
}  // namespace brenthusk::cmd
