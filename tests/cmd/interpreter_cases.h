// What the stand-in interpreter does with a command line, the same on every system: the
// cases that each system's test runs in a fresh current directory of its own.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace brenthusk::cmd {

struct InterpreterCase {
  const char* title;
  std::vector<std::string> files;        // made before the command, each holding "x"
  std::vector<std::string> directories;  // made before the command
  std::vector<std::string> read_only;    // files made read-only, where the system can
  std::vector<std::string> arguments;
  int status;
  std::string output;
  std::set<std::string> left;  // the entries afterwards
};

inline std::vector<InterpreterCase> cases_on_every_system() {
  const std::vector<std::string> del = {"/C", "DEL", "VOXLIST.lst"};
  const std::string bad_command = "Bad command or file name\r\n";
  return {
      {"DEL of a file stored in lower case",
       {"voxlist.lst", "keep.dat"},
       {},
       {},
       del,
       0,
       "",
       {"keep.dat"}},
      {"del and /c in lower case",
       {"voxlist.lst"},
       {},
       {},
       {"/c", "del", "VOXLIST.lst"},
       0,
       "",
       {}},
      {"erase in lower case", {"VOXLIST.LST"}, {}, {}, {"/c", "erase", "voxlist.lst"}, 0, "", {}},
      {"the command line as one argument",
       {"VOXLIST.LST"},
       {},
       {},
       {"/C DEL VOXLIST.lst"},
       0,
       "",
       {}},
      {"missing file", {"other.txt"}, {}, {}, del, 1, "File not found\r\n", {"other.txt"}},
      {"no wildcards",
       {"voxlist.lst"},
       {},
       {},
       {"/C", "DEL", "*.LST"},
       1,
       "File not found\r\n",
       {"voxlist.lst"}},
      {"a directory", {}, {"voxlist.lst"}, {}, del, 1, "Access denied\r\n", {"voxlist.lst"}},
      {"a name with a directory part",
       {"voxlist.lst"},
       {},
       {},
       {"/C", "DEL", "./voxlist.lst"},
       1,
       "Access denied\r\n",
       {"voxlist.lst"}},
      {"unknown command", {"voxlist.lst"}, {}, {}, {"/C", "DIR"}, 1, bad_command, {"voxlist.lst"}},
      {"no /C", {"voxlist.lst"}, {}, {}, {"DEL", "VOXLIST.lst"}, 1, bad_command, {"voxlist.lst"}},
      {"two names", {"a", "b"}, {}, {}, {"/C", "DEL", "a", "b"}, 1, bad_command, {"a", "b"}},
      {"no name", {"a"}, {}, {}, {"/C", "DEL"}, 1, bad_command, {"a"}},
      {"nothing at all", {}, {}, {}, {}, 1, bad_command, {}},
  };
}

}  // namespace brenthusk::cmd
