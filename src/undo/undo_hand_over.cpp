#include "undo/undo_hand_over.h"

#include <optional>
#include <string>

#include "journal/journal_append.h"
#include "journal/journal_file.h"
#include "journal/journal_framing.h"
#include "services/channel_errors.h"
#include "services/file_steps.h"
#include "services/shown_text.h"

namespace brenthusk {

namespace {

using platform::IoError;
using platform::Platform;

// The newest record's run, read as far as its list: where its list's claim file would be.
struct NewestList {
  std::string claim;
  RunRecord run;
};

// A run's record behind the intent or the end of an undo that was stopped would hide them
// from the next --undo, which could then neither finish that undo nor take the run back.
constexpr std::string_view finish_the_undo_help =
    "run brenthusk --undo to finish it, then apply the list again";

void refuse_behind_stopped_undo(Platform& system, const OpenJournal& journal,
                                std::optional<journal_format::RecordKind> kind) {
  using journal_format::RecordKind;
  if (kind != RecordKind::undo_intent && kind != RecordKind::undo_done) return;
  FileScene context = file_context(system, journal.entry(), FileStep::reading, IoError::none);
  context.finding = "ends in an undo that was stopped before it was done";
  context.help = finish_the_undo_help;
  fail_run(Failure::path_file_access_error, std::move(context));
}

// The newest record's run, read as far as its list: where its list's claim file would be. A
// stopped undo's newest record refuses the run.
std::optional<NewestList> newest_run_list(Platform& system, const OpenJournal& journal,
                                          const JournalTail& tail) {
  using journal_format::record_header_size;
  if (tail.header != journal_format::FileHeader::ours || tail.newest_start == tail.end) {
    return std::nullopt;
  }
  // The header and the first byte of the body, which tells the record's kind.
  const std::string first = read_journal_bytes(journal, tail.newest_start, record_header_size + 1);
  const std::string_view bytes(first);
  const auto frame = journal_format::record_frame(bytes.substr(0, record_header_size));
  if (!frame) return std::nullopt;
  refuse_behind_stopped_undo(system, journal,
                             journal_format::record_kind(*frame, bytes.substr(record_header_size)));
  // Records before version 3 keep no identity of the list, and so no claim name.
  if (frame->version != journal_format::record_version) return std::nullopt;
  const std::uint64_t body_length =
      frame->length - record_header_size - journal_format::trailer_size;
  const std::string beginning = run_head_bytes(
      journal, frame->version, tail.newest_start + record_header_size, body_length, body_length);
  journal_format::RunHead head;
  // A record of another kind reads as no run's.
  if (journal_format::decode_run_head(frame->version, beginning, body_length, head) !=
          journal_format::HeadReading::sound ||
      head.run.list_read_as.index == 0 || head.run.list_kind != ListKind::file) {
    return std::nullopt;
  }
  return NewestList{
      head.run.list_entry + ".brenthusk-" + std::to_string(head.run.list_read_as.index),
      std::move(head.run)};
}

// Whether the claim file holds exactly the list the journal's run record keeps; its state as
// opened when it does. Only a refusal to read the journal ends the run.
std::optional<platform::FileState> holds_run_list(Platform& system, const OpenJournal& journal,
                                                  const JournalTail& tail,
                                                  const std::string& claim) {
  ReadRun run;
  as_journal_step([&] { run = read_run_record(journal, tail.newest_start, tail.end); });
  if (run.reading != journal_format::RecordReading::sound) return std::nullopt;
  const platform::OpenResult opened = system.open_exact(claim, platform::FileAccess::read_only);
  if (opened.error != IoError::none) return std::nullopt;
  OpenedFile file(system, claim, opened.handle);
  const platform::FileState state = system.file_state(opened.handle);
  if (state.error != IoError::none) return std::nullopt;
  std::optional<std::uint64_t> differs;
  as_journal_step([&] {
    differs = first_difference_from_journal(journal, run.list_offset, run.list_length,
                                            opened.handle, claim, state.size);
  });
  if (differs) return std::nullopt;
  return state;
}

void tell(Platform& system, const std::string& claim, const std::string& what) {
  system.write_standard_error("brenthusk: " + shown_item_text(claim) +
                              ", which a stopped run left, " + what + "\n");
}

}  // namespace

void finish_stopped_hand_over(Platform& system) {
  std::optional<OpenJournal> journal;
  JournalTail tail;
  std::optional<NewestList> newest;
  // Looked at and opened as the journal's checks and its append do: what they refuse, this
  // refuses alike, and first.
  as_journal_step([&] {
    // The journal as the tool spells it, looked at alone: where there is none, a run pays
    // for this one look and no listing of the directory.
    const std::string name(journal_name);
    const platform::EntryStatus found = system.inspect_exact(name);
    if (found.error != IoError::none) {
      fail_on_file(system, open_failure(found.error, ChannelMode::positioned_update), name,
                   FileStep::opening, found.error);
    }
    if (found.kind == platform::EntryKind::missing) return;
    journal = open_journal(system, name);
    if (!journal) return;
    tail = read_journal_tail(*journal);
    newest = newest_run_list(system, *journal, tail);
  });
  if (!newest) return;
  const platform::EntryStatus claimed = system.inspect_exact(newest->claim);
  if (claimed.error != IoError::none) {
    fail_on_file(system, open_failure(claimed.error, ChannelMode::reading), newest->claim,
                 FileStep::opening, claimed.error);
  }
  if (claimed.kind == platform::EntryKind::missing) return;
  if (claimed.kind == platform::EntryKind::regular) {
    if (const auto state = holds_run_list(system, *journal, tail, newest->claim)) {
      const platform::RemoveResult removed = system.remove_file_if_unchanged(newest->claim, *state);
      if (removed.error == IoError::none || removed.error == IoError::file_missing) return;
      tell(system, newest->claim,
           "holds the list its run applied, yet could not be removed; it is left as it is");
      return;
    }
  }
  const std::string& list = newest->run.list_entry;
  if (claimed.kind == platform::EntryKind::regular &&
      system.rename_exclusively(newest->claim, list) == IoError::none) {
    tell(system, newest->claim,
         "is not the list its run applied; it is given back its name " + shown_item_text(list));
    return;
  }
  tell(system, newest->claim,
       "is not the list its run applied, and " + shown_item_text(list) +
           " could not be given back to it; it is left as it is");
}

}  // namespace brenthusk
