// What the undo journal keeps: of each run, everything needed to put the directory back as it
// was before the run; of each undo, what it is about to do and what it did. The run fills its
// record from its plan before its first write, and --undo reads it back. Plain records; their
// bytes are in journal_codec.h, their framing in journal_framing.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brenthusk {

// The bytes at one place of a file, before and after the run.
struct JournalPatch {
  std::uint64_t offset = 0;
  // The bytes at offset.. before the run, as far as they lay below the file's old length: as
  // long as new_bytes, shorter, or empty.
  std::string old_bytes;
  // What the run leaves there: for each position, the last write to it. Never empty.
  std::string new_bytes;

  bool operator==(const JournalPatch&) const = default;
};

// A write of the run that a later write replaces, where it does.
struct JournalWrite {
  std::uint64_t offset = 0;
  std::string bytes;

  bool operator==(const JournalWrite&) const = default;
};

// A property or art file the run writes.
struct JournalFile {
  // As the directory stores it, or as the run creates it (in upper case).
  std::string entry;
  bool existed = false;
  std::uint64_t old_length = 0;  // 0 for a file the run creates
  // What the run leaves: the old length, or the end of its highest patch where that is more.
  std::uint64_t new_length = 0;
  // Patches never share a position; their order does not matter.
  std::vector<JournalPatch> patches;
  // The run's writes to positions that a later write of it writes again (a list that names a
  // tile twice): a run stopped between the two leaves the earlier bytes there. Empty when no
  // position is written twice.
  std::vector<JournalWrite> overridden;
  // As the run found them (records of version 3 on; 0 before, and then not put back).
  std::uint32_t old_permissions = 0;
  std::int64_t old_modified_time = 0;  // ns since 1970 UTC

  bool operator==(const JournalFile&) const = default;
};

enum class ListKind : std::uint8_t { file = 0, symbolic_link = 1 };

// The list as the run read it, to tell it from any list saved since: the file, and what
// shows that it changed.
struct ListIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  std::uint64_t size = 0;
  std::int64_t change_time = 0;  // ns since 1970 UTC

  bool operator==(const ListIdentity&) const = default;
};

struct RunRecord {
  // The record version it was read from; what the undo may check depends on it (a run of
  // version 2 recorded no new report, no modes and no times).
  std::uint32_t version = 3;
  // When the run began (the file system's clock): an entry changed before it stood there
  // during the run.
  std::int64_t run_time = 0;
  std::uint32_t record_count = 0;
  std::vector<JournalFile> files;  // the property and art files, in the run's order
  // The report as stored, or as the run creates it, what it held before the run, and what
  // the run writes there.
  std::string report_entry;
  bool report_existed = false;
  std::string old_report;
  std::uint32_t report_permissions = 0;
  std::int64_t report_modified_time = 0;
  std::string new_report;
  // The list as stored (VOXLIST.LST where the system does not tell), and its bytes.
  std::string list_entry;
  ListKind list_kind = ListKind::file;
  std::string list_link_target;  // for a list that was a symbolic link
  std::uint32_t list_permissions = 0;
  std::int64_t list_modified_time = 0;
  ListIdentity list_read_as;
  std::string list_bytes;

  bool operator==(const RunRecord&) const = default;
};

// A list an undo put back: what it put back, and (once done) which file now holds it.
struct ListRecord {
  std::string entry;  // the list's name as the undo stored it
  std::uint64_t length = 0;
  std::uint32_t crc = 0;  // CRC-32 of its bytes
  ListKind kind = ListKind::file;
  std::string link_target;
  // The file after the put-back; all 0 in a record of version 2, which kept none.
  ListIdentity stored_as;

  bool operator==(const ListRecord&) const = default;
};

// Appended, flushed, before an undo's first change: a stopped undo is finished by the next.
struct UndoIntent {
  // The run record it undoes: where it begins, how long it is, and its trailer's CRC-32, so
  // that no other record is ever taken for it.
  std::uint64_t run_start = 0;
  std::uint64_t run_length = 0;
  std::uint32_t run_crc = 0;
  // Where the records the undo ends begin: the run's, or records of lists put back right
  // before it, which the run superseded.
  std::uint64_t records_start = 0;
  bool journal_goes = false;  // no run is left below: the journal is removed at the end
  bool puts_list_back = false;
  ListRecord list;  // the list it puts back, stored_as unknown yet

  bool operator==(const UndoIntent&) const = default;
};

// Appended, flushed, once everything the undo put back is on the disk and confirmed.
struct UndoDone {
  std::uint64_t intent_start = 0;
  bool put_list_back = false;
  ListRecord list;  // with the file that holds it

  bool operator==(const UndoDone&) const = default;
};

// Runs dropped from the journal by a shortening.
struct RunsDropped {
  std::uint64_t count = 0;
  std::int64_t newest_run_time = 0;

  bool operator==(const RunsDropped&) const = default;
};

}  // namespace brenthusk
