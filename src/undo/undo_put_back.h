// The undo's changes, once its look found nothing in the way: the intent recorded, the files
// put back through the handles the look kept, every name confirmed, the end recorded, and the
// journal brought up to date. Each step can be taken twice, so that an undo stopped anywhere
// is finished by the next from what the journal records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "journal/journal_file.h"
#include "journal/journal_records.h"
#include "platform/platform.h"
#include "undo/undo_check.h"

namespace brenthusk {

// How far the undo got, for what a failure half-way says of it.
enum class Stage : std::uint8_t {
  looking,       // nothing changed yet
  putting_back,  // the intent is recorded; files are being put back
  committing,    // everything is put back and its end recorded; the journal is brought up to date
  discarding,    // what a stopped run or a stopped journal left, holding no change, is cut off
};

// What the undo has changed so far, for its line at the end and for a failure half-way.
struct Restored {
  Stage stage = Stage::looking;
  std::vector<std::string> put_back;
  std::vector<std::string> removed;
};

// Appends the intent at `at` (what lies behind it, the beginning of a record a stopped undo
// left, cut off) and brings it to the disk before the first change.
void append_intent(OpenJournal& journal, std::uint64_t at, const UndoIntent& intent,
                   Restored& restored);

// Puts back what the plan found changed, through its handles: old bytes, old lengths, modes
// and times; created files and the report the run made removed, only when still the files
// looked at; the list written to the work file, flushed, and linked into its place without
// replacing anything. Then every name must still be the file written (`list` gets the list's
// state as it then stands). Ends through fail_run when the system refuses, or a name has come
// to hold another file meanwhile, which is kept.
void put_back_and_confirm(platform::Platform& system, const RunRecord& run, const SavedList& saved,
                          UndoPlan& plan, ListRecord& list, Restored& restored);

// Appends the end behind the intent and brings it to the disk.
void append_done(OpenJournal& journal, const UndoDone& done, Restored& restored);

// The records the undo ends go: the journal with them when no run is left below, else the
// record of the list it put back takes their place and the journal is cut right behind it.
void commit_undo(OpenJournal& journal, const UndoIntent& intent, const UndoDone& done,
                 Restored& restored);

// Cuts the journal off at `start`, or removes it when `journal_goes`, on the disk.
void discard_from(OpenJournal& journal, std::uint64_t start, bool journal_goes);

}  // namespace brenthusk
