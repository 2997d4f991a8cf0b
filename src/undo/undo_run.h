// `brenthusk --undo`: the newest run in the undo journal taken back, exactly. Every byte the
// run wrote is put back, every file cut back to its old length, the files it created removed,
// the old report put back (or the new one removed) and the list put back under its name;
// then the entry goes, and the journal with it when it was the last. Repeated, it walks back
// run by run.
#pragma once

#include "platform/platform.h"

namespace brenthusk {

// Undoes the newest run of the current directory and gives the exit status:
// - 0 when it is undone, or when the newest entry is the beginning of one that a stopped run
//   left (nothing was patched behind it), which is then removed; on a terminal, one line on
//   standard error says what was put back;
// - 1 with one line on standard error, changing nothing, when there is nothing to undo, or
//   the run cannot be undone exactly: a file no longer holds at a written place either its
//   bytes from before the run or those the run left (or has a length no stopped run leaves),
//   another list stands in the list's place, or the journal is damaged or newer than this tool;
// - the failure's number, with its help line, when the system refuses an operation. The entry
//   stays in the journal then, so that --undo again finishes what was begun.
// Nothing is written to standard output; the screen is not cleared, and no key awaited.
//
// With `look` (--undo --preview), no lock is taken and the look stops before the first change:
// what it would do goes to `look`, and a refusal is told and ended as above.
struct UndoLook;
int run_undo(platform::Platform& system, UndoLook* look = nullptr);

}  // namespace brenthusk
