#include "undo/undo_run.h"

#include <new>
#include <optional>
#include <string>
#include <vector>

#include "journal/journal_file.h"
#include "journal/journal_framing.h"
#include "run/help_line.h"
#include "run/run_settings.h"
#include "services/channel_errors.h"
#include "services/channels.h"
#include "services/checksum.h"
#include "services/file_steps.h"
#include "undo/undo_check.h"

namespace brenthusk {

namespace {

using journal_format::EntryKind;
using journal_format::EntryReading;
using journal_format::FileHeader;
using platform::FileAccess;
using platform::IoError;
using platform::Platform;

constexpr std::string_view prefix = "brenthusk: ";
constexpr std::string_view nothing_changed = "; nothing was changed\n";

// The names shown on a line where several are listed; the rest are counted.
constexpr std::size_t names_shown = 6;

struct Outcome {
  int status = 0;
  std::string line;            // for standard error; "" for none
  bool terminal_only = false;  // a line that only a person at a terminal is told
};

Outcome refused(const std::string& why) {
  return Outcome{
      1, std::string(prefix) + "cannot undo the last run: " + why + std::string(nothing_changed)};
}

Outcome told(const std::string& what) {
  return Outcome{0, std::string(prefix) + what + "\n", true};
}

// How far the undo got, for what a failure half-way says of it.
enum class Stage : std::uint8_t {
  looking,       // nothing changed yet
  putting_back,  // the files are being put back, and the entry is still in the journal
  undone,        // the entry is off the journal, which is brought to the disk
};

// What the undo has changed so far, for its line at the end and for a failure half-way.
struct Restored {
  Stage stage = Stage::looking;
  std::vector<std::string> put_back;  // each is flushed before the entry goes
  std::vector<std::string> removed;
  bool entries_changed = false;  // an entry made or removed: the directory is flushed too
};

void create_entry(Platform& system, const std::string& name, Restored& restored) {
  create_or_fail(system, name, ChannelMode::writing_anew);
  restored.entries_changed = true;
}

// Gone already is no failure: an undo that stopped half-way removed it.
void remove_entry(Platform& system, const std::string& name, Restored& restored) {
  remove_or_fail(system, name);
  restored.entries_changed = true;
  restored.removed.push_back(name);
}

// A whole file written anew with `bytes`, created under `name` when it is missing.
void write_anew(Platform& system, const std::string& name, bool present, const std::string& bytes,
                Restored& restored) {
  if (!present) create_entry(system, name, restored);
  OpenedFile file(system, name, FileAccess::write_only, ChannelMode::positioned_update);
  resize_or_fail(system, file.handle(), name, 0);
  if (!bytes.empty()) write_or_fail(system, file.handle(), name, 0, bytes);
  file.close();
  restored.put_back.push_back(name);
}

void put_back_files(Platform& system, const UndoPlan& plan, Restored& restored) {
  for (const FileRestore& restore : plan.files) {
    const JournalFile& file = *restore.file;
    if (!file.existed) {
      if (restore.present) remove_entry(system, restore.found, restored);
      continue;
    }
    if (restore.put_back.empty() && !restore.cut) continue;
    OpenedFile changed(system, restore.found, FileAccess::read_write,
                       ChannelMode::positioned_update);
    for (const JournalPatch* patch : restore.put_back) {
      write_or_fail(system, changed.handle(), restore.found, patch->offset, patch->old_bytes);
    }
    if (restore.cut) resize_or_fail(system, changed.handle(), restore.found, file.old_length);
    changed.close();
    restored.put_back.push_back(restore.found);
  }
}

void put_back_report_and_list(Platform& system, const JournalEntry& entry, const UndoPlan& plan,
                              Restored& restored) {
  if (plan.report_remove) remove_entry(system, plan.report_found, restored);
  if (plan.report_put_back) {
    write_anew(system, plan.report_found, plan.report_present, entry.old_report, restored);
  }
  if (!plan.list_put_back) return;
  // The list goes back under the name it had, not under another spelling in its place. That
  // one is renamed to it, in one step, rather than removed and written again: nothing is
  // ever without a name meanwhile.
  if (plan.list_present && plan.list_found != entry.list_entry) {
    const platform::Refusal moved = system.rename_file(plan.list_found, entry.list_entry);
    if (moved != IoError::none) {
      fail_on_file(system, write_failure(moved), plan.list_found, FileStep::renaming, moved);
    }
    restored.entries_changed = true;
  }
  write_anew(system, entry.list_entry, plan.list_present, entry.list_bytes, restored);
}

void flush_restored(Platform& system, const Restored& restored) {
  for (const std::string& entry : restored.put_back) flush_or_fail(system, entry);
  if (restored.entries_changed) flush_directory_or_fail(system);
}

// Takes the entries from `start` on off the journal and puts `record` (the bytes of one, or
// none) in their place; the journal goes when nothing is left before `start`. The stage is
// `undone` once they are gone, before what remains is brought to the disk.
void drop_entries_from(OpenJournal& journal, std::uint64_t start, const std::string& record,
                       Stage& stage) {
  Platform& system = journal.system();
  if (start <= journal_format::file_header_size) {
    journal.close();  // Windows removes only closed files
    remove_or_fail(system, journal.entry());
    stage = Stage::undone;
    flush_directory_or_fail(system);
    return;
  }
  resize_or_fail(system, journal.handle(), journal.entry(), start);
  stage = Stage::undone;
  if (!record.empty()) write_or_fail(system, journal.handle(), journal.entry(), start, record);
  journal.close();
  flush_or_fail(system, journal.entry());
}

// Whether a sound record of a list put back lies at [start, end).
bool is_list_record(const OpenJournal& journal, std::uint64_t start, std::uint64_t end) {
  if (entry_kind_at(journal, start) != EntryKind::list_put_back) return false;
  const journal_format::DecodedEntry decoded = journal_format::decode_entry(
      read_journal_bytes(journal, start, static_cast<std::size_t>(end - start)));
  return decoded.reading == EntryReading::sound && decoded.kind == EntryKind::list_put_back;
}

// Where the records of lists put back that stand right before `start` begin: the run entry
// at `start` superseded them.
std::uint64_t records_before(const OpenJournal& journal, std::uint64_t start) {
  while (start > journal_format::file_header_size) {
    const std::optional<std::uint64_t> earlier = entry_ending_at(journal, start);
    if (!earlier || !is_list_record(journal, *earlier, start)) break;
    start = *earlier;
  }
  return start;
}

// The newest run's entry, and the newest record of a list put back behind it.
struct NewestRun {
  std::uint64_t start = 0;
  JournalEntry entry;
  std::optional<ListRecord> put_back_later;
};

// The names shown, the rest counted, listed.
std::string names_text(const std::vector<std::string>& names) {
  std::vector<std::string> shown;
  for (std::size_t index = 0; index < names.size() && index < names_shown; ++index) {
    shown.push_back(shown_item_text(names[index]));
  }
  if (names.size() > names_shown) {
    shown.push_back(std::to_string(names.size() - names_shown) + " more");
  }
  return listed_text(shown);
}

std::string undone_text(const Restored& restored) {
  std::string text = "the last run is undone";
  if (restored.put_back.empty() && restored.removed.empty()) {
    return text + "; it had changed nothing that needed putting back";
  }
  if (!restored.put_back.empty()) text += ": put back " + names_text(restored.put_back);
  if (!restored.removed.empty()) {
    text += restored.put_back.empty() ? ": " : "; ";
    text += "removed " + names_text(restored.removed);
  }
  return text;
}

// The unfinished entry behind `end` goes; so does the journal when no run is left before it.
Outcome discard_unfinished(OpenJournal& journal, std::uint64_t end, Stage& stage) {
  const std::uint64_t kept_end = records_before(journal, end) <= journal_format::file_header_size
                                     ? journal_format::file_header_size
                                     : end;
  drop_entries_from(journal, kept_end, "", stage);
  return told(
      "the last run was stopped while it began its undo journal entry, before it changed "
      "anything; that unfinished entry is removed");
}

Outcome undo_newest(Platform& system, Restored& restored) {
  std::optional<OpenJournal> journal = open_journal(system, std::string(journal_name));
  if (!journal)
    return Outcome{1, std::string(prefix) +
                          "nothing to undo: there is no undo journal "
                          "(" +
                          std::string(journal_name) + ") here\n"};
  const JournalTail tail = read_journal_tail(*journal);
  const std::string shown_journal = shown_item_text(journal->entry());
  switch (tail.header) {
    case FileHeader::ours:
      break;
    case FileHeader::unfinished:
      return discard_unfinished(*journal, 0, restored.stage);
    case FileHeader::newer_layout:
      return refused(shown_journal + " was written by a newer brenthusk; undo it with that one");
    case FileHeader::foreign:
      return refused(shown_journal +
                     " is not an undo journal of brenthusk, or its beginning is damaged");
  }
  if (tail.rest == JournalRest::torn) return discard_unfinished(*journal, tail.end, restored.stage);
  if (tail.rest == JournalRest::damaged) {
    return refused("the undo journal " + shown_journal + " is damaged at offset " +
                   std::to_string(tail.end));
  }
  const Outcome nothing_to_undo{
      1, std::string(prefix) + "nothing to undo: the undo journal holds no run\n"};
  // Behind the newest run, an undo may have recorded the list it put back.
  NewestRun newest;
  for (std::uint64_t start = tail.newest_start, end = tail.end;;) {
    if (start == end) return nothing_to_undo;
    const journal_format::DecodedEntry decoded = journal_format::decode_entry(
        read_journal_bytes(*journal, start, static_cast<std::size_t>(end - start)));
    if (decoded.reading == EntryReading::newer_version) {
      return refused("it was recorded by a newer brenthusk (journal entry version " +
                     std::to_string(decoded.version) + "); undo it with that one");
    }
    if (decoded.reading == EntryReading::damaged) {
      return refused("the undo journal " + shown_journal + " is damaged at offset " +
                     std::to_string(start));
    }
    if (decoded.kind == EntryKind::run) {
      newest.start = start;
      newest.entry = decoded.entry;
      break;
    }
    if (!newest.put_back_later) newest.put_back_later = decoded.record;
    end = start;
    if (start == journal_format::file_header_size) continue;
    const std::optional<std::uint64_t> earlier = entry_ending_at(*journal, start);
    if (!earlier) {
      return refused("the undo journal " + shown_journal + " is damaged before offset " +
                     std::to_string(start));
    }
    start = *earlier;
  }
  const JournalEntry& entry = newest.entry;
  UndoPlan plan;
  const ListRecord* put_back_later = newest.put_back_later ? &*newest.put_back_later : nullptr;
  if (auto refusal = check_undo(system, entry, put_back_later, plan)) return refused(*refusal);
  // A journal that then holds no run goes.
  const std::uint64_t records_start = records_before(*journal, newest.start);
  const bool journal_goes = records_start <= journal_format::file_header_size;
  check_changes(system, entry, plan, journal_goes ? journal->entry() : "");

  restored.stage = Stage::putting_back;
  put_back_files(system, plan, restored);
  put_back_report_and_list(system, entry, plan, restored);
  // What was put back is on the disk before the entry that could put it back again goes.
  flush_restored(system, restored);
  // A list put back is recorded in place of the entry, and of the records the run before
  // superseded, so that the undo of the run before knows it for the tool's own doing.
  if (journal_goes) {
    drop_entries_from(*journal, records_start, "", restored.stage);
  } else if (plan.list_put_back) {
    ListRecord record;
    record.entry = entry.list_entry;
    record.length = entry.list_bytes.size();
    record.crc = crc32(entry.list_bytes);
    drop_entries_from(*journal, records_start, journal_format::encode_list_record(record),
                      restored.stage);
  } else {
    drop_entries_from(*journal, newest.start, "", restored.stage);
  }
  return told(undone_text(restored));
}

void tell(Platform& system, const Outcome& outcome) {
  if (outcome.line.empty()) return;
  if (outcome.terminal_only && !system.standard_error_is_terminal()) return;
  system.write_standard_error(outcome.line);
}

// The failure's help line, then what became of the undo: its words of what to do speak of a
// run, which is not what to start again.
int failed(Platform& system, const RunFailure& failure, const Restored& restored) noexcept {
  try {
    system.write_standard_error(help_line(failure));
    const char* what = "";
    switch (restored.stage) {
      case Stage::looking:
        what = "the undo changed nothing; run brenthusk --undo again once that is put right\n";
        break;
      case Stage::putting_back:
        what =
            "the undo stopped before it was finished; the journal still holds the run, so "
            "brenthusk --undo finishes it once that is put right\n";
        break;
      case Stage::undone:
        what =
            "the run is undone; only bringing the undo journal up to date on the disk "
            "failed\n";
        break;
    }
    system.write_standard_error(std::string(prefix) + what);
  } catch (...) {
  }
  return failure_number(failure.failure);
}

}  // namespace

int run_undo(Platform& system) {
  const RunSettings settings(system);
  Restored restored;
  try {
    try {
      // The lock a run takes: an undo and a run never interleave.
      lock_run_directory(system);
      const Outcome outcome = undo_newest(system, restored);
      tell(system, outcome);
      return outcome.status;
    } catch (const std::bad_alloc&) {
      fail_run(Failure::out_of_string_space);
    }
  } catch (const RunFailure& failure) {
    return failed(system, failure, restored);
  } catch (...) {
    // A fault of the tool itself, reported as every failure is.
    return failed(system, RunFailure{Failure::internal_error, {}}, restored);
  }
}

}  // namespace brenthusk
