// Disposing of the list: a command handed to the command interpreter, which the tool waits
// for without looking at its result.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace brenthusk {

inline constexpr std::string_view disposal_command = "DEL VOXLIST.lst";

// The disposal command for the list's entry as intake found it: where the directory tells
// letter case apart, "DEL VOXLIST.lst" could name a twin of the list, so the entry is named
// as it is stored. Where the system matches names itself (""), the fixed command.
std::string disposal_command_for(const std::string& list_entry);

// The longest command an interpreter takes. The run's command names the list, eleven
// characters in any spelling, so it never comes near; the check stays as the refusal the
// disposal defines for any command it is given.
inline constexpr std::size_t max_command_length = 124;

// The interpreter: the first environment entry that begins exactly with "COMSPEC=", else
// "/COMMAND.COM" when it exists, else the stand-in beside the tool's own executable; "" when
// that directory is unknown, which no program can be started by.
std::string find_interpreter(platform::Platform& system);

// "/C " and the command, split at blanks into the interpreter's arguments; nothing for an
// empty command.
std::vector<std::string> interpreter_arguments(std::string_view command);

// The interpreter find_interpreter names, once it is known that it can be started as far as
// its entry tells; else fails as its start would: with 5 (7 when memory ran short).
std::string checked_interpreter(platform::Platform& system);

// Hands the command to the interpreter and waits for it. Fails with 5 for a command over 124
// characters, before anything starts; with 7 when too little memory is left to start the
// interpreter, and 5 when it cannot be started otherwise.
void run_command(platform::Platform& system, const std::string& interpreter,
                 std::string_view command);

}  // namespace brenthusk
