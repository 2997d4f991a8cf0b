// Runs a program in a directory as a user's shell would, but detached from any terminal (the
// tool clears the display it finds, and the benchmark's own output must survive), and tells
// how long it took and how much memory it needed.
#pragma once

#include <string>
#include <vector>

namespace brenthusk::bench {

struct ChildRun {
  double wall_ms = 0;
  double cpu_ms = 0;     // user and system time of the program and of the children it waited for
  long peak_kib = 0;     // the largest resident size of the program and of any child it waited for
  int exit_status = -1;  // -1 when it did not exit normally
  std::string output;    // standard output and standard error together
};

// `command[0]` is the program's path. Standard input is empty; COMSPEC is left out of the
// environment, so the tool finds the interpreter beside it. `output_file` receives the
// program's output and lies outside `directory`, so the directory holds only the scenario.
ChildRun run_child(const std::string& directory, const std::vector<std::string>& command,
                   const std::string& output_file);

}  // namespace brenthusk::bench
