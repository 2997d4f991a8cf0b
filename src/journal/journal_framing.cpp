/*
 * Builds the frames around the journal's record bodies and takes them apart again, on bytes in
 * memory; reading and writing the disk is left to the callers. Writing puts a header in front of
 * an encoded body and a trailer behind it, both carrying the whole length. Reading checks magic,
 * checksum and least length of each end before its numbers are used, and decode_record then holds
 * both ends and the checksum over header and body against each other before it has the body
 * decoded.
 */
#include "journal/journal_framing.h"

#include <algorithm>

#include "journal/journal_numbers.h"
#include "services/checksum.h"

namespace brenthusk::journal_format {

namespace {

// Neither this nor u64_at checks the size, so callers make sure of it first.
std::uint32_t u32_at(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint32_t>(little_endian(bytes.substr(at, 4)));
}

std::uint64_t u64_at(std::string_view bytes, std::size_t at) {
  return little_endian(bytes.substr(at, 8));
}

// A record's header of this whole length.
std::string record_header(std::uint64_t length) {
  std::string header(record_magic);
  put_u32(header, record_version);
  put_u64(header, length);
  // The checksum is taken before put_u32 appends it, so it covers just the 20 bytes of magic,
  // version and length.
  put_u32(header, crc32(header));
  return header;
}

}  // namespace

std::string file_header() {
  std::string header(file_magic);
  put_u32(header, layout_version);
  put_u32(header, crc32(header));
  return header;
}

FileHeader file_header_kind(std::string_view first_bytes) {
  if (first_bytes.size() < file_header_size) {
    // What a run stopped while it created the journal leaves: the journal's start, or blocks
    // the system had not written yet.
    const std::string ours = file_header();
    // An empty file passes here as a beginning of no bytes, and so counts as unfinished.
    const bool beginning = ours.compare(0, first_bytes.size(), first_bytes) == 0;
    const bool zeros = first_bytes.find_first_not_of('\0') == std::string_view::npos;
    return beginning || zeros ? FileHeader::unfinished : FileHeader::foreign;
  }
  const std::string_view header = first_bytes.substr(0, file_header_size);
  // The checksum is tested before the version is looked at, so a damaged header is foreign and
  // never mistaken for a newer layout.
  if (header.substr(0, file_magic.size()) != file_magic ||
      crc32(header.substr(0, 20)) != u32_at(header, 20)) {
    return FileHeader::foreign;
  }
  const std::uint32_t version = u32_at(header, 16);
  if (version == layout_version) return FileHeader::ours;
  return version > layout_version ? FileHeader::newer_layout : FileHeader::foreign;
}

bool is_journal_beginning(std::string_view first_bytes) {
  const auto zeros = [](std::string_view bytes) {
    return bytes.find_first_not_of('\0') == std::string_view::npos;
  };
  const std::string_view head = first_bytes.substr(0, file_header_size);
  if (head.size() < file_header_size) return file_header_kind(head) == FileHeader::unfinished;
  // A whole header of zero bytes is foreign to file_header_kind, which allows zeros only in a
  // shorter one, so they are let through here.
  if (file_header_kind(head) != FileHeader::ours && !zeros(head)) return false;
  const std::string_view header = first_bytes.substr(file_header_size, record_header_size);
  if (header.size() == record_header_size) return record_frame(header).has_value() || zeros(header);
  // A record header cut short is judged by its magic alone: of 12 bytes the first 8 are compared,
  // of 5 all 5. With nothing behind the file header the comparison is of empty views and passes.
  const std::string_view magic =
      record_magic.substr(0, std::min(record_magic.size(), header.size()));
  return header.substr(0, magic.size()) == magic || zeros(header);
}

std::string framed_record(std::string_view body) {
  // A body of 100 bytes gives 24 + 100 + 24 = 148, the length that both header and trailer state.
  const std::uint64_t length = record_header_size + body.size() + trailer_size;
  std::string whole;
  whole.reserve(static_cast<std::size_t>(length));
  whole += record_header(length);
  whole += body;
  // Here `whole` still ends with the body, which is the range decode_record sums again.
  whole += encode_trailer(length, crc32(whole));
  return whole;
}

std::string encode_run_record(const RunRecord& run) {
  return framed_record(encode_body(run));
}

std::string encode_run_record_start(const RunRecord& run, std::uint64_t list_length) {
  const std::string body = encode_body_start(run, list_length);
  // The list's bytes are counted in the length though they are not in `body`, so exactly
  // `list_length` of them must follow before the trailer.
  return record_header(record_header_size + body.size() + list_length + trailer_size) + body;
}

std::string encode_trailer(std::uint64_t length, std::uint32_t crc) {
  std::string trailer;
  put_u64(trailer, length);
  put_u32(trailer, crc);
  put_u32(trailer, crc32(trailer));
  trailer += trailer_magic;
  return trailer;
}

std::string encode_list_record(const ListRecord& record) {
  return framed_record(encode_body(record));
}

std::string encode_intent(const UndoIntent& intent) {
  return framed_record(encode_body(intent));
}

std::string encode_done(const UndoDone& done) {
  return framed_record(encode_body(done));
}

std::optional<RecordKind> record_kind(const RecordFrame& frame, std::string_view first_body_byte) {
  return body_kind(frame.version, first_body_byte);
}

std::optional<RecordFrame> record_frame(std::string_view header) {
  if (header.size() != record_header_size ||
      header.substr(0, record_magic.size()) != record_magic ||
      crc32(header.substr(0, 20)) != u32_at(header, 20)) {
    return std::nullopt;
  }
  const RecordFrame frame{u32_at(header, 8), u64_at(header, 12)};
  // A version above record_version passes, so that callers can tell a newer record from a damaged
  // one. The least length, 48, keeps a later subtraction of header and trailer from wrapping below
  // zero.
  if (frame.version == 0 || frame.length < record_header_size + trailer_size) return std::nullopt;
  return frame;
}

std::optional<std::uint64_t> trailer_record_length(std::string_view trailer) {
  if (trailer.size() != trailer_size || trailer.substr(16) != trailer_magic ||
      crc32(trailer.substr(0, 12)) != u32_at(trailer, 12)) {
    return std::nullopt;
  }
  const std::uint64_t length = u64_at(trailer, 0);
  if (length < record_header_size + trailer_size) return std::nullopt;
  return length;
}

// Checks nothing: the trailer must be whole, and is sound only if trailer_record_length accepted
// it.
std::uint32_t trailer_crc(std::string_view trailer) {
  return u32_at(trailer, 8);
}

DecodedRecord decode_record(std::string_view whole) {
  // The reading starts as damaged, so each early return below reports damage unless it sets
  // something else.
  DecodedRecord decoded;
  if (whole.size() < record_header_size + trailer_size) return decoded;
  const std::optional<RecordFrame> frame = record_frame(whole.substr(0, record_header_size));
  const std::string_view trailer = whole.substr(whole.size() - trailer_size);
  const std::optional<std::uint64_t> length = trailer_record_length(trailer);
  if (!frame || !length || frame->length != whole.size() || *length != whole.size() ||
      crc32(whole.substr(0, whole.size() - trailer_size)) != trailer_crc(trailer)) {
    return decoded;
  }
  decoded.version = frame->version;
  // Tested only after the checksum holds, so damage is not reported as a newer version. The body
  // is left undecoded, with only the version filled in.
  if (frame->version > record_version) {
    decoded.reading = RecordReading::newer_version;
    return decoded;
  }
  std::optional<DecodedBody> body = decode_body(
      frame->version,
      whole.substr(record_header_size, whole.size() - record_header_size - trailer_size));
  if (!body) return decoded;
  decoded.reading = RecordReading::sound;
  decoded.kind = body->kind;
  decoded.run = std::move(body->run);
  decoded.record = std::move(body->record);
  decoded.intent = std::move(body->intent);
  decoded.done = std::move(body->done);
  decoded.dropped = body->dropped;
  return decoded;
}

}  // namespace brenthusk::journal_format
