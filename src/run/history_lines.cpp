/*
 * Turns a journal history that has already been read into the text of a listing, and turns a
 * failure into a status with its help line. The text is built whole in memory before it is
 * returned, so a listing that fails partway yields an empty text, not some of its lines. Notes on
 * unfinished or stopped work come before the runs, and those on a break or dropped runs after
 * them.
 */
#include "run/history_lines.h"

#include <new>

#include "services/failures.h"
#include "services/help_line.h"
#include "services/shown_text.h"

namespace brenthusk {

namespace {

// The names joined by commas, "-" for none: one column of the line.
std::string names_column(const std::vector<std::string>& names) {
  if (names.empty()) return "-";
  std::string column;
  for (const std::string& name : names) {
    if (!column.empty()) column += ',';
    column += name;
  }
  return column;
}

// Date and time are two columns, so an untimed run needs two dashes there and a third for its
// record count: run 2 begins "2 - - - " and its list name is still the sixth field.
std::string run_line(platform::Host& system, std::size_t number, const RunSummary& run) {
  const std::string when = run.timed ? run_time_text(system, run.run_time) : "- -";
  const std::string records = run.timed ? std::to_string(run.record_count) : "-";
  return std::to_string(number) + ' ' + when + ' ' + records + ' ' + run.list_entry + ' ' +
         names_column(run.written) + ' ' + names_column(run.created) + '\n';
}

std::string stopped_line(const JournalHistory& history) {
  if (history.stopped_run_listed) {
    return "stopped: the undo of run 1 was stopped; brenthusk --undo finishes it and takes back "
           "no other run\n";
  }
  return "stopped: an undo was stopped after it had put its run back; brenthusk --undo finishes "
         "it and takes back no other run\n";
}

// Expects a break to exist: any kind other than newer, even none, would be told as damage, so the
// caller tests for none first.
std::string break_line(const JournalHistory& history) {
  const std::string offset = std::to_string(history.break_at);
  if (history.break_kind == HistoryBreak::newer) {
    return "newer " + offset +
           ": a record written by a newer brenthusk; the runs from there on are not shown\n";
  }
  return "damaged " + offset + ": the journal is damaged there; the runs from there on are not " +
         "shown, and brenthusk --undo refuses it\n";
}

}  // namespace

std::string history_text(platform::Host& system, const JournalHistory& history) {
  const std::string shown_journal = shown_item_text(history.entry);
  if (!history.exists) {
    return "none: there is no undo journal (" + std::string(journal_name) + ") here\n";
  }
  std::string text;
  // Tested for presence, not value, so an offset of 0 is still reported.
  if (history.unfinished_at) {
    text += "unfinished " + std::to_string(*history.unfinished_at) +
            ": the journal ends in a record a stopped run or undo left unfinished; brenthusk "
            "--undo looks at it first\n";
  }
  if (history.undo_stopped) text += stopped_line(history);
  if (history.runs.empty()) {
    text += "none: the undo journal " + shown_journal + " holds no run\n";
  } else {
    text += history_header;
    // The number is the index plus one, so runs[0] is the "run 1" that stopped_line names.
    for (std::size_t index = 0; index < history.runs.size(); ++index) {
      text += run_line(system, index + 1, history.runs[index]);
    }
  }
  if (history.break_kind != HistoryBreak::none) text += break_line(history);
  if (history.dropped.count > 0) {
    const RunsDropped& dropped = history.dropped;
    // A time of 0 means none is known; two dashes keep both columns.
    const std::string when =
        dropped.newest_run_time != 0 ? run_time_text(system, dropped.newest_run_time) : "- -";
    text += "dropped " + std::to_string(dropped.count) + ' ' + when +
            ": older runs, no longer in the journal, that stay applied and can no longer be "
            "undone\n";
  }
  return text;
}

HistoryListing list_history(platform::Platform& system) {
  try {
    // The inner try turns exhausted memory into a RunFailure; thrown from a handler of the outer
    // try, it would escape the handlers beside it.
    try {
      return HistoryListing{0, history_text(system, read_journal_history(system))};
    } catch (const std::bad_alloc&) {
      fail_run(Failure::out_of_string_space);
    }
  } catch (const RunFailure& failure) {
    system.write_standard_error(help_line(failure));
    return HistoryListing{failure_number(failure.failure), ""};
  } catch (...) {
    // A fault of the tool itself, told as every failure is.
    system.write_standard_error(help_line(RunFailure{Failure::internal_error, {}}));
    return HistoryListing{failure_number(Failure::internal_error), ""};
  }
}

}  // namespace brenthusk
