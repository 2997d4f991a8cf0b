// What the undo journal keeps of one run: everything needed to put the directory back as it
// was before the run. The run fills it from its plan before its first write, and --undo
// reads it back. Beside the runs, the list an undo put back. Plain records; the journal's
// format is in journal_format.h.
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

  bool operator==(const JournalFile&) const = default;
};

struct JournalEntry {
  std::vector<JournalFile> files;  // the property and art files, in the run's order
  // The report as stored, or as the run creates it, and what it held before the run.
  std::string report_entry;
  bool report_existed = false;
  std::string old_report;
  // The list as stored (VOXLIST.LST where the system does not tell), and its bytes.
  std::string list_entry;
  std::string list_bytes;

  bool operator==(const JournalEntry&) const = default;
};

// What an undo that put a run's list back leaves behind the entries that remain: that list,
// as it then stood in the list's place. An undo of the run before may replace exactly that
// list with its own, since the tool put it there, not the user. A run's entry behind it
// supersedes it: that run applied whatever list stood there.
struct ListRecord {
  std::string entry;  // the list's name as the undo stored it
  std::uint64_t length = 0;
  std::uint32_t crc = 0;  // CRC-32 of its bytes

  bool operator==(const ListRecord&) const = default;
};

}  // namespace brenthusk
