#include "journal/journal_history.h"

#include <algorithm>

#include "journal/journal_codec.h"
#include "journal/journal_framing.h"
#include "journal/journal_numbers.h"
#include "services/channel_errors.h"
#include "services/file_steps.h"
#include "services/text.h"

namespace brenthusk {

namespace {

using journal_format::file_header_size;
using journal_format::little_endian;
using journal_format::record_header_size;
using journal_format::RecordKind;
using platform::IoError;

// Read at a record's start: its header and, for most runs, its whole summary with it.
constexpr std::size_t head_read = 1024;
// The kind byte and the summary's length, in front of a summary.
constexpr std::size_t summary_lead = 1 + 8;

// One record, as far as its frame and its first bytes tell.
struct RecordLook {
  bool readable = false;  // a sound frame, of a version and kind this tool knows
  bool newer = false;     // a sound frame of a newer version
  journal_format::RecordFrame frame;
  RecordKind kind = RecordKind::run;
  std::string head;  // the record's first bytes, up to head_read
};

RecordLook look_at_record(const OpenJournal& journal, std::uint64_t start, std::uint64_t end) {
  RecordLook look;
  const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(head_read, end - start));
  look.head = read_journal_bytes(journal, start, size);
  const std::optional<journal_format::RecordFrame> frame =
      journal_format::record_frame(std::string_view(look.head).substr(0, record_header_size));
  if (!frame || frame->length != end - start) return look;
  look.frame = *frame;
  if (frame->version > journal_format::record_version) {
    look.newer = true;
    return look;
  }
  const std::optional<RecordKind> kind = journal_format::record_kind(
      *frame, std::string_view(look.head).substr(record_header_size, 1));
  if (!kind) return look;
  look.kind = *kind;
  look.readable = true;
  return look;
}

// A whole record read and decoded: for the small records, and runs of 1.1.0.
journal_format::DecodedRecord whole_record(const OpenJournal& journal, std::uint64_t start,
                                           std::uint64_t end) {
  return journal_format::decode_record(
      read_journal_bytes(journal, start, static_cast<std::size_t>(end - start)));
}

RunSummary summary_of(const RunRecord& run, bool timed) {
  RunSummary summary;
  summary.timed = timed;
  summary.run_time = run.run_time;
  summary.record_count = run.record_count;
  summary.list_entry = run.list_entry;
  for (const JournalFile& file : run.files) {
    (file.existed ? summary.written : summary.created).push_back(file.entry);
  }
  (run.report_existed ? summary.written : summary.created).push_back(run.report_entry);
  return summary;
}

// The run's summary, read alone from a record of version 3; none when it is not sound.
std::optional<RunSummary> summary_at(const OpenJournal& journal, const RecordLook& look,
                                     std::uint64_t start, std::uint64_t end) {
  const std::uint64_t body_length = end - start - record_header_size - journal_format::trailer_size;
  if (body_length < summary_lead) return std::nullopt;
  const std::uint64_t summary_length =
      little_endian(std::string_view(look.head).substr(record_header_size + 1, 8));
  if (summary_length > body_length - summary_lead) return std::nullopt;
  const auto wanted = static_cast<std::size_t>(summary_lead + summary_length);
  const std::string body = record_header_size + wanted <= look.head.size()
                               ? look.head.substr(record_header_size, wanted)
                               : read_journal_bytes(journal, start + record_header_size, wanted);
  const journal_format::RunBeginning beginning =
      journal_format::decode_run_beginning(look.frame.version, body);
  // Names no run writes are no run's: damage, and never shown (they may hold a terminal's
  // escapes).
  if (!beginning.summary || !journal_format::names_are_ours(beginning.run)) return std::nullopt;
  return summary_of(beginning.run, true);
}

std::optional<RunSummary> run_at(const OpenJournal& journal, const RecordLook& look,
                                 std::uint64_t start, std::uint64_t end) {
  if (look.frame.version >= 3) return summary_at(journal, look, start, end);
  // Records of 1.1.0 keep their files among their patches: read whole.
  const journal_format::DecodedRecord decoded = whole_record(journal, start, end);
  if (decoded.reading != journal_format::RecordReading::sound) return std::nullopt;
  return summary_of(decoded.run, false);
}

// The run's time alone, from the front of its summary; none for a record of 1.1.0.
std::optional<std::int64_t> run_time_at(const RecordLook& look) {
  if (look.frame.version < 3) return std::nullopt;
  const std::size_t at = record_header_size + summary_lead;
  if (look.head.size() < at + 8) return std::nullopt;
  return static_cast<std::int64_t>(little_endian(std::string_view(look.head).substr(at, 8)));
}

void add_dropped(RunsDropped& total, std::uint64_t count, std::optional<std::int64_t> time) {
  total.count += count;
  if (time) total.newest_run_time = std::max(total.newest_run_time, *time);
}

void open_failed(platform::Platform& system, const std::string& name,
                 const platform::Refusal& refusal) {
  FileScene context = file_context(system, name, FileStep::opening, refusal);
  context.only_read = true;
  fail_run(open_failure(refusal, ChannelMode::reading), std::move(context));
}

// The journal opened for reading alone, after a look that opens nothing: a link, a FIFO or a
// directory under its name is refused unopened. None when there is no journal.
std::optional<OpenJournal> open_to_read(platform::Platform& system) {
  const std::string name(journal_name);
  const platform::EntryStatus status = system.inspect_entry(name);
  if (status.error != IoError::none) open_failed(system, name, status.error);
  if (status.kind == platform::EntryKind::missing) return std::nullopt;
  const std::string entry = status.entry.empty() ? name : status.entry;
  const platform::OpenResult opened = system.open_exact(entry, platform::FileAccess::read_only);
  if (opened.error != IoError::none) open_failed(system, entry, opened.error);
  return OpenJournal(system, opened.handle, entry);
}

// The records from `end` back to the file header, into the history; an undo's records of what
// it does are passed over, and a stop where the walk cannot go on is noted.
void walk_back(const OpenJournal& journal, std::uint64_t end, JournalHistory& history) {
  const RecordWalk walk = walk_records_back(journal, end, [&](RecordSpan record) {
    const RecordLook look = look_at_record(journal, record.start, record.end);
    if (!look.readable) {
      history.break_kind = look.newer ? HistoryBreak::newer : HistoryBreak::damaged;
      history.break_at = record.start;
      return WalkStep::stop;
    }
    if (look.kind == RecordKind::run) {
      std::optional<RunSummary> run = run_at(journal, look, record.start, record.end);
      if (!run) {
        history.break_kind = HistoryBreak::damaged;
        history.break_at = record.start;
        return WalkStep::stop;
      }
      history.runs.push_back(std::move(*run));
    } else if (look.kind == RecordKind::runs_dropped) {
      const journal_format::DecodedRecord decoded = whole_record(journal, record.start, record.end);
      if (decoded.reading == journal_format::RecordReading::sound) {
        add_dropped(history.dropped, decoded.dropped.count, decoded.dropped.newest_run_time);
      }
    }
    return WalkStep::go_on;
  });
  if (walk.stop == WalkStop::damaged_frame) {
    history.break_kind = HistoryBreak::damaged;
    history.break_at = walk.at;
  }
}

// Where the walk begins when the journal ends in the records of a stopped undo: below an
// intent, its run is still there and listed; below an end, the undo had put everything back
// and may have begun to write over its run's record, so the walk goes on below the records it
// ends. Gives `end` itself for anything else.
std::uint64_t below_stopped_undo(const OpenJournal& journal, std::uint64_t newest_start,
                                 std::uint64_t end, JournalHistory& history) {
  const RecordLook newest = look_at_record(journal, newest_start, end);
  if (!newest.readable ||
      (newest.kind != RecordKind::undo_intent && newest.kind != RecordKind::undo_done)) {
    return end;
  }
  const journal_format::DecodedRecord decoded = whole_record(journal, newest_start, end);
  if (decoded.reading != journal_format::RecordReading::sound) return end;
  if (decoded.kind == RecordKind::undo_intent) {
    history.undo_stopped = true;
    history.stopped_run_listed = true;
    return newest_start;
  }
  const std::uint64_t intent_start = decoded.done.intent_start;
  if (intent_start < file_header_size || intent_start >= newest_start) return end;
  const journal_format::DecodedRecord intent = whole_record(journal, intent_start, newest_start);
  if (intent.reading != journal_format::RecordReading::sound ||
      intent.kind != RecordKind::undo_intent || intent.intent.records_start < file_header_size ||
      intent.intent.records_start > intent_start) {
    return end;
  }
  history.undo_stopped = true;
  return intent.intent.records_start;
}

}  // namespace

Dropping runs_up_to(const OpenJournal& journal, std::uint64_t end) {
  Dropping dropping;
  // Damaged bytes below stop the count: it is then the count of what could be read.
  walk_records_back(journal, end, [&](RecordSpan record) {
    const RecordLook look = look_at_record(journal, record.start, record.end);
    if (look.readable && look.kind == RecordKind::run) {
      add_dropped(dropping.runs, 1, run_time_at(look));
    }
    if (look.readable && look.kind == RecordKind::runs_dropped) {
      const journal_format::DecodedRecord decoded = whole_record(journal, record.start, record.end);
      if (decoded.reading == journal_format::RecordReading::sound) {
        add_dropped(dropping.runs, decoded.dropped.count, decoded.dropped.newest_run_time);
        dropping.carried += decoded.dropped.count;
      }
    }
    return WalkStep::go_on;
  });
  return dropping;
}

std::string dropped_record(const RunsDropped& dropped) {
  if (dropped.count == 0) return "";
  return journal_format::framed_record(journal_format::encode_body(dropped));
}

std::string run_time_text(platform::Host& system, std::int64_t run_time) {
  return moment_text(system.local_time_of(run_time));
}

std::string dropped_runs_text(platform::Host& system, const RunsDropped& dropped) {
  std::string text =
      std::to_string(dropped.count) + (dropped.count == 1 ? " older run" : " older runs");
  if (dropped.newest_run_time != 0) {
    text += " (the newest from " + run_time_text(system, dropped.newest_run_time) + ")";
  }
  return text;
}

std::string dropped_by_run_line(platform::Host& system, const RunsDropped& now) {
  return "brenthusk: the undo journal has reached its bound, and " +
         dropped_runs_text(system, now) + (now.count == 1 ? " was" : " were") +
         (now.count == 1 ? " dropped from it: it stays applied and can no longer be undone\n"
                         : " dropped from it: they stay applied and can no longer be undone\n");
}

std::string no_run_left_text(platform::Host& system, const RunsDropped& dropped) {
  return "nothing to undo: the undo journal holds no run; " + dropped_runs_text(system, dropped) +
         (dropped.count == 1 ? " was dropped from it when it reached its bound, and stays applied"
                             : " were dropped from it when it reached its bound, and stay applied");
}

JournalHistory read_journal_history(platform::Platform& system) {
  JournalHistory history;
  const std::optional<OpenJournal> journal = open_to_read(system);
  if (!journal) return history;
  history.exists = true;
  history.entry = journal->entry();
  const JournalTail tail = read_journal_tail(*journal);
  // What a run stopped while it made the journal leaves holds no run.
  if (tail.header == journal_format::FileHeader::unfinished) return history;
  refuse_unknown_journal(system, tail.header, journal->entry());
  if (tail.rest == JournalRest::torn) history.unfinished_at = tail.end;
  if (tail.rest == JournalRest::damaged) {
    history.break_kind = HistoryBreak::damaged;
    history.break_at = tail.end;
  }
  std::uint64_t end = tail.end;
  if (tail.newest_start < tail.end) {
    end = below_stopped_undo(*journal, tail.newest_start, tail.end, history);
  }
  walk_back(*journal, end, history);
  return history;
}

}  // namespace brenthusk
