// The undo's look at the directory before it changes anything: whether every entry it will
// write still holds what the run left there or what was there before, and what putting it
// back takes. Every file is opened once, exactly under the entry the journal names, after a
// look at the entry that opens nothing; the handle is kept for the writes and the final
// confirmation, so that no file saved meanwhile under the name is ever written.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "journal/journal_file.h"
#include "journal/journal_records.h"
#include "platform/platform.h"
#include "services/file_steps.h"

namespace brenthusk {

// The run's list where the journal keeps it, read from there a block at a time, never whole.
struct SavedList {
  const OpenJournal* journal = nullptr;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

// A file the undo checked and will write: its handle, and its state as checked.
struct HeldFile {
  std::unique_ptr<OpenedFile> opened;
  platform::FileState state;
};

// One file the run wrote, as the check found it, and what its undo must do.
struct FileRestore {
  const JournalFile* file = nullptr;
  bool present = false;
  HeldFile held;                              // when present
  std::vector<const JournalPatch*> put_back;  // patches whose old bytes are not all there
  bool cut = false;                           // longer than it was before the run
};

// A list under one of the list's spellings that the undo takes away: the file it is sure of.
struct ListClaim {
  std::string entry;
  platform::FileState state;
};

struct UndoPlan {
  std::vector<FileRestore> files;  // in the record's order
  bool report_present = false;
  HeldFile report;
  bool report_put_back = false;  // the old report is to be written again
  bool report_remove = false;    // the run made the report: it goes
  // The list goes back under the run's own spelling, through the work file; a list that an
  // undo of a later run put back is claimed away first.
  bool list_put_back = false;
  std::optional<ListClaim> list_claimed;
  // Or the run's own spelling holds the saved list already, as the look found it: it is
  // recorded as the list put back, and must then still be that file.
  std::optional<ListClaim> list_standing;
  // A claim file that a stopped hand-over of the list left, holding the saved list: it goes.
  std::optional<ListClaim> claim_file;
  // The undo's own work file, left by a stopped undo: it goes first.
  std::optional<ListClaim> work_file;
  // A file the run made (or its report) that a stopped undo's removal left under its claim
  // name, holding what the run left there: it goes too.
  std::vector<ListClaim> stopped_claims;
};

// The work file the list is written to before it is linked into its place.
inline constexpr std::string_view list_work_name = "!UNDO.LST";

// Why the run cannot be undone, naming the entry in the way: the undo's refusal.
struct UndoRefusal {
  std::string why;
};

// What the look found: the plan of the undo, or why there is none.
using UndoCheck = std::variant<UndoPlan, UndoRefusal>;

// Looks at every entry the run's record names, changing nothing, and makes the plan. The run can
// have stopped anywhere: a file passes when at each written place it holds its old bytes, the
// new ones, or those of a write that a later one replaced (a place at or past the old length
// may also still hold a zero byte, or lie past the end), when every byte past its old length
// that the run did not write is zero, and when its length lies between the old and the new
// one. The report must be the old one or the beginning of the one the run wrote. No list may
// stand under any spelling of the list's name but the saved list itself, the list that
// `put_back_later` records (an undo of a later run put it there), the list that `finishing`
// puts back (an undo of this run was stopped), or another spelling that stood there during the
// run, unchanged since. When `stopped` (an undo of this run was stopped), a file the run made
// that is missing may lie under the claim name its removal gave it. A refusal of the system
// ends it through fail_run.
UndoCheck check_undo(platform::Platform& system, const RunRecord& run, const SavedList& list,
                     const ListRecord* put_back_later, const ListRecord* finishing, bool stopped);

// What the plan's steps would meet, raised before the first of them with the failure that
// step would raise: a directory that takes no new entries, where an entry is to be removed or
// created (the journal too, when `journal_goes`), and a report to be written again that has
// other names. Ends the undo through fail_run.
void check_changes(platform::Platform& system, const RunRecord& run, const UndoPlan& plan,
                   bool journal_goes, const std::string& journal_entry);

}  // namespace brenthusk
