// A journal record's body to bytes and back. Every number is little-endian and every text a
// count of bytes followed by the bytes, so that a journal written on one system is read the
// same on any other. The body begins with its kind (record version 1 has none: its body is a
// run's).
//
// A run's body of version 3: a summary first (its length, the run's time, its record count,
// the list's name, each file's name and whether it existed, the report's name and whether it
// existed), so that it can be read alone; then per file its lengths, mode, time, patches and
// overridden writes; the report's old bytes, mode, time and new bytes; the list's kind, link
// target, mode, time and state as read, and its bytes last, so that a large list is streamed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "journal/journal_records.h"

namespace brenthusk::journal_format {

// The record version this tool writes; it reads 1 and 2 too.
inline constexpr std::uint32_t record_version = 3;

enum class RecordKind : std::uint8_t {
  run = 1,
  list_put_back = 2,
  undo_intent = 3,
  undo_done = 4,
  runs_dropped = 5,
};

std::string encode_body(const RunRecord& entry);
std::string encode_body(const ListRecord& record);
std::string encode_body(const UndoIntent& intent);
std::string encode_body(const UndoDone& done);
std::string encode_body(const RunsDropped& dropped);
// A run's body without its list's bytes, which follow it: its last 8 bytes give their count.
std::string encode_body_start(const RunRecord& entry, std::uint64_t list_length);

// The kind a record of this version says it is, from the first byte of its body; none for a
// kind or version this tool does not know.
std::optional<RecordKind> body_kind(std::uint32_t version, std::string_view first_body_byte);

struct DecodedBody {
  RecordKind kind = RecordKind::run;
  RunRecord entry;  // the one filled is the kind's
  ListRecord record;
  UndoIntent intent;
  UndoDone done;
  RunsDropped dropped;
};
// A whole body of a record of this version; none when it is no body this tool writes (a
// run's that no run could have recorded, a record of another file than the list ...).
std::optional<DecodedBody> decode_body(std::uint32_t version, std::string_view body);

// A run's body but its list's bytes, which can be far larger than all the rest: the record with
// its list_bytes empty, and where in the body those bytes lie (they end it).
struct RunHead {
  RunRecord entry;
  std::uint64_t list_offset = 0;
  std::uint64_t list_length = 0;
};
enum class HeadReading : std::uint8_t {
  sound,
  wants_more,  // the beginning ends before the list's bytes do begin
  damaged,     // no run's body this tool writes
};
// Reads a run's body of `body_length` bytes from its beginning, which need reach no further
// than the list's bytes. Checks what decode_body checks but the list's bytes themselves.
HeadReading decode_run_head(std::uint32_t version, std::string_view body_beginning,
                            std::uint64_t body_length, RunHead& head);

// What the beginning of a run's body shows, for judging a record that a stopped run left
// unfinished: the summary when it is there whole, and the files whose details follow whole,
// each with the patches read as far as they go.
struct RunBeginning {
  bool summary = false;
  // Every file the summary names; the lengths and patches of those read, and of the next
  // one the patches read whole.
  RunRecord entry;
  std::size_t files_read = 0;
};
RunBeginning decode_run_beginning(std::uint32_t version, std::string_view body_beginning);

// Whether the record describes what a run can have done: the tool's own file names, each once;
// lengths that only grow; patches inside the new length, never sharing a position, with old
// bytes exactly as far as the old length reaches; overridden writes where patches are. Nothing
// else is written or read back.
bool is_consistent(const RunRecord& entry);

}  // namespace brenthusk::journal_format
