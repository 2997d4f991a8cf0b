// What the undo journal holds, as `brenthusk --history` shows it, and the runs a shortening
// drops from it. Read from the records' frames and the runs' summaries alone, never from
// whole records (but those of 1.1.0, which keep no summary): a journal of 16 MiB is listed
// with a few small reads per record. Nothing is written or locked, and no checksum of a whole
// record is checked: --undo does that for the record it takes back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "journal/journal_file.h"
#include "journal/journal_records.h"
#include "platform/platform.h"

namespace brenthusk {

// One run the journal holds, from its summary.
struct RunSummary {
  // Records before version 3 keep neither the run's time nor its record count.
  bool timed = false;
  std::int64_t run_time = 0;  // ns since 1970 UTC
  std::uint32_t record_count = 0;
  std::string list_entry;
  std::vector<std::string> written;  // the files it changed that were there, the report last
  std::vector<std::string> created;  // those it made
};

// Where the journal cannot be read on from, and why.
enum class HistoryBreak : std::uint8_t {
  none,
  damaged,  // bytes that are neither a record nor the beginning of one
  newer,    // a record of a version this tool does not know
};

struct JournalHistory {
  bool exists = false;
  std::string entry;             // as stored
  std::vector<RunSummary> runs;  // newest first: the first is what --undo takes back next
  // An undo stopped after it recorded what it would do: --undo finishes it, and undoes no
  // other run. `stopped_run_listed` when its run is the first of `runs`; otherwise that undo
  // had put everything back already.
  bool undo_stopped = false;
  bool stopped_run_listed = false;
  // The beginning of a record at the journal's end, which a stopped run or undo left.
  std::optional<std::uint64_t> unfinished_at;
  HistoryBreak break_kind = HistoryBreak::none;
  std::uint64_t break_at = 0;  // the offset, for a break
  RunsDropped dropped;         // count 0 when none were dropped, or a journal of 1.1.0
};

// Reads the history of the journal in the current directory. A journal that is not one of
// this tool, of a layout it does not know, or that cannot be opened or read (a link, a FIFO,
// a directory ...) ends it through fail_run, the scene telling that it was only to be read.
JournalHistory read_journal_history(platform::Platform& system);

// The runs in the records that end at or before `end`: those a shortening drops. `runs`
// counts with them the runs an earlier shortening dropped (carried forward), and gives the
// time of the newest of all; `carried` is that earlier count.
struct Dropping {
  RunsDropped runs;
  std::uint64_t carried = 0;
};
Dropping runs_up_to(const OpenJournal& journal, std::uint64_t end);

// The record a shortened journal begins with, "" when no run was dropped; and its size.
std::string dropped_record(const RunsDropped& dropped);
inline constexpr std::uint64_t dropped_record_size = 24 + 17 + 24;

// "4 older runs (the newest from 2027-01-02 14:50:00)", the time left out when it is not
// known (runs of 1.1.0).
std::string dropped_runs_text(platform::Host& system, const RunsDropped& dropped);

// The line a run writes to standard error when its append dropped runs from the journal.
std::string dropped_by_run_line(platform::Host& system, const RunsDropped& now);

// What --undo says at the bottom of a shortened journal, without "brenthusk: ".
std::string no_run_left_text(platform::Host& system, const RunsDropped& dropped);

// The time of a run as --history shows it, YYYY-MM-DD HH:MM:SS in local time.
std::string run_time_text(platform::Host& system, std::int64_t run_time);

}  // namespace brenthusk
