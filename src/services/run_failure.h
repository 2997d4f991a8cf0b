// How a run fails: a numbered failure, raised by fail_run and thrown to the command that was
// running, which reports it and ends with its number. What was written before it stays
// written. A few callers catch it on the way to add what they know (see RunFailure), and a
// summary row's failure is held in the plan until the checks reach its record. The parts of
// the run mark it with their step and record as it passes (services/failure_place.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "services/failures.h"

namespace brenthusk {

// Where in the run sequence a failure arose: the run step of the failing call, and the
// record being read or handled (0 when none).
struct RunLocation {
  std::uint16_t step = 0;
  std::uint16_t record = 0;
};

// A failure's place as far as it is known yet: each half is filled in by the innermost part of
// the run that knows it, and one that nobody knew reads as 0.
struct FailurePlace {
  std::optional<std::uint16_t> step;
  std::optional<std::uint16_t> record;

  RunLocation location() const { return {step.value_or(0), record.value_or(0)}; }
};

// What the help line after the report names: the part of the run that failed and what is
// known about it there, one type for each scene. Whoever raises the failure fills in what it
// knows; a failure of no scene in particular is told by its message and help alone.
enum class FileStep : std::uint8_t {
  opening,
  listing,  // the directory, read to find a name's other spellings
  locking,
  reading,
  writing,
  cutting,
  closing,
  flushing,
  disposing,
  renaming,
};

// A file, or the current directory: what was being done to it, and for a write the byte
// offset it was at.
struct FileScene {
  std::string name;         // as found in the directory
  std::string system_text;  // the system's own words for the refusal, "" when it gave none
  // What to do, where the cause calls for other help than the failure's own ("" for that).
  std::string_view help;
  FileStep step = FileStep::opening;
  std::uint64_t offset = 0;
  bool only_read = false;  // opened to be read alone, as the list is
  std::string near_miss;   // a missing file: an entry beside it of nearly its name, or "".
  // Said ahead of all the rest, with ": " behind it, where what the file is kept for tells
  // more than the step that failed ("" for nothing).
  std::string_view lead;
  // What the file itself was found to be, where no step on it was refused: said as
  // "<name> <finding>: <help>" in place of the step and the system's words ("" for those).
  std::string finding;
};

// The command interpreter that was to delete the list.
struct InterpreterScene {
  std::string path;         // "" when none was found
  std::string system_text;  // the system's own words for why it cannot start
  std::string_view help;    // other help than the failure's own, or ""
};

// What the list so far shows of how it was written, for advice that fits the cause. The list
// reader notes it as it reads; a failing item's scene carries it as it was.
struct ListShows {
  bool line_feeds_alone = false;          // a line of a list with CRs ended with an LF alone
  bool nul_bytes = false;                 // the list holds NUL bytes, as UTF-16 does
  bool doubled_returns = false;           // a line of the list ended with CR CR LF
  std::uint64_t unclosed_quote_line = 0;  // a double quote there runs to the list's end
  std::uint64_t end_mark_line = 0;        // a Ctrl-Z there ended the list
};

// A list item: where it stands, its text, what the list shows, and what its record shows.
struct ListItemScene {
  std::string list;  // the list as found in the directory
  // Line (1-based, as an editor counts), record and item (1 to 5; 0 for the record as a
  // whole), and the item's text.
  std::uint64_t line = 0;
  std::uint16_t record = 0;
  std::uint8_t item = 0;
  std::string item_text;
  ListShows shows;
  bool text_behind_end_mark = false;  // text stands behind the Ctrl-Z, from `line` on
  char separator = 0;                 // a tab or ';' in the record, where commas belong
  std::uint64_t comment_line = 0;     // a comment, which a list cannot hold, begins there
  char comment_mark = 0;              // with this ';' or '#'
  // Items 1 to name_items, all on one line, are one model name that a comma split.
  std::uint8_t name_items = 0;
  std::string name_first_part;
  std::string name_last_part;
  bool record_blank = false;           // every item of the record so far was empty
  std::uint64_t empty_first_line = 0;  // the line of the record's empty first item, if any
  // Where the record's first item stands, when a line end outside quotes lies behind it.
  std::uint64_t record_line = 0;
  bool record_behind_record = false;  // it began on the line of the record before
};

// No scene (std::monostate), or one of the three.
using FailureContext = std::variant<std::monostate, ListItemScene, FileScene, InterpreterScene>;

// Thrown by fail_run. The run's sequence catches it and runs the failure ending at its place;
// the undo and the commands that only show catch it to tell it and give its number. Closing
// every channel also catches it per channel, so that one failing close does not keep the others
// open; intake, the journal's append and the tile listing's reads catch it to add what they
// know before passing it on.
struct RunFailure {
  Failure failure = Failure::illegal_function_call;
  FailureContext context;
  // Initialized here, so that a failure made of its number and scene alone may leave it out.
  FailurePlace place = {};
};

[[noreturn]] void fail_run(Failure failure);
[[noreturn]] void fail_run(Failure failure, FailureContext context);

}  // namespace brenthusk
