#include "undo/undo_run.h"

#include <algorithm>
#include <new>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "journal/journal_file.h"
#include "journal/journal_framing.h"
#include "journal/journal_history.h"
#include "services/channel_errors.h"
#include "services/channels.h"
#include "services/checksum.h"
#include "services/file_steps.h"
#include "services/help_line.h"
#include "services/shown_text.h"
#include "undo/undo_check.h"
#include "undo/undo_preview.h"
#include "undo/undo_put_back.h"
#include "undo/undo_torn.h"

namespace brenthusk {

namespace {

using journal_format::FileHeader;
using journal_format::RecordKind;
using journal_format::RecordReading;
using platform::IoError;
using platform::Platform;

constexpr std::string_view prefix = "brenthusk: ";
constexpr std::string_view nothing_changed = "; nothing was changed\n";

// The names shown on a line where several are listed; the rest are counted.
constexpr std::size_t names_shown = 6;

constexpr int refused_status = 1;
constexpr int nothing_undone_status = 3;

struct Outcome {
  int status = 0;
  std::string line;            // for standard error; "" for none
  bool terminal_only = false;  // a line that only a person at a terminal is told
};

Outcome refused(const std::string& why) {
  return Outcome{refused_status, std::string(prefix) + "cannot undo the last run: " + why +
                                     std::string(nothing_changed)};
}

Outcome nothing_undone(const std::string& why) {
  return Outcome{nothing_undone_status, std::string(prefix) + why + "\n"};
}

Outcome told(const std::string& what) {
  return Outcome{0, std::string(prefix) + what + "\n", true};
}

// For --undo --preview: the look stops before the first change, and shows it instead.
Outcome shown_instead(UndoLook& look, int status, std::string text) {
  look.text = std::move(text);
  return Outcome{status, ""};
}

std::string damaged_text(const std::string& journal, const std::string& where) {
  return "the undo journal " + journal + " is damaged " + where +
         "; to go on, move it away (the runs it holds can then not be undone)";
}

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

std::string undone_text(std::string text, const Restored& restored) {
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

// Every record but a run's is small: one this long is damaged, and never read whole.
constexpr std::uint64_t largest_record = 64 * 1024;

// A record read whole; never a run's, whose list may be far too large.
journal_format::DecodedRecord record_at(const OpenJournal& journal, std::uint64_t start,
                                        std::uint64_t end) {
  if (end - start > largest_record) return {};
  return journal_format::decode_record(
      read_journal_bytes(journal, start, static_cast<std::size_t>(end - start)));
}

// Whether a sound record of a list put back lies at [start, end).
bool is_list_record(const OpenJournal& journal, std::uint64_t start, std::uint64_t end) {
  if (record_kind_at(journal, start) != RecordKind::list_put_back) return false;
  const journal_format::DecodedRecord decoded = record_at(journal, start, end);
  return decoded.reading == RecordReading::sound && decoded.kind == RecordKind::list_put_back;
}

// Where the records of lists put back that stand right before `start` begin: the run record
// at `start` superseded them.
std::uint64_t records_before(const OpenJournal& journal, std::uint64_t start) {
  const RecordWalk walk = walk_records_back(journal, start, [&](RecordSpan record) {
    return is_list_record(journal, record.start, record.end) ? WalkStep::go_on : WalkStep::stop;
  });
  return walk.at;
}

// Every record's frame from `end` back to the file header: one damaged anywhere is named.
std::optional<std::uint64_t> damaged_boundary(const OpenJournal& journal, std::uint64_t end) {
  const RecordWalk walk =
      walk_records_back(journal, end, [](RecordSpan) { return WalkStep::go_on; });
  if (walk.stop == WalkStop::damaged_frame) return walk.at;
  return std::nullopt;
}

// The newest run's record, and the newest record of a list put back behind it.
struct NewestRun {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  RunRecord run;  // its list's bytes left in the journal
  SavedList list;
  std::optional<ListRecord> put_back_later;
};

// Walks back from the record that ends at `end` over other records to the newest run's; an outcome
// when there is none or it cannot be read.
std::optional<Outcome> find_newest_run(const OpenJournal& journal, std::uint64_t end,
                                       const std::string& shown_journal, NewestRun& newest) {
  std::optional<Outcome> outcome;  // none when the run is found
  const RecordWalk walk = walk_records_back(journal, end, [&](RecordSpan record) {
    const std::optional<RecordKind> kind = record_kind_at(journal, record.start);
    // A run, or a record of a kind this tool does not know, is read without its list's bytes.
    if (kind == RecordKind::run || !kind) {
      ReadRun run = read_run_record(journal, record.start, record.end);
      if (run.reading == RecordReading::newer_version) {
        outcome = refused("it was recorded by a newer brenthusk (journal record version " +
                          std::to_string(run.version) + "); undo it with that one");
      } else if (run.reading == RecordReading::damaged) {
        outcome = refused(damaged_text(shown_journal, "at offset " + std::to_string(record.start)));
      } else {
        newest.start = record.start;
        newest.end = record.end;
        newest.run = std::move(run.run);
        newest.list = SavedList{&journal, run.list_offset, run.list_length};
      }
      return WalkStep::stop;
    }
    const journal_format::DecodedRecord decoded = record_at(journal, record.start, record.end);
    if (decoded.reading != RecordReading::sound) {
      outcome = refused(damaged_text(shown_journal, "at offset " + std::to_string(record.start)));
      return WalkStep::stop;
    }
    if (decoded.kind == RecordKind::list_put_back && !newest.put_back_later) {
      newest.put_back_later = decoded.record;
    }
    // The first record of a shortened journal: the bottom of what can be undone.
    if (decoded.kind == RecordKind::runs_dropped) {
      outcome = nothing_undone(no_run_left_text(journal.system(), decoded.dropped));
      return WalkStep::stop;
    }
    return WalkStep::go_on;
  });
  switch (walk.stop) {
    case WalkStop::stopped_by_visit:
      return outcome;
    case WalkStop::damaged_frame:
      // Only below the run an intent names: its end need not be one of the boundaries whose
      // frames were checked from the journal's end.
      return refused(damaged_text(shown_journal, "before offset " + std::to_string(walk.at)));
    case WalkStop::reached_bottom:
      break;
  }
  return nothing_undone("nothing to undo: the undo journal holds no run");
}

// The run and the list behind an undo's intent: the very record it names.
std::optional<Outcome> run_of_intent(const OpenJournal& journal, const UndoIntent& intent,
                                     std::uint64_t intent_start, const std::string& shown_journal,
                                     NewestRun& newest) {
  const std::uint64_t run_end = intent.run_start + intent.run_length;
  const std::string trailer =
      run_end <= intent_start && run_end >= journal_format::trailer_size
          ? read_journal_bytes(journal, run_end - journal_format::trailer_size,
                               journal_format::trailer_size)
          : std::string();
  if (trailer.size() != journal_format::trailer_size ||
      journal_format::trailer_crc(trailer) != intent.run_crc ||
      record_ending_at(journal, run_end) != intent.run_start) {
    return refused(damaged_text(shown_journal, "at offset " + std::to_string(intent.run_start)));
  }
  if (auto outcome = find_newest_run(journal, run_end, shown_journal, newest)) return outcome;
  // Records of lists between the run and the intent were written by undos of later runs. Their
  // frames were checked from the journal's end, so no damaged one stops this walk.
  walk_records_back(journal, intent_start, run_end, [&](RecordSpan record) {
    if (is_list_record(journal, record.start, record.end)) {
      newest.put_back_later = record_at(journal, record.start, record.end).record;
    }
    return WalkStep::go_on;
  });
  return std::nullopt;
}

ListRecord record_of(const RunRecord& run, const SavedList& list) {
  ListRecord record;
  record.entry = run.list_entry;
  record.length = list.length;
  record.crc = journal_crc(*list.journal, list.offset, list.length);
  record.kind = run.list_kind;
  record.link_target = run.list_link_target;
  return record;
}

// Checks, records the intent, puts back, confirms, records that it is done, and commits.
// `intent_at` is where the intent goes; `finishing` the intent of a stopped undo of this run.
Outcome undo_run_record(OpenJournal& journal, const NewestRun& newest, std::uint64_t intent_at,
                        const UndoIntent* finishing, Restored& restored, UndoLook* look) {
  Platform& system = journal.system();
  const RunRecord& run = newest.run;
  const ListRecord* put_back_later = newest.put_back_later ? &*newest.put_back_later : nullptr;
  const ListRecord* finishing_list =
      finishing != nullptr && finishing->puts_list_back ? &finishing->list : nullptr;
  UndoCheck checked =
      check_undo(system, run, newest.list, put_back_later, finishing_list, finishing != nullptr);
  if (const auto* refusal = std::get_if<UndoRefusal>(&checked)) return refused(refusal->why);
  UndoPlan& plan = std::get<UndoPlan>(checked);
  UndoIntent intent;
  if (finishing != nullptr) {
    intent = *finishing;
  } else {
    const std::string trailer = read_journal_bytes(
        journal, newest.end - journal_format::trailer_size, journal_format::trailer_size);
    const std::uint64_t records_start = records_before(journal, newest.start);
    intent.run_start = newest.start;
    intent.run_length = newest.end - newest.start;
    intent.run_crc = journal_format::trailer_crc(trailer);
    intent.journal_goes = records_start <= journal_format::file_header_size;
    // A list left standing that is the run's own is recorded too: the undo of the run before
    // may then take exactly that file away, as it would the list put back.
    intent.puts_list_back =
        plan.list_put_back || plan.list_claimed.has_value() || plan.list_standing.has_value();
    // A list put back is recorded in place of the records the run superseded.
    intent.records_start = intent.puts_list_back ? records_start : newest.start;
    if (intent.puts_list_back) intent.list = record_of(run, newest.list);
  }
  check_changes(system, run, plan, intent.journal_goes, journal.entry());
  if (look != nullptr) {
    return shown_instead(*look, 0,
                         undo_plan_text(system, run, newest.list, plan, intent,
                                        finishing != nullptr, journal.entry()));
  }

  if (finishing == nullptr) append_intent(journal, intent_at, intent, restored);
  restored.stage = Stage::putting_back;
  UndoDone done;
  done.intent_start = intent_at;
  done.put_list_back = intent.puts_list_back;
  done.list = intent.list;
  put_back_and_confirm(system, run, newest.list, plan, done.list, restored);
  append_done(journal, done, restored);
  commit_undo(journal, intent, done, restored);
  return told(undone_text(
      finishing == nullptr ? "the last run is undone" : "finished an undo that was stopped",
      restored));
}

// What a stopped run left behind the newest whole record: the beginning of a record.
Outcome judge_torn_tail(OpenJournal& journal, const JournalTail& tail,
                        const std::string& shown_journal, Restored& restored, UndoLook* look) {
  const std::string offset = std::to_string(tail.end);
  // As far as the list's bytes, which tell nothing of what the run changed.
  using journal_format::record_header_size;
  const std::string header = read_journal_bytes(journal, tail.end, record_header_size);
  const std::optional<journal_format::RecordFrame> frame = journal_format::record_frame(header);
  std::string beginning;
  if (frame) {
    const std::uint64_t body_length =
        frame->length - record_header_size - journal_format::trailer_size;
    const std::uint64_t there = tail.length - tail.end - record_header_size;
    beginning = header + run_head_bytes(journal, frame->version, tail.end + record_header_size,
                                        body_length, std::min(there, body_length));
  }
  const TornRecord torn = judge_torn_record(journal.system(), beginning);
  switch (torn.verdict) {
    case TornVerdict::run_changed_nothing: {
      const bool journal_goes =
          records_before(journal, tail.end) <= journal_format::file_header_size;
      if (look != nullptr) {
        return shown_instead(
            *look, nothing_undone_status,
            (journal_goes ? "removes the undo journal " + shown_journal
                          : "cuts the undo journal " + shown_journal + " back to " +
                                std::to_string(tail.end) + " bytes") +
                ": a run stopped there before it changed anything\n");
      }
      restored.stage = Stage::discarding;
      discard_from(journal, tail.end, journal_goes);
      return nothing_undone(
          "nothing undone: the last run was stopped while it began its undo journal record, "
          "before it changed anything; that unfinished record is removed");
    }
    case TornVerdict::run_changed:
      return refused("the last record of the undo journal " + shown_journal + ", at offset " +
                     offset + ", is unfinished, yet " + shown_item_text(torn.changed) +
                     " shows the run changed it; to go on, move the journal away (the runs it "
                     "holds can then not be undone)");
    case TornVerdict::not_a_run:
      return refused(damaged_text(shown_journal, "at offset " + offset));
    case TornVerdict::cannot_tell:
      break;
  }
  return refused("the undo journal " + shown_journal + " ends at offset " + offset +
                 " in the beginning of a record too short to tell what its run changed; to go "
                 "on, move the journal away (the runs it holds can then not be undone), or run "
                 "brenthusk, which cuts the beginning off");
}

Outcome undo_newest(Platform& system, Restored& restored, UndoLook* look) {
  std::optional<OpenJournal> journal = open_journal(system, std::string(journal_name));
  if (!journal) {
    return nothing_undone("nothing to undo: there is no undo journal (" + shown_name(journal_name) +
                          ") here");
  }
  const JournalTail tail = read_journal_tail(*journal);
  const std::string shown_journal = shown_item_text(journal->entry());
  switch (tail.header) {
    case FileHeader::ours:
      break;
    case FileHeader::unfinished:
      if (look != nullptr) {
        return shown_instead(*look, nothing_undone_status,
                             "removes the undo journal " + shown_journal +
                                 ", which holds only the beginning of its header\n");
      }
      restored.stage = Stage::discarding;
      discard_from(*journal, 0, true);
      return nothing_undone(
          "nothing to undo: the undo journal holds no run, only the beginning of its header; "
          "it is removed");
    case FileHeader::newer_layout:
      return refused(shown_journal + " was written by a newer brenthusk; undo it with that one");
    case FileHeader::foreign:
      return refused(shown_journal +
                     " is not an undo journal of brenthusk, or its beginning is damaged");
  }
  if (tail.rest == JournalRest::damaged) {
    return refused(damaged_text(shown_journal, "at offset " + std::to_string(tail.end)));
  }
  const bool torn = tail.rest == JournalRest::torn;
  const std::optional<RecordKind> torn_kind =
      torn ? record_kind_at(*journal, tail.end) : std::nullopt;
  std::optional<RecordKind> newest_kind;
  journal_format::DecodedRecord newest_record;
  // Only an undo's own records are read here: a run's is read without its list, further on.
  const std::optional<RecordKind> framed_kind =
      tail.newest_start < tail.end ? record_kind_at(*journal, tail.newest_start) : std::nullopt;
  if (framed_kind == RecordKind::undo_intent || framed_kind == RecordKind::undo_done) {
    newest_record = record_at(*journal, tail.newest_start, tail.end);
    if (newest_record.reading == RecordReading::sound) newest_kind = newest_record.kind;
  }
  // An undo stopped after it recorded its end: only its commit is left.
  if (newest_kind == RecordKind::undo_done && !torn) {
    const UndoDone& done = newest_record.done;
    const journal_format::DecodedRecord intent =
        record_at(*journal, done.intent_start, tail.newest_start);
    if (intent.reading != RecordReading::sound || intent.kind != RecordKind::undo_intent) {
      return refused(damaged_text(shown_journal, "at offset " + std::to_string(done.intent_start)));
    }
    if (look != nullptr) {
      return shown_instead(*look, 0,
                           "finishes an undo that was stopped after it had put its run back: "
                           "brings the undo journal " +
                               shown_journal + " up to date\n");
    }
    restored.stage = Stage::committing;
    commit_undo(*journal, intent.intent, done, restored);
    return told("finished an undo that was stopped; the run it took back is undone");
  }
  // Every record's frame back to the file header: damage anywhere is refused. (An undo stopped
  // in its commit has written over the run's record below its end, which it alone reads.)
  if (auto damaged = damaged_boundary(*journal, tail.end)) {
    return refused(damaged_text(shown_journal, "before offset " + std::to_string(*damaged)));
  }
  // An undo stopped after it recorded its intent (its end perhaps begun): it is finished.
  if (newest_kind == RecordKind::undo_intent) {
    NewestRun newest;
    if (auto outcome = run_of_intent(*journal, newest_record.intent, tail.newest_start,
                                     shown_journal, newest)) {
      return *outcome;
    }
    return undo_run_record(*journal, newest, tail.newest_start, &newest_record.intent, restored,
                           look);
  }
  // A torn intent: that undo never began changing anything, and this one takes its place.
  if (torn && torn_kind != RecordKind::undo_intent) {
    return judge_torn_tail(*journal, tail, shown_journal, restored, look);
  }
  NewestRun newest;
  if (auto outcome = find_newest_run(*journal, tail.end, shown_journal, newest)) return *outcome;
  return undo_run_record(*journal, newest, tail.end, nullptr, restored, look);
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
            "the undo stopped before it was finished; the journal records what it was doing, "
            "so brenthusk --undo finishes it once that is put right, and takes back nothing "
            "more\n";
        break;
      case Stage::committing:
        what =
            "the run is undone; only bringing the undo journal up to date failed, which "
            "brenthusk --undo finishes\n";
        break;
      case Stage::discarding:
        what =
            "nothing was undone; what a stopped run left unfinished is cut off the undo "
            "journal, and only bringing that to the disk failed\n";
        break;
    }
    system.write_standard_error(std::string(prefix) + what);
  } catch (...) {
  }
  return failure_number(failure.failure);
}

}  // namespace

int run_undo(Platform& system, UndoLook* look) {
  Restored restored;
  try {
    try {
      // The lock a run takes: an undo and a run never interleave. A preview changes nothing.
      if (look == nullptr) lock_run_directory(system);
      const Outcome outcome = undo_newest(system, restored, look);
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
