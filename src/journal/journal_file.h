// The undo journal on the disk: finding and opening it, refusing one that is not ours, finding
// its newest whole record from its end, and reading records back. Shared by the run, which
// appends to it, and the undo, which takes its newest record off again. A refusal of the
// system ends either with the failure the file channels give it (fail_run).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "journal/journal_framing.h"
#include "platform/platform.h"

namespace brenthusk {

// The journal's name, found in any case and created in upper case.
inline constexpr std::string_view journal_name = "!UNDO.DAT";

// The journal open for reading and writing; closed when this goes, a failure then passed over.
class OpenJournal {
 public:
  OpenJournal(platform::Platform& system, platform::FileHandle handle, std::string entry);
  ~OpenJournal();
  OpenJournal(OpenJournal&& other) noexcept;
  OpenJournal& operator=(OpenJournal&& other) noexcept;
  OpenJournal(const OpenJournal&) = delete;
  OpenJournal& operator=(const OpenJournal&) = delete;

  platform::Platform& system() const { return *system_; }
  platform::FileHandle handle() const { return handle_; }
  // As the directory stores it, or as it was opened where the system does not say.
  const std::string& entry() const { return entry_; }
  // Closes it now; a failure ends the run.
  void close();
  // Closes it now, a failure passed over: for putting things back after another failure.
  void close_quietly() noexcept;

 private:
  platform::Platform* system_;
  platform::FileHandle handle_;
  std::string entry_;
  bool open_ = true;
};

// Opens the journal for reading and writing; none when there is no journal. Any other
// refusal ends the run as a positioned update's open would.
std::optional<OpenJournal> open_journal(platform::Platform& system, const std::string& name);

// A journal that is not one of ours, or of a layout this tool does not know, is neither added
// to nor read: 75, its help line saying what the journal `entry` was found to be. Any other
// header passes.
void refuse_unknown_journal(platform::Platform& system, journal_format::FileHeader header,
                            const std::string& entry);

// What lies between the newest whole record and the file's end.
enum class JournalRest : std::uint8_t {
  none,
  torn,     // the beginning of a record whose end never reached the disk: a run stopped there
  damaged,  // bytes that are neither a whole record nor the beginning of one
};

struct JournalTail {
  std::uint64_t length = 0;  // the file's
  journal_format::FileHeader header = journal_format::FileHeader::ours;
  // Where the newest whole record ends (after the file header when there is none), and where
  // it begins (equal to `end` when there is none). Known only for a header of ours.
  std::uint64_t end = journal_format::file_header_size;
  std::uint64_t newest_start = journal_format::file_header_size;
  JournalRest rest = JournalRest::none;
};

// Reads the header and then finds the newest whole record from the end: where the journal is
// as a run leaves it, with three small reads.
JournalTail read_journal_tail(const OpenJournal& journal);

// The start of the whole record that ends at `end`, judged by its trailer and its header; none
// when no sound record ends there.
std::optional<std::uint64_t> record_ending_at(const OpenJournal& journal, std::uint64_t end);

// One record met on a walk back over the journal: [start, end).
struct RecordSpan {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
};

// What a walk back does after the visit of a record.
enum class WalkStep : std::uint8_t { go_on, stop };

// Why a walk back ended.
enum class WalkStop : std::uint8_t {
  reached_bottom,    // no record is left above its lowest end
  stopped_by_visit,  // the visit of the record ending at `at` said stop
  damaged_frame,     // no sound record ends at `at`
};

struct RecordWalk {
  // Where the walk stood when it ended: the start of the last record it went on past (the
  // walk's own `end` when none), which is also the end of the record it stopped at.
  std::uint64_t at = 0;
  WalkStop stop = WalkStop::reached_bottom;
};

// Walks back from `end` over the records that end above `lowest_end`, newest first, showing
// each to `visit(RecordSpan)` until it says stop, a frame is damaged or none is left. Only the
// frames are read, as record_ending_at reads them; the visit reads what it wants itself.
template <typename Visit>
RecordWalk walk_records_back(const OpenJournal& journal, std::uint64_t end,
                             std::uint64_t lowest_end, Visit&& visit) {
  while (end > lowest_end) {
    const std::optional<std::uint64_t> start = record_ending_at(journal, end);
    if (!start) return RecordWalk{end, WalkStop::damaged_frame};
    if (visit(RecordSpan{*start, end}) == WalkStep::stop) {
      return RecordWalk{end, WalkStop::stopped_by_visit};
    }
    end = *start;
  }
  return RecordWalk{end, WalkStop::reached_bottom};
}

// The walk back from `end` down to the file header.
template <typename Visit>
RecordWalk walk_records_back(const OpenJournal& journal, std::uint64_t end, Visit&& visit) {
  return walk_records_back(journal, end, journal_format::file_header_size,
                           std::forward<Visit>(visit));
}

// The kind of the sound-framed record that begins at `start`, from its header and the first
// byte of its body; none when no record of a kind this tool knows begins there.
std::optional<journal_format::RecordKind> record_kind_at(const OpenJournal& journal,
                                                         std::uint64_t start);

// The bytes [offset, offset + size) of the journal, fewer at its end.
std::string read_journal_bytes(const OpenJournal& journal, std::uint64_t offset, std::size_t size);

// How much of a record too large to hold is read at a time.
inline constexpr std::size_t journal_block = 256 * 1024;

// The bytes [offset, offset + size) of the journal, all of them: fewer means it was cut
// meanwhile, which fails as a device error there.
std::string read_journal_block(const OpenJournal& journal, std::uint64_t offset, std::size_t size);

// The CRC-32 of the journal's bytes [offset, offset + length), read a block at a time.
std::uint32_t journal_crc(const OpenJournal& journal, std::uint64_t offset, std::uint64_t length);

// The first offset where the open file of `length` bytes differs from the journal's bytes
// [offset, offset + count), its length included; none when it holds exactly those. Both are
// read a block at a time.
std::optional<std::uint64_t> first_difference_from_journal(
    const OpenJournal& journal, std::uint64_t offset, std::uint64_t count,
    platform::FileHandle file, const std::string& name, std::uint64_t length);

// A run's record without its list's bytes, which stay in the journal, to be read from there a
// block at a time: what lets an undo take back a run of a list far larger than its memory.
struct ReadRun {
  journal_format::RecordReading reading = journal_format::RecordReading::damaged;
  std::uint32_t version = 0;
  RunRecord run;                  // its list_bytes empty
  std::uint64_t list_offset = 0;  // in the journal
  std::uint64_t list_length = 0;
};
// Reads the sound-framed run record [start, end): checked against its checksum a block at a
// time, then its body read as far as the list's bytes.
ReadRun read_run_record(const OpenJournal& journal, std::uint64_t start, std::uint64_t end);

// The beginning of the body at `body_start`, of `body_length` bytes of which `available` are
// in the journal: as much as reaches the list's bytes of a run, or all there is.
std::string run_head_bytes(const OpenJournal& journal, std::uint32_t version,
                           std::uint64_t body_start, std::uint64_t body_length,
                           std::uint64_t available);

}  // namespace brenthusk
