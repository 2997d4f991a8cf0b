#include "cmd/interpreter.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace brenthusk::cmd {
namespace {

// Each case runs in a fresh directory of its own, made current for the case.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "cmd-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~ScratchDirectory() {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(path_);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  static std::set<std::string> entries() {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

struct Case {
  const char* title;
  std::vector<std::string> files;
  std::vector<std::string> directories;
  std::vector<std::string> arguments;
  int status;
  std::string output;
  std::set<std::string> left;
};

TEST(Interpreter, CarriesOutDeleteAndRefusesEverythingElse) {
  const Case cases[] = {
      {"DEL of a file stored in lower case",
       {"voxlist.lst", "keep.dat"},
       {},
       {"/C", "DEL", "VOXLIST.lst"},
       0,
       "",
       {"keep.dat"}},
      {"del and /c in lower case", {"voxlist.lst"}, {}, {"/c", "del", "VOXLIST.lst"}, 0, "", {}},
      {"ERASE", {"voxlist.lst"}, {}, {"/C", "ERASE", "VOXLIST.lst"}, 0, "", {}},
      {"the command line as one argument", {"VOXLIST.LST"}, {}, {"/C DEL VOXLIST.lst"}, 0, "", {}},
      {"the upper-case spelling before other variants",
       {"VOXLIST.LST", "Voxlist.lst"},
       {},
       {"/C", "DEL", "voxlist.lst"},
       0,
       "",
       {"Voxlist.lst"}},
      {"the byte-wise smallest of several variants",
       {"voxLIST.lst", "Voxlist.lst"},
       {},
       {"/C", "DEL", "VOXLIST.lst"},
       0,
       "",
       {"voxLIST.lst"}},
      {"missing file",
       {"other.txt"},
       {},
       {"/C", "DEL", "VOXLIST.lst"},
       1,
       "File not found\r\n",
       {"other.txt"}},
      {"no wildcards",
       {"voxlist.lst"},
       {},
       {"/C", "DEL", "*.LST"},
       1,
       "File not found\r\n",
       {"voxlist.lst"}},
      {"a directory",
       {},
       {"voxlist.lst"},
       {"/C", "DEL", "VOXLIST.lst"},
       1,
       "Access denied\r\n",
       {"voxlist.lst"}},
      {"unknown command",
       {"voxlist.lst"},
       {},
       {"/C", "DIR"},
       1,
       "Bad command or file name\r\n",
       {"voxlist.lst"}},
      {"no /C",
       {"voxlist.lst"},
       {},
       {"DEL", "VOXLIST.lst"},
       1,
       "Bad command or file name\r\n",
       {"voxlist.lst"}},
      {"two names",
       {"a", "b"},
       {},
       {"/C", "DEL", "a", "b"},
       1,
       "Bad command or file name\r\n",
       {"a", "b"}},
      {"no name", {"a"}, {}, {"/C", "DEL"}, 1, "Bad command or file name\r\n", {"a"}},
      {"nothing at all", {}, {}, {}, 1, "Bad command or file name\r\n", {}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.title);
    const ScratchDirectory scratch;
    for (const std::string& name : test.files) std::ofstream(name) << "x";
    for (const std::string& name : test.directories) std::filesystem::create_directory(name);
    std::string output;
    EXPECT_EQ(run_interpreter(test.arguments, output), test.status);
    EXPECT_EQ(output, test.output);
    EXPECT_EQ(ScratchDirectory::entries(), test.left);
  }
}

TEST(Interpreter, DeletesInASubdirectoryByARelativePath) {
  const ScratchDirectory scratch;
  std::filesystem::create_directory("sub");
  std::ofstream("sub/voxlist.lst") << "x";
  std::string output;
  EXPECT_EQ(run_interpreter({"/C", "DEL", "sub/VOXLIST.LST"}, output), 0);
  EXPECT_EQ(output, "");
  EXPECT_FALSE(std::filesystem::exists("sub/voxlist.lst"));
}

}  // namespace
}  // namespace brenthusk::cmd
