#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "cmd/interpreter.h"
#include "cmd/interpreter_cases.h"
#include "support/windows_scratch_directory.h"

namespace brenthusk::cmd {
namespace {

using testing::WindowsScratchDirectory;

// The system finds the file without regard to case; the interpreter's own words are the
// same as elsewhere.
TEST(WindowsInterpreter, CarriesOutDeleteAndRefusesEverythingElse) {
  std::vector<InterpreterCase> cases = cases_on_every_system();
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
    const WindowsScratchDirectory scratch;
    for (const std::string& name : test.files) WindowsScratchDirectory::make_file(name);
    for (const std::string& name : test.directories) std::filesystem::create_directory(name);
    for (const std::string& name : test.read_only) {
      ::SetFileAttributesA(name.c_str(), FILE_ATTRIBUTE_READONLY);
    }
    std::string output;
    EXPECT_EQ(run_interpreter(test.arguments, output), test.status);
    EXPECT_EQ(output, test.output);
    EXPECT_EQ(WindowsScratchDirectory::entries(), test.left);
  }
}

TEST(WindowsInterpreter, DeletesInASubdirectoryByABackslashPath) {
  const WindowsScratchDirectory scratch;
  std::filesystem::create_directory("sub");
  WindowsScratchDirectory::make_file("sub\\voxlist.lst");
  std::string output;
  EXPECT_EQ(run_interpreter({"/C", "DEL", "SUB\\VOXLIST.LST"}, output), 0);
  EXPECT_EQ(output, "");
  EXPECT_FALSE(std::filesystem::exists("sub\\voxlist.lst"));
}

}  // namespace
}  // namespace brenthusk::cmd
