// The stand-in command interpreter: "/C" followed by a command line, of which it knows DEL
// and ERASE of one file in the current directory. It starts no shell and expands nothing.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace brenthusk::cmd {

// Carries out the command in `arguments` (the program's arguments after its own name) on the
// files of the current directory, and gives the exit status: 0 when the command did its work,
// 1 otherwise. `environment` is the interpreter's own, "NAME=value" entries, where the tool
// names the list it read. What it has to say goes into `output`, each message followed by
// CR LF.
int run_interpreter(platform::FileSystem& files, const std::vector<std::string>& environment,
                    const std::vector<std::string>& arguments, std::string& output);

}  // namespace brenthusk::cmd
