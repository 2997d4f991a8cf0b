// A journal record's body to bytes and back. Every number is little-endian and every text a
// count of bytes followed by the bytes, so that a journal written on one system is read the
// same on any other. The body begins with its kind, one byte (record version 1 has none: its
// body is a run's). In the layouts below, u8/u32/u64/i64 are numbers of that width, flag a
// byte 0 or 1, text a u64 count and its bytes, identity the list's file as four numbers:
// volume u64, index u64, size u64, change time i64 (ns since 1970 UTC).
//
//   run (1), version 3:
//     summary length u64, then the summary, so that it can be read alone:
//       run time i64, record count u32, list name text, file count u64,
//       per file: name text, existed flag; report name text, existed flag
//     per file, in the summary's order:
//       old length u64, new length u64, old mode u32, old modified time i64,
//       patch count u64, per patch: offset u64, old bytes text, new bytes text,
//       overridden count u64, per write: offset u64, bytes text
//     old report text, report mode u32, report modified time i64, new report text,
//     list kind u8 (0 file, 1 symbolic link), link target text, list mode u32,
//     list modified time i64, list as read identity, list bytes text (last, so that a large
//     list is streamed)
//   run, versions 1 and 2: file count u64, per file: name text, existed flag, old length u64,
//     new length u64, the patches and overridden writes as above; report name text, existed
//     flag, old report text, list name text, list bytes text
//   list put back (2): list name text, length u64, CRC-32 u32; from version 3 on also
//     list kind u8, link target text, stored as identity
//   undo intent (3): run start u64, run length u64, run trailer CRC-32 u32, records start u64,
//     journal goes flag, puts list back flag, and when set a list put back's fields
//   undo done (4): intent start u64, put list back flag, and when set a list put back's fields
//   runs dropped (5): count u64, newest run time i64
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

std::string encode_body(const RunRecord& run);
std::string encode_body(const ListRecord& record);
std::string encode_body(const UndoIntent& intent);
std::string encode_body(const UndoDone& done);
std::string encode_body(const RunsDropped& dropped);
// A run's body without its list's bytes, which follow it: its last 8 bytes give their count.
std::string encode_body_start(const RunRecord& run, std::uint64_t list_length);

// The kind a record of this version says it is, from the first byte of its body; none for a
// kind or version this tool does not know.
std::optional<RecordKind> body_kind(std::uint32_t version, std::string_view first_body_byte);

struct DecodedBody {
  RecordKind kind = RecordKind::run;
  RunRecord run;  // the one filled is the kind's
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
  RunRecord run;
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
  RunRecord run;
  std::size_t files_read = 0;
};
RunBeginning decode_run_beginning(std::uint32_t version, std::string_view body_beginning);

// Whether every name the record holds is one a run writes, each file once: the tool's own
// names in any case, no directory in them. What a record naming others names is never looked at.
bool names_are_ours(const RunRecord& run);

// Whether the record describes what a run can have done: the tool's own file names, each once;
// lengths that only grow; patches inside the new length, never sharing a position, with old
// bytes exactly as far as the old length reaches; overridden writes where patches are; a list's
// link target as a system reads one. Nothing else is written or read back.
bool is_consistent(const RunRecord& run);

}  // namespace brenthusk::journal_format
