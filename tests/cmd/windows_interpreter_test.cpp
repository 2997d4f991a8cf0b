#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "cmd/interpreter.h"
#include "support/windows_scratch_directory.h"

namespace brenthusk::cmd {
namespace {

using testing::WindowsScratchDirectory;

struct Case {
  const char* title;
  std::vector<std::string> files;
  std::vector<std::string> directories;
  std::vector<std::string> read_only;
  std::vector<std::string> arguments;
  int status;
  std::string output;
  std::set<std::string> left;
};

// The system finds the file without regard to case; the interpreter's own words are the
// same as elsewhere.
TEST(WindowsInterpreter, CarriesOutDeleteAndRefusesEverythingElse) {
  const Case cases[] = {
      {"DEL of a file stored in lower case",
       {"voxlist.lst", "keep.dat"},
       {},
       {},
       {"/C", "DEL", "VOXLIST.lst"},
       0,
       "",
       {"keep.dat"}},
      {"erase in lower case", {"VOXLIST.LST"}, {}, {}, {"/c", "erase", "voxlist.lst"}, 0, "", {}},
      {"missing file",
       {"other.txt"},
       {},
       {},
       {"/C", "DEL", "VOXLIST.lst"},
       1,
       "File not found\r\n",
       {"other.txt"}},
      {"no wildcards",
       {"voxlist.lst"},
       {},
       {},
       {"/C", "DEL", "*.LST"},
       1,
       "File not found\r\n",
       {"voxlist.lst"}},
      {"a directory",
       {},
       {"voxlist.lst"},
       {},
       {"/C", "DEL", "VOXLIST.lst"},
       1,
       "Access denied\r\n",
       {"voxlist.lst"}},
      {"a read-only file",
       {"voxlist.lst"},
       {},
       {"voxlist.lst"},
       {"/C", "DEL", "VOXLIST.lst"},
       1,
       "Access denied\r\n",
       {"voxlist.lst"}},
      {"unknown command",
       {"voxlist.lst"},
       {},
       {},
       {"/C", "DIR"},
       1,
       "Bad command or file name\r\n",
       {"voxlist.lst"}},
  };
  for (const Case& test : cases) {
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
