// The undo's look at the directory before it changes anything: whether every file still
// holds what the run can have left, and what putting it back takes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "journal/journal_records.h"
#include "platform/platform.h"

namespace brenthusk {

// One file the run wrote, as the check found it, and what its undo must do.
struct FileRestore {
  const JournalFile* file = nullptr;
  std::string found;  // as the directory stores it; the journal's spelling where it does not say
  bool present = false;
  std::vector<const JournalPatch*> put_back;  // patches whose old bytes are not all there
  bool cut = false;                           // longer than it was before the run
};

struct UndoPlan {
  std::vector<FileRestore> files;  // in the entry's order
  std::string report_found;
  bool report_present = false;
  bool report_put_back = false;  // the old report is to be written again
  bool report_remove = false;    // the run made the report: it goes
  std::string list_found;
  bool list_present = false;
  // Missing, only its beginning there, or the list an undo of a later run put back. It goes
  // back under the entry's spelling, another spelling in its place removed first.
  bool list_put_back = false;
};

// Reads every file the entry names, changing nothing, and fills the plan. The run can have
// stopped anywhere: a file passes when at each written place it holds its old bytes, the new
// ones, or those of a write that a later one replaced (a place at or past the old length may
// also still hold a zero byte, or lie past the end), when every byte past its old length that
// the run did not write is zero, and when its length lies between the old and the new one. A list
// in the list's place must be the list the run applied, or its beginning, or the very list that
// `put_back_later` records (same name, length and CRC-32): an undo of a later run put it there.
// Gives why the run cannot be undone, naming the first file and offset that differ, or none.
// Files that cannot be opened to be put back end it through fail_run.
std::optional<std::string> check_undo(platform::Platform& system, const JournalEntry& entry,
                                      const ListRecord* put_back_later, UndoPlan& plan);

// What the plan's steps would meet, raised before the first of them with the failure that
// step would raise, so that an undo refused half-way is one the system refused unforeseen: a
// directory that takes no new entries, where an entry is to be removed, created or renamed
// (the journal too, when `removed_journal` names it; "" when it stays), and a report or list
// to be written anew that a run would not write (a link, no ordinary file, one that may not
// be written or has other names too). Ends the undo through fail_run.
void check_changes(platform::Platform& system, const JournalEntry& entry, const UndoPlan& plan,
                   const std::string& removed_journal);

}  // namespace brenthusk
