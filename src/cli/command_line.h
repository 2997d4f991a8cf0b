// The command line: no argument applies the list; a few arguments do their own work and
// never apply it, so that a newcomer's first `brenthusk --help` in a game directory is safe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "run/tile_arguments.h"

namespace brenthusk {

enum class Command : std::uint8_t {
  run,
  preview,
  undo,
  undo_preview,
  history,
  show,
  help,
  version,
  refused,
};

struct CommandLine {
  Command command = Command::run;
  std::string refusal;                // for refused: the line for standard error, with its line end
  std::vector<TileRange> tiles = {};  // for show: the tiles asked for, none for every tile in use
};

// `arguments` are the program's arguments behind its own name.
CommandLine read_command_line(const std::vector<std::string>& arguments);

// The text of --help and of --version, each ending with a line end.
std::string usage_text();
std::string version_text();

// The exit status of a command line that was refused.
inline constexpr int refused_status = 2;

}  // namespace brenthusk
