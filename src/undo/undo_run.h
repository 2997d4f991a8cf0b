// `brenthusk --undo`: the newest run in the undo journal taken back, exactly, as a transaction
// of its own. Every byte the run wrote is put back, every file cut back to its old length with
// its mode and time, the files it created removed, the old report put back (or the new one
// removed) and the list put back under its name; then its record goes, and the journal with it
// when it was the last. Repeated, it walks back run by run.
#pragma once

#include "platform/platform.h"

namespace brenthusk {

// Undoes the newest run of the current directory and gives the exit status:
// - 0 when it is undone, or when an undo that was stopped is finished (nothing more is taken
//   back then); on a terminal, one line on standard error says what was put back;
// - 1 with one line on standard error, changing nothing, when the run cannot be undone
//   exactly (an entry it would write holds what neither the run nor the directory before it
//   left, or is no plain file), or the journal is damaged or newer than this tool;
// - 3 with one line on standard error when nothing is undone: no journal, no run left in it,
//   or only the beginning of a record or of the header that changed nothing, which is removed;
// - the failure's number, with its help line, when the system refuses an operation. The
//   journal then records what the undo was doing, and --undo again finishes it.
// Nothing is written to standard output; the screen is not cleared, and no key awaited.
//
// With `look` (--undo --preview), no lock is taken and the look stops before the first change:
// what it would do goes to `look`, and a refusal is told and ended as above.
struct UndoLook;
int run_undo(platform::Platform& system, UndoLook* look = nullptr);

}  // namespace brenthusk
