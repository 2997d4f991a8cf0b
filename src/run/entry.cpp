/*
 * Turns the argument list into one command and carries it out on the given platform; the number
 * returned is the called function's own, or 0 once the help or version text is written.
 */
#include "run/entry.h"

#include "run/command_line.h"
#include "run/run_sequence.h"
#include "run/undo_run.h"

namespace brenthusk {

int run_brenthusk(platform::Platform& system, const std::vector<std::string>& arguments) {
  const CommandLine line = read_command_line(arguments);
  switch (line.command) {
    case Command::run:
      return run_assignment(system);
    case Command::preview:
      return preview_assignment(system);
    case Command::undo:
      return run_undo(system);
    case Command::help:
      system.write_standard_output(usage_text());
      return 0;
    case Command::version:
      system.write_standard_output(version_text());
      return 0;
    case Command::refused:
      // Leaves the switch for the refusal text and status below.
      break;
  }
  system.write_standard_error(line.refusal);
  return refused_status;
}

}  // namespace brenthusk
