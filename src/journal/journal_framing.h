// The undo journal's bytes: a file header, then its records, oldest first. Every number is
// little-endian and every text a count of bytes followed by the bytes, so that a journal
// written on one system is read the same on any other.
//
//   file header, 24 bytes:   "BRENTHUSK UNDO\r\n", layout version (u32), CRC-32 of the 20
//                            bytes before it (u32)
//   record header, 24 bytes: "UNDO-RUN", record version (u32), the record's whole length
//                            (u64), CRC-32 of the 20 bytes before it (u32)
//   record body:             as journal_codec.h lays it out
//   record trailer, 24 bytes: the record's whole length (u64), CRC-32 of the header and the
//                            body (u32), CRC-32 of the 12 bytes before it (u32), "UNDO-END"
//
// The trailer lets a reader find the newest record from the file's end with one small read,
// and a record cut short by a stopped run shows as one whose end is missing. The layout
// version covers this framing; the record version covers the body, so that a later format of
// the body can be appended behind records of this one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "journal/journal_codec.h"
#include "journal/journal_records.h"

namespace brenthusk::journal_format {

inline constexpr std::string_view file_magic = "BRENTHUSK UNDO\r\n";
inline constexpr std::string_view record_magic = "UNDO-RUN";
inline constexpr std::string_view trailer_magic = "UNDO-END";
inline constexpr std::uint32_t layout_version = 1;
inline constexpr std::size_t file_header_size = 24;
inline constexpr std::size_t record_header_size = 24;
inline constexpr std::size_t trailer_size = 24;

// The file header of this layout.
std::string file_header();

enum class FileHeader : std::uint8_t {
  ours,          // this layout
  newer_layout,  // a whole header, of a layout this tool does not know
  unfinished,    // shorter than a header: a beginning of ours, or zero bytes
  foreign,       // anything else: not a journal, or its header damaged
};
// What the file's first bytes (its whole header, or all of it when shorter) show it to be.
FileHeader file_header_kind(std::string_view first_bytes);

// Whether a file's first bytes (its first file_header_size + record_header_size, or all of it
// when shorter) can begin a journal being written: a beginning of the file header, then of an
// record's header, either perhaps still zero bytes where the system had not written its blocks.
bool is_journal_beginning(std::string_view first_bytes);

// A record's body framed by its header and trailer, in one piece to write.
std::string framed_record(std::string_view body);
// A run's record: header, body and trailer, in one piece to write.
std::string encode_run_record(const RunRecord& run);
// The records of what an undo does and did, framed.
std::string encode_list_record(const ListRecord& record);
std::string encode_intent(const UndoIntent& intent);
std::string encode_done(const UndoDone& done);

// A run's record in three pieces, so that a large list is copied into the journal from its
// file rather than held in memory: encode_run_record_start gives the header (with the whole
// length) and the body up to the list's length, for a record whose list_bytes are empty and
// whose list has `list_length` bytes; the list's bytes follow; then encode_trailer, from the
// record's whole length and the CRC-32 of everything before the trailer. Together they are
// encode_run_record's.
std::string encode_run_record_start(const RunRecord& run, std::uint64_t list_length);
std::string encode_trailer(std::uint64_t length, std::uint32_t crc);

struct RecordFrame {
  std::uint32_t version = 0;
  std::uint64_t length = 0;  // header, body and trailer
};
// The frame a record's 24 header bytes give; none when they are not a whole, sound header.
std::optional<RecordFrame> record_frame(std::string_view header);
// The record's length a trailer's 24 bytes give; none when they are not a sound trailer.
std::optional<std::uint64_t> trailer_record_length(std::string_view trailer);
// The kind a record of this frame says it is, from the first byte of its body (none needed
// for version 1); none for a kind or version this tool does not know. Not checked against
// the record's checksum: decode_record does that.
std::optional<RecordKind> record_kind(const RecordFrame& frame, std::string_view first_body_byte);

enum class RecordReading : std::uint8_t { sound, damaged, newer_version };
struct DecodedRecord {
  RecordReading reading = RecordReading::damaged;
  std::uint32_t version = 0;
  RecordKind kind = RecordKind::run;  // when sound
  RunRecord run;                      // the one filled is the kind's
  ListRecord record;
  UndoIntent intent;
  UndoDone done;
  RunsDropped dropped;
};
// One whole record, header to trailer: checked against its checksum, then read. A record
// whose checksum holds but whose body is not one this tool writes is damaged too.
DecodedRecord decode_record(std::string_view whole);

// The CRC-32 that a record's trailer holds: of its header and body. What an undo's intent
// names its run by.
std::uint32_t trailer_crc(std::string_view trailer);

}  // namespace brenthusk::journal_format
