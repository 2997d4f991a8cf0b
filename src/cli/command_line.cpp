/*
 * Turns the program's arguments into one command with its tiles or its refusal text, and builds
 * the help and version texts. Nothing is printed or run here; the caller acts on the result. An
 * argument is looked up whole in a fixed table of spellings, while --show and the pair of --undo
 * with --preview are handled ahead of the general rule of one argument at most.
 */
#include "cli/command_line.h"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>
#include <utility>

#include "services/shown_text.h"

#ifndef BRENTHUSK_VERSION
#error "BRENTHUSK_VERSION must name the version, as the build gives it"
#endif

namespace brenthusk {

namespace {

struct Spelling {
  std::string_view argument;
  Command command;
};

// Has no entry for --show, which read_command_line takes before any lookup. The array's size is
// deduced, so the entry that only Windows has needs no count kept in step.
constexpr std::array spellings{
    Spelling{"--preview", Command::preview}, Spelling{"-n", Command::preview},
    Spelling{"--dry-run", Command::preview}, Spelling{"--undo", Command::undo},
    Spelling{"--history", Command::history}, Spelling{"--help", Command::help},
    Spelling{"-h", Command::help},
#ifdef _WIN32
    Spelling{"/?", Command::help},
#endif
    Spelling{"--version", Command::version},
};

// The command an argument alone gives; refused for one not known.
Command command_of(std::string_view argument) {
  // Matches the whole argument, case included: "--Help" or "--undo=1" finds nothing.
  const auto known = std::find_if(spellings.begin(), spellings.end(), [&](const Spelling& known) {
    return known.argument == argument;
  });
  return known != spellings.end() ? known->command : Command::refused;
}

// Ends each refusal built below, and brings the line end that the caller relies on.
constexpr std::string_view pointer = "; brenthusk --help lists the arguments\n";
// A refusal names a few of the arguments given, each cut short, so that it stays one line.
constexpr std::size_t arguments_shown = 3;

}  // namespace

// The order of the checks matters: "--show 300 301" has three arguments and would be refused by
// the count if --show were not taken first.
CommandLine read_command_line(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return {Command::run, ""};
  // The one argument that takes more behind it.
  if (arguments[0] == "--show") {
    // With --show alone the span is empty, which is valid, as subspan may start at the end.
    TileArguments tiles = read_tile_arguments(std::span(arguments).subspan(1));
    if (!tiles.refusal.empty()) {
      return {Command::refused, "brenthusk: " + tiles.refusal + std::string(pointer)};
    }
    return {Command::show, "", std::move(tiles.ranges)};
  }
  // The one pair: the undo's preview, in either order.
  if (arguments.size() == 2) {
    const Command first = command_of(arguments[0]);
    const Command second = command_of(arguments[1]);
    // Compares commands, not spellings, so "-n --undo" counts too. "--undo --undo" falls through
    // to the refusal below.
    if ((first == Command::undo && second == Command::preview) ||
        (first == Command::preview && second == Command::undo)) {
      return {Command::undo_preview, ""};
    }
  }
  if (arguments.size() > 1) {
    // --show, first, takes tiles behind it, and --undo a --preview beside it; nothing else
    // takes more: "5 --show" is refused.
    std::string line =
        "brenthusk: takes one argument at most, --show with tiles behind it, or --undo with "
        "--preview, but was given " +
        std::to_string(arguments.size()) + ":";
    // Four arguments give the count 4, the first three and then " ..."; exactly three are shown
    // without the dots.
    for (std::size_t index = 0; index < arguments.size() && index < arguments_shown; ++index) {
      line += ' ' + shown_item_text(arguments[index]);
    }
    if (arguments.size() > arguments_shown) line += " ...";
    return {Command::refused, line + std::string(pointer)};
  }
  // Exactly one argument is left here, so index 0 is valid.
  const Command command = command_of(arguments[0]);
  if (command != Command::refused) return {command, ""};
  return {Command::refused,
          "brenthusk: unknown argument " + shown_item_text(arguments[0]) + std::string(pointer)};
}

std::string usage_text() {
#ifdef _WIN32
  constexpr std::string_view help_spellings = "--help, -h, /?";
#else
  constexpr std::string_view help_spellings = "--help, -h";
#endif
  // The spellings are padded to 27 columns to line up with the rows above: 10 characters get 17
  // spaces, 14 get 13. Spellings longer than 27 would wrap the unsigned subtraction round to a
  // huge count.
  return "Usage: brenthusk [--preview | --undo [--preview] | --history | --show [TILE...] |\n"
         "                  --help | --version]\n"
         "\n"
         "Applies the assignment list VOXLIST.LST of the current directory to the game's\n"
         "files there: patches SURFACE.DAT, VOXEL.DAT and the art files TILESnnn.ART, writes\n"
         "the report " +
         shown_name("!SUMMARY.TXT") +
         ", then deletes the list. Nothing is written when the\n"
         "list or a file is refused before the first write.\n"
         "\n"
         "  (no argument)              apply the list\n"
         "  --preview, -n, --dry-run   show every byte the run would write; write nothing\n"
         "  --undo                     take the last run back, exactly as it was before\n"
         "  --undo --preview           show what --undo would do; write nothing\n"
         "  --history                  list the runs --undo can take back, newest first\n"
         "  --show [TILE...]           show what each tile holds (300 or 256-511); with no\n"
         "                             tile, every tile with a voxel; write nothing\n"
         "  " +
         std::string(help_spellings) + std::string(27 - help_spellings.size(), ' ') +
         "show this text\n"
         "  --version                  show the version\n"
         "\n"
         "The manual: man brenthusk\n";
}

std::string version_text() {
  // The literals are joined at compile time, so BRENTHUSK_VERSION must expand to a quoted string,
  // not a bare number.
  return "brenthusk " BRENTHUSK_VERSION "\n";
}

}  // namespace brenthusk
