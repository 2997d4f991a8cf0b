#include "cmd/interpreter.h"

#include "cmd/interpreter_cases.h"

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

// A file system that tells case apart can hold several spellings of one name.
std::vector<InterpreterCase> cases_on_posix() {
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
