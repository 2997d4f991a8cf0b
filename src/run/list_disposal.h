// Disposing of the list: a command handed to the command interpreter, which the tool waits
// for without looking at its result.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "services/channels.h"

namespace brenthusk {

inline constexpr std::string_view disposal_command = "DEL VOXLIST.lst";

// The disposal command for the list's entry as intake found it: where the directory tells
// letter case apart, "DEL VOXLIST.lst" could name a twin of the list, so the entry is named
// as it is stored. Where the system matches names itself (""), the fixed command.
std::string disposal_command_for(const std::string& list_entry);

// The longest command an interpreter takes.
inline constexpr std::size_t max_command_length = 124;

// The interpreter chosen, or "" and what the help line is to say of why there is none.
struct InterpreterChoice {
  std::string path;
  std::string_view help;
  std::string system_text;  // the system's words for it, where it has some
};

// The interpreter: the first environment entry that begins exactly with "COMSPEC=", else
// "/COMMAND.COM" when it exists, else the stand-in beside the tool's own executable; "" when
// COMSPEC is empty or that directory is unknown, which no program can be started by.
InterpreterChoice find_interpreter(platform::Platform& system);

// The environment entry that tells the interpreter which file the run read as its list, so
// that the stand-in deletes that file or nothing; none when no list is held.
std::vector<std::string> list_environment(const ChannelTable& channels);

// "/C " and the command, split at blanks into the interpreter's arguments; nothing for an
// empty command.
std::vector<std::string> interpreter_arguments(std::string_view command);

// The interpreter find_interpreter chooses, once it is known that it can be started as far
// as its entry tells; else fails as its start would: with 5 (7 when memory ran short).
InterpreterChoice checked_interpreter(platform::Platform& system);

// Hands the command to the interpreter and waits for it. Fails with 5 for a command over 124
// characters, before anything starts; with 7 when too little memory is left to start the
// interpreter, and 5 when it cannot be started otherwise. The interpreter gets the tool's
// environment with the entries of `added` put in.
void run_command(platform::Platform& system, const InterpreterChoice& interpreter,
                 std::string_view command, const std::vector<std::string>& added = {});

}  // namespace brenthusk
