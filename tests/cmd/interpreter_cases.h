// What the stand-in interpreter does with a command line, the same on every system: the
// cases that each system's test runs in a fresh current directory of its own.
#pragma once

#include <filesystem>
#include <fstream>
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

// The stand-in started by the tool, which names the file it read in the environment: the
// state of `list` is taken, then another program does `meanwhile`, then the command runs.
struct ListStateCase {
  const char* title;
  std::vector<std::string> files;  // made before, each holding "list"
  std::string list;
  void (*meanwhile)();
  std::vector<std::string> arguments;
  int status;
  std::string output;
  std::set<std::string> left;
  const char* state_text = nullptr;  // given instead of the list's state, when set
};

inline void write_file(const char* name, const char* bytes) {
  std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::vector<ListStateCase> list_state_cases() {
  const std::vector<std::string> del = {"/C", "DEL", "VOXLIST.LST"};
  const std::string changed = "File changed since it was read, not deleted\r\n";
  return {
      {"the file read, unchanged, is deleted",
       {"VOXLIST.LST", "keep.dat"},
       "VOXLIST.LST",
       [] {},
       del,
       0,
       "",
       {"keep.dat"}},
      {"written anew in place to the same length",
       {"VOXLIST.LST"},
       "VOXLIST.LST",
       [] { write_file("VOXLIST.LST", "LIST"); },
       del,
       1,
       changed,
       {"VOXLIST.LST"}},
      {"another file saved in its place by a rename",
       {"VOXLIST.LST"},
       "VOXLIST.LST",
       [] {
         write_file("new.tmp", "list");
         std::filesystem::rename("new.tmp", "VOXLIST.LST");
       },
       del,
       1,
       changed,
       {"VOXLIST.LST"}},
      {"gone before the command",
       {"VOXLIST.LST"},
       "VOXLIST.LST",
       [] { std::filesystem::remove("VOXLIST.LST"); },
       del,
       1,
       "File not found\r\n",
       {}},
      {"a state that no run wrote",
       {"VOXLIST.LST"},
       "VOXLIST.LST",
       [] {},
       del,
       1,
       "Access denied\r\n",
       {"VOXLIST.LST"},
       "1:2:x"},
  };
}

}  // namespace brenthusk::cmd
