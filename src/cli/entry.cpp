#include "cli/entry.h"

#include <optional>

#include "cli/command_line.h"
#include "run/history_lines.h"
#include "run/run_sequence.h"
#include "run/show_tiles.h"
#include "run/standard_output.h"
#include "services/failures.h"
#include "services/help_line.h"
#include "services/run_failure.h"
#include "services/run_settings.h"
#include "undo/undo_preview.h"
#include "undo/undo_run.h"

namespace brenthusk {

namespace {

// The run and the undo change files, and hold the run's settings themselves; every other
// command only reads and shows.
bool changes_files(Command command) {
  return command == Command::run || command == Command::undo;
}

// Text that could not be shown is no success: a script would read nothing.
int shown(platform::Platform& system, const std::string& text) {
  try {
    show_on_standard_output(system, text);
    return 0;
  } catch (const RunFailure& failure) {
    system.write_standard_error(help_line(failure));
    return failure_number(failure.failure);
  }
}

}  // namespace

int run_brenthusk(platform::Platform& system, const std::vector<std::string>& arguments) {
  const CommandLine line = read_command_line(arguments);
  // A reader that goes away ends a command that only reads and shows quietly, as it ends
  // other tools: `brenthusk --preview | head`.
  std::optional<ReadOnlySettings> read_only;
  if (!changes_files(line.command)) read_only.emplace(system);
  switch (line.command) {
    case Command::run:
      return run_assignment(system);
    case Command::preview:
      return preview_assignment(system);
    case Command::undo: {
      const RunSettings settings(system);
      return run_undo(system);
    }
    case Command::history: {
      const HistoryListing listing = list_history(system);
      return listing.status != 0 ? listing.status : shown(system, listing.text);
    }
    case Command::undo_preview: {
      const UndoPreview preview = preview_undo(system);
      if (preview.text.empty()) return preview.status;
      const int shown_status = shown(system, preview.text);
      return shown_status != 0 ? shown_status : preview.status;
    }
    case Command::show: {
      const TileListing listing = list_tiles(system, line.tiles);
      return listing.status != 0 ? listing.status : shown(system, listing.text);
    }
    case Command::help:
      return shown(system, usage_text());
    case Command::version:
      return shown(system, version_text());
    case Command::refused:
      break;
  }
  system.write_standard_error(line.refusal);
  return refused_status;
}

}  // namespace brenthusk
