#include "undo/undo_put_back.h"

#include <algorithm>

#include "journal/journal_framing.h"
#include "platform/file_state.h"
#include "services/channel_errors.h"
#include "services/channels.h"
#include "services/failures.h"
#include "services/file_steps.h"

namespace brenthusk {

namespace {

using platform::FileHandle;
using platform::IoError;
using platform::Platform;

// What the help line says where a name came to hold another file while the undo ran.
namespace help_text {
constexpr std::string_view replaced_meanwhile =
    "that file is kept; move it away, then run brenthusk --undo again";
}  // namespace help_text

void flush_handle_or_fail(Platform& system, FileHandle handle, const std::string& name) {
  const platform::Refusal flushed = system.flush_handle(handle);
  if (flushed != IoError::none) {
    fail_on_file(system, flush_failure(flushed), name, FileStep::flushing, flushed);
  }
}

// Read, write and execute bits alone: a journal's word never makes a file the undo writes, or a
// list it creates with the journal's bytes, run as its owner or group, nor sticky.
std::uint32_t given_back(std::uint32_t recorded) {
  return recorded & 0777;
}

void set_attributes_or_fail(Platform& system, FileHandle handle, const std::string& name,
                            std::uint32_t recorded_permissions, std::int64_t modified_time) {
  const std::uint32_t permissions = given_back(recorded_permissions);
  const platform::FileState now = system.file_state(handle);
  if (now.error != IoError::none) {
    fail_on_file(system, read_failure(now.error), name, FileStep::reading, now.error);
  }
  // Only a file's owner may set its mode or time; a file another user lets us write keeps
  // the ones the write gave it.
  const auto passed = [](const platform::Refusal& set) {
    return set == IoError::none || set == IoError::access_refused;
  };
  if (now.permissions != permissions) {
    const platform::Refusal set = system.set_permissions(handle, permissions);
    if (!passed(set)) fail_on_file(system, write_failure(set), name, FileStep::writing, set);
  }
  if (now.modified_time != modified_time) {
    const platform::Refusal set = system.set_modified_time(handle, modified_time);
    if (!passed(set)) fail_on_file(system, write_failure(set), name, FileStep::writing, set);
  }
}

// Removes exactly the file the look found under the name; gone already is no failure.
void remove_checked(Platform& system, const std::string& name, const platform::FileState& state) {
  const platform::RemoveResult removed = system.remove_file_if_unchanged(name, state);
  if (removed.error == IoError::none || removed.error == IoError::file_missing) return;
  if (removed.error == IoError::file_changed) {
    FileScene context = file_context(system, name, FileStep::disposing, IoError::none);
    context.system_text = "it was changed while the undo ran";
    context.help = help_text::replaced_meanwhile;
    fail_run(Failure::permission_denied, std::move(context));
  }
  fail_on_file(system, write_failure(removed.error), name, FileStep::disposing, removed.error);
}

[[noreturn]] void fail_replaced(Platform& system, const std::string& name) {
  FileScene context = file_context(system, name, FileStep::writing, IoError::none);
  context.system_text = "another file took its name while the undo wrote it";
  context.help = help_text::replaced_meanwhile;
  fail_run(Failure::permission_denied, std::move(context));
}

// A file written in place since the look (its change time moved) is a person's save, not to be
// written over: the undo stops before its first change to it, keeping it.
void fail_if_written_since_look(Platform& system, const std::string& name, const HeldFile& held) {
  const platform::FileState now = system.file_state(held.opened->handle());
  if (now.error != IoError::none) {
    fail_on_file(system, read_failure(now.error), name, FileStep::reading, now.error);
  }
  if (platform::unchanged(held.state, now)) return;
  FileScene context = file_context(system, name, FileStep::writing, IoError::none);
  context.system_text = "it was changed while the undo ran";
  context.help = help_text::replaced_meanwhile;
  fail_run(Failure::permission_denied, std::move(context));
}

// The name must still be the file written through `held`.
void confirm(Platform& system, const std::string& name, const HeldFile& held) {
  const platform::FileState written = system.file_state(held.opened->handle());
  if (written.error != IoError::none) {
    fail_on_file(system, read_failure(written.error), name, FileStep::reading, written.error);
  }
  const platform::FileState named = system.entry_state(name);
  if (named.error != IoError::none && named.error != IoError::file_missing) {
    fail_on_file(system, read_failure(named.error), name, FileStep::reading, named.error);
  }
  if (named.error != IoError::none || !platform::same_file(named, written)) {
    fail_replaced(system, name);
  }
}

void put_back_file(Platform& system, const RunRecord& run, FileRestore& restore,
                   Restored& restored) {
  const JournalFile& file = *restore.file;
  if (!restore.present) return;
  if (!file.existed) {
    restore.held.opened->close();
    remove_checked(system, file.entry, restore.held.state);
    restored.removed.push_back(file.entry);
    return;
  }
  fail_if_written_since_look(system, file.entry, restore.held);
  const FileHandle handle = restore.held.opened->handle();
  for (const JournalPatch* patch : restore.put_back) {
    write_or_fail(system, handle, file.entry, patch->offset, patch->old_bytes);
  }
  if (restore.cut) resize_or_fail(system, handle, file.entry, file.old_length);
  const bool changed = !restore.put_back.empty() || restore.cut;
  // Records before version 3 kept no modes or times.
  if (run.version >= 3) {
    set_attributes_or_fail(system, handle, file.entry, file.old_permissions,
                           file.old_modified_time);
  }
  flush_handle_or_fail(system, handle, file.entry);
  if (changed) restored.put_back.push_back(file.entry);
}

void put_back_report(Platform& system, const RunRecord& run, UndoPlan& plan, Restored& restored) {
  const std::string& name = run.report_entry;
  if (plan.report_remove) {
    plan.report.opened->close();
    remove_checked(system, name, plan.report.state);
    restored.removed.push_back(name);
    return;
  }
  if (!plan.report_put_back) {
    // The old report stands; a stopped undo may not have put its mode and time back yet.
    if (plan.report_present && run.version >= 3) {
      fail_if_written_since_look(system, name, plan.report);
      const FileHandle handle = plan.report.opened->handle();
      set_attributes_or_fail(system, handle, name, run.report_permissions,
                             run.report_modified_time);
      flush_handle_or_fail(system, handle, name);
    }
    return;
  }
  if (!plan.report_present) {
    const std::uint32_t permissions = run.version >= 3 ? given_back(run.report_permissions) : 0644;
    const platform::OpenResult made = system.create_exact(name, permissions);
    if (made.error != IoError::none) {
      fail_on_file(system, create_failure(made.error, ChannelMode::writing_anew), name,
                   FileStep::opening, made.error);
    }
    plan.report.opened = std::make_unique<OpenedFile>(system, name, made.handle);
    plan.report_present = true;
  } else {
    fail_if_written_since_look(system, name, plan.report);
  }
  // Emptied first: a stop then leaves the beginning of one report or the other, never a mix.
  const FileHandle handle = plan.report.opened->handle();
  resize_or_fail(system, handle, name, 0);
  write_or_fail(system, handle, name, 0, run.old_report);
  if (run.version >= 3) {
    set_attributes_or_fail(system, handle, name, run.report_permissions, run.report_modified_time);
  }
  flush_handle_or_fail(system, handle, name);
  restored.put_back.push_back(name);
}

// The list whole under the work name, on the disk, then given its name only where no entry
// has it: a stop leaves the work file, never part of a list under the list's name.
void put_back_list(Platform& system, const RunRecord& run, const SavedList& saved,
                   Restored& restored) {
  if (run.list_kind == ListKind::symbolic_link) {
    const platform::Refusal made = system.make_link(run.list_entry, run.list_link_target);
    if (made != IoError::none) {
      fail_on_file(system, create_failure(made, ChannelMode::writing_anew), run.list_entry,
                   FileStep::opening, made);
    }
    restored.put_back.push_back(run.list_entry);
    return;
  }
  const std::string work(list_work_name);
  const std::uint32_t permissions = run.version >= 3 ? given_back(run.list_permissions) : 0644;
  const platform::OpenResult made = system.create_exact(work, permissions);
  if (made.error != IoError::none) {
    fail_on_file(system, create_failure(made.error, ChannelMode::writing_anew), work,
                 FileStep::opening, made.error);
  }
  OpenedFile file(system, work, made.handle);
  for (std::uint64_t from = 0; from < saved.length; from += journal_block) {
    const auto size =
        static_cast<std::size_t>(std::min<std::uint64_t>(journal_block, saved.length - from));
    write_or_fail(system, made.handle, work, from,
                  read_journal_block(*saved.journal, saved.offset + from, size));
  }
  if (run.version >= 3) {
    set_attributes_or_fail(system, made.handle, work, run.list_permissions, run.list_modified_time);
  }
  flush_handle_or_fail(system, made.handle, work);
  // Windows renames only closed files.
  file.close();
  const platform::Refusal moved = system.rename_exclusively(work, run.list_entry);
  if (moved != IoError::none) {
    fail_on_file(system, write_failure(moved), run.list_entry, FileStep::renaming, moved);
  }
  // The rename moved its change time, which the record of the list keeps: on the disk too.
  flush_or_fail(system, run.list_entry);
  restored.put_back.push_back(run.list_entry);
}

// The record of the list as it now stands: the file an undo of the run before may take away.
// A list left standing must still be the file looked at; one saved meanwhile is the person's.
void record_list(Platform& system, const RunRecord& run, const UndoPlan& plan, ListRecord& list) {
  const platform::EntryStatus status = system.inspect_exact(run.list_entry);
  if (status.error != IoError::none && status.error != IoError::file_missing) {
    fail_on_file(system, read_failure(status.error), run.list_entry, FileStep::reading,
                 status.error);
  }
  const bool kind_holds = run.list_kind == ListKind::symbolic_link
                              ? status.kind == platform::EntryKind::symbolic_link
                              : status.kind == platform::EntryKind::regular;
  if (status.error != IoError::none || !kind_holds) fail_replaced(system, run.list_entry);
  if (!plan.list_put_back && plan.list_standing) {
    const platform::FileState& looked = plan.list_standing->state;
    if (status.volume != looked.volume || status.index != looked.index ||
        status.length != looked.size || status.change_time != looked.change_time) {
      fail_replaced(system, run.list_entry);
    }
  }
  list.stored_as = {status.volume, status.index, status.length, status.change_time};
}

void append_record_at(OpenJournal& journal, std::uint64_t at, const std::string& bytes) {
  Platform& system = journal.system();
  resize_or_fail(system, journal.handle(), journal.entry(), at);
  write_or_fail(system, journal.handle(), journal.entry(), at, bytes);
  flush_handle_or_fail(system, journal.handle(), journal.entry());
}

// Puts the intent and the end back behind the journal unless the commit reached the disk: a
// commit whose flush failed may stand in the system's memory alone, and the next undo must
// find the end again, to commit once more, rather than a run it would take back too.
class UnlessCommitted {
 public:
  UnlessCommitted(OpenJournal& journal, const UndoIntent& intent, const UndoDone& done)
      : journal_(journal),
        intent_(journal_format::encode_intent(intent)),
        done_(journal_format::encode_done(done)),
        intent_start_(done.intent_start) {}
  ~UnlessCommitted() {
    if (committed_) return;
    try {
      Platform& system = journal_.system();
      system.resize_file(journal_.handle(), intent_start_);
      system.write_file_at(journal_.handle(), intent_start_, intent_.data(), intent_.size());
      system.write_file_at(journal_.handle(), intent_start_ + intent_.size(), done_.data(),
                           done_.size());
    } catch (...) {
    }
  }
  UnlessCommitted(const UnlessCommitted&) = delete;
  UnlessCommitted& operator=(const UnlessCommitted&) = delete;
  void committed() { committed_ = true; }

 private:
  OpenJournal& journal_;
  std::string intent_;
  std::string done_;
  std::uint64_t intent_start_;
  bool committed_ = false;
};

}  // namespace

void append_intent(OpenJournal& journal, std::uint64_t at, const UndoIntent& intent,
                   Restored& restored) {
  append_record_at(journal, at, journal_format::encode_intent(intent));
  restored.stage = Stage::putting_back;
}

void put_back_and_confirm(Platform& system, const RunRecord& run, const SavedList& saved,
                          UndoPlan& plan, ListRecord& list, Restored& restored) {
  if (plan.work_file) remove_checked(system, plan.work_file->entry, plan.work_file->state);
  for (FileRestore& restore : plan.files) put_back_file(system, run, restore, restored);
  put_back_report(system, run, plan, restored);
  // The rest of a removal a stopped undo made: not a file of the directory's, so not named.
  for (const ListClaim& claim : plan.stopped_claims)
    remove_checked(system, claim.entry, claim.state);
  if (plan.list_claimed) {
    remove_checked(system, plan.list_claimed->entry, plan.list_claimed->state);
    if (plan.list_claimed->entry != run.list_entry) {
      restored.removed.push_back(plan.list_claimed->entry);
    }
  }
  if (plan.list_put_back) put_back_list(system, run, saved, restored);
  if (plan.claim_file) {
    remove_checked(system, plan.claim_file->entry, plan.claim_file->state);
    restored.removed.push_back(plan.claim_file->entry);
  }
  flush_directory_or_fail(system);
  // Every name is still the file put back: what a person saved meanwhile is never counted as
  // put back, and the next undo finds it.
  for (const FileRestore& restore : plan.files) {
    if (restore.present && restore.file->existed)
      confirm(system, restore.file->entry, restore.held);
  }
  if (plan.report_present && !plan.report_remove) confirm(system, run.report_entry, plan.report);
  if (list.entry == run.list_entry || plan.list_put_back) record_list(system, run, plan, list);
}

void append_done(OpenJournal& journal, const UndoDone& done, Restored& restored) {
  const std::uint64_t at = length_or_fail(journal.system(), journal.handle(), journal.entry());
  append_record_at(journal, at, journal_format::encode_done(done));
  restored.stage = Stage::committing;
}

void commit_undo(OpenJournal& journal, const UndoIntent& intent, const UndoDone& done,
                 Restored& restored) {
  restored.stage = Stage::committing;
  if (intent.journal_goes) {
    discard_from(journal, journal_format::file_header_size, true);
    return;
  }
  Platform& system = journal.system();
  const std::string record =
      done.put_list_back ? journal_format::encode_list_record(done.list) : std::string();
  UnlessCommitted put_back_the_end(journal, intent, done);
  // The list's record goes below the intent, over the run's, which is always longer: a stop
  // before the cut leaves the end as the newest record, and the next undo commits again.
  if (intent.records_start + record.size() <= done.intent_start) {
    if (!record.empty()) {
      write_or_fail(system, journal.handle(), journal.entry(), intent.records_start, record);
      // On the disk before the cut: a cut that reached it alone would leave the beginning of
      // the run's record as the newest, taken for a run stopped before it changed anything.
      flush_handle_or_fail(system, journal.handle(), journal.entry());
    }
    resize_or_fail(system, journal.handle(), journal.entry(), intent.records_start + record.size());
  } else {
    resize_or_fail(system, journal.handle(), journal.entry(), intent.records_start);
    write_or_fail(system, journal.handle(), journal.entry(), intent.records_start, record);
  }
  flush_handle_or_fail(system, journal.handle(), journal.entry());
  put_back_the_end.committed();
}

void discard_from(OpenJournal& journal, std::uint64_t start, bool journal_goes) {
  Platform& system = journal.system();
  if (journal_goes) {
    journal.close();  // Windows removes only closed files
    remove_or_fail(system, journal.entry());
    flush_directory_or_fail(system);
    return;
  }
  resize_or_fail(system, journal.handle(), journal.entry(), start);
  flush_handle_or_fail(system, journal.handle(), journal.entry());
}

}  // namespace brenthusk
