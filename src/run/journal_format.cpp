/*
 * Turns undo entries into bytes and reads bytes back, giving an entry out only when its framing,
 * checksums and contents all hold. On the way out, a header with blank fields is put down first,
 * the body follows, the header is sealed with the length, and the trailer closes the entry over
 * everything before it. On the way in, decode_entry checks header and trailer against the real
 * size, then the checksum, then walks the body with BodyReader and asks is_consistent whether a
 * run could have done it. The put and decode functions for a body must go through the same fields
 * in the same order, since nothing in the bytes names a field.
 */
#include "run/journal_format.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "assign/summary_report.h"
#include "platform/name_match.h"
#include "services/checksum.h"

namespace brenthusk::journal_format {

namespace {

// Shifts rather than copies memory, so the lowest byte goes first on any machine: 0x01020304
// becomes 04 03 02 01.
void put_u32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((value >> shift) & 0xFFu);
}

void put_u64(std::string& out, std::uint64_t value) {
  for (int shift = 0; shift < 64; shift += 8) out += static_cast<char>((value >> shift) & 0xFFu);
}

void put_text(std::string& out, const std::string& text) {
  put_u64(out, text.size());
  out += text;
}

// Starts at the last byte, which is the highest: 2C 01 gives 1, then 1 * 256 + 44 = 300. Empty
// input gives 0, which is what a number read from a broken body comes out as.
std::uint64_t little_endian(std::string_view bytes) {
  std::uint64_t value = 0;
  for (std::size_t index = bytes.size(); index-- > 0;) {
    value = (value << 8) | static_cast<unsigned char>(bytes[index]);
  }
  return value;
}

// The caller must have checked the size first: substr throws when `at` lies past the end, and a
// short tail would be read as a smaller number.
std::uint32_t u32_at(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint32_t>(little_endian(bytes.substr(at, 4)));
}

std::uint64_t u64_at(std::string_view bytes, std::size_t at) {
  return little_endian(bytes.substr(at, 8));
}

// Reads the body front to back; any read past its end marks it broken and gives nothing, so
// that a count read from a damaged body never makes a read reach past it.
class BodyReader {
 public:
  // Holds a view, not a copy, so the entry's bytes must outlive the reader.
  explicit BodyReader(std::string_view body) : rest_(body) {}

  std::uint64_t u64() { return little_endian(take(8)); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(little_endian(take(4))); }
  unsigned char byte() {
    const std::string_view taken = take(1);
    return taken.empty() ? 0 : static_cast<unsigned char>(taken[0]);
  }
  // A byte other than 0 and 1 breaks the body instead of counting as true, so a flag has just one
  // spelling for each value.
  bool flag() {
    const std::string_view byte = take(1);
    if (!byte.empty() && byte[0] != 0 && byte[0] != 1) broken_ = true;
    return !byte.empty() && byte[0] == 1;
  }
  std::string text() {
    const std::uint64_t length = u64();
    // Compared in 64 bits before the cast below, so a length of 2^32 + 5 is not cut to 5 where
    // size_t has 32 bits.
    if (length > rest_.size()) {
      broken_ = true;
      return {};
    }
    return std::string(take(static_cast<std::size_t>(length)));
  }
  bool at_end() const { return rest_.empty(); }
  bool broken() const { return broken_; }

 private:
  // Once broken, it stays broken and gives nothing more, even for reads that would fit. The
  // decoders can therefore read a whole row of fields and ask broken() once at the end.
  std::string_view take(std::size_t count) {
    if (broken_ || count > rest_.size()) {
      broken_ = true;
      return {};
    }
    const std::string_view taken = rest_.substr(0, count);
    rest_.remove_prefix(count);
    return taken;
  }

  std::string_view rest_;
  bool broken_ = false;
};

// The field order here is the format that decode_run reads. The list's text must stay last,
// because encode_entry_start fills in its length as the final eight bytes.
void put_run_body(std::string& body, const JournalEntry& entry) {
  body += static_cast<char>(EntryKind::run);
  put_u64(body, entry.files.size());
  for (const JournalFile& file : entry.files) {
    put_text(body, file.entry);
    body += static_cast<char>(file.existed ? 1 : 0);
    put_u64(body, file.old_length);
    put_u64(body, file.new_length);
    put_u64(body, file.patches.size());
    for (const JournalPatch& patch : file.patches) {
      put_u64(body, patch.offset);
      put_text(body, patch.old_bytes);
      put_text(body, patch.new_bytes);
    }
    put_u64(body, file.overridden.size());
    for (const JournalWrite& write : file.overridden) {
      put_u64(body, write.offset);
      put_text(body, write.bytes);
    }
  }
  put_text(body, entry.report_entry);
  body += static_cast<char>(entry.report_existed ? 1 : 0);
  put_text(body, entry.old_report);
  put_text(body, entry.list_entry);
  put_text(body, entry.list_bytes);
}

std::optional<JournalEntry> decode_run(BodyReader& reader) {
  JournalEntry entry;
  // Each file and patch takes bytes of the body, so the counts cannot outrun it.
  const std::uint64_t file_count = reader.u64();
  // A huge count from a damaged body ends with the first read that runs out. The half-read file of
  // that round is still pushed, but the check at the end drops the whole entry.
  for (std::uint64_t file_index = 0; file_index < file_count && !reader.broken(); ++file_index) {
    JournalFile file;
    file.entry = reader.text();
    file.existed = reader.flag();
    file.old_length = reader.u64();
    file.new_length = reader.u64();
    const std::uint64_t patch_count = reader.u64();
    for (std::uint64_t index = 0; index < patch_count && !reader.broken(); ++index) {
      JournalPatch patch;
      patch.offset = reader.u64();
      patch.old_bytes = reader.text();
      patch.new_bytes = reader.text();
      file.patches.push_back(std::move(patch));
    }
    const std::uint64_t write_count = reader.u64();
    for (std::uint64_t index = 0; index < write_count && !reader.broken(); ++index) {
      JournalWrite write;
      write.offset = reader.u64();
      write.bytes = reader.text();
      file.overridden.push_back(std::move(write));
    }
    entry.files.push_back(std::move(file));
  }
  entry.report_entry = reader.text();
  entry.report_existed = reader.flag();
  entry.old_report = reader.text();
  entry.list_entry = reader.text();
  entry.list_bytes = reader.text();
  // Bytes left over refuse the entry as much as missing ones do: they mean the fields were not
  // laid out as read.
  if (reader.broken() || !reader.at_end()) return std::nullopt;
  return entry;
}

void put_record_body(std::string& body, const ListRecord& record) {
  body += static_cast<char>(EntryKind::list_put_back);
  put_text(body, record.entry);
  put_u64(body, record.length);
  put_u32(body, record.crc);
}

std::optional<ListRecord> decode_record(BodyReader& reader) {
  ListRecord record;
  record.entry = reader.text();
  record.length = reader.u64();
  record.crc = reader.u32();
  if (reader.broken() || !reader.at_end()) return std::nullopt;
  return record;
}

// The run writes only files of these names, in any case.
bool is_data_file_name(std::string_view name) {
  if (platform::same_name_ignoring_case(name, "SURFACE.DAT") ||
      platform::same_name_ignoring_case(name, "VOXEL.DAT")) {
    return true;
  }
  // 5 letters, 3 digits and 4 for the ending make 12, so "TILES007.ART" passes and "TILES7.ART"
  // does not. Testing the size first keeps substr(8) in range.
  if (name.size() != 12 || !platform::same_name_ignoring_case(name.substr(0, 5), "TILES") ||
      !platform::same_name_ignoring_case(name.substr(8), ".ART")) {
    return false;
  }
  return std::all_of(name.begin() + 5, name.begin() + 8,
                     [](char c) { return c >= '0' && c <= '9'; });
}

// Each patch is first checked alone against the two lengths, then the patches are sorted to find
// overlaps, and the overridden writes are looked up in that sorted order.
bool is_consistent_file(const JournalFile& file) {
  if (!is_data_file_name(file.entry)) return false;
  if (file.new_length < file.old_length || (!file.existed && file.old_length != 0)) return false;
  std::vector<const JournalPatch*> sorted;
  std::uint64_t highest_end = file.old_length;
  for (const JournalPatch& patch : file.patches) {
    if (patch.new_bytes.empty()) return false;
    // Asked by subtraction because offset plus size could wrap round to a small end that the
    // checks below would accept.
    if (patch.offset > std::numeric_limits<std::uint64_t>::max() - patch.new_bytes.size()) {
      return false;
    }
    const std::uint64_t end = patch.offset + patch.new_bytes.size();
    // How much of the patch lay in the old file. With an old length of 100, a patch of 20 bytes at
    // 90 ends at 110 and must hold 100 - 90 = 10 old bytes; one at 100 or later must hold none.
    // The first case also keeps the subtraction from going below zero.
    const std::uint64_t below_old_end =
        patch.offset >= file.old_length ? 0 : std::min(end, file.old_length) - patch.offset;
    if (patch.old_bytes.size() != below_old_end) return false;
    highest_end = std::max(highest_end, end);
    sorted.push_back(&patch);
  }
  // The highest end started at the old length, so a file without patches must keep its length, and
  // growth must be reached exactly by some patch. A gap between the old end and a patch is
  // accepted.
  if (highest_end != file.new_length) return false;
  std::sort(sorted.begin(), sorted.end(),
            [](const JournalPatch* a, const JournalPatch* b) { return a->offset < b->offset; });
  // Neighbours are enough once sorted. Patches may touch, as 10 to 20 and then 20 to 30, but two
  // at one offset fail because neither is empty.
  for (std::size_t index = 1; index < sorted.size(); ++index) {
    const JournalPatch& before = *sorted[index - 1];
    if (before.offset + before.new_bytes.size() > sorted[index]->offset) return false;
  }
  // An overridden write lies where the patches say the run wrote.
  for (const JournalWrite& write : file.overridden) {
    if (write.bytes.empty() ||
        write.offset > std::numeric_limits<std::uint64_t>::max() - write.bytes.size()) {
      return false;
    }
    // A write may span several touching patches, so the position jumps from one patch's end to the
    // next. With patches 10 to 20 and 20 to 30, a write of 10 bytes at 15 goes 15, 20, 30 and
    // stops past its end at 25.
    for (std::uint64_t position = write.offset; position < write.offset + write.bytes.size();) {
      // Finds the first patch that begins after the position. The one before it is the only one
      // that can cover the position, since patches do not overlap; with none before it, the write
      // starts outside them.
      const auto after = std::upper_bound(
          sorted.begin(), sorted.end(), position,
          [](std::uint64_t at, const JournalPatch* patch) { return at < patch->offset; });
      if (after == sorted.begin()) return false;
      const JournalPatch& covering = **(after - 1);
      const std::uint64_t end = covering.offset + covering.new_bytes.size();
      // The position lies in a gap behind the patch. Passing this test also means `end` is
      // greater, so the loop moves forward each round.
      if (position >= end) return false;
      position = end;
    }
  }
  return true;
}

// Overwrites bytes already in place and never lengthens the text, so the field must have been put
// down before.
void set_at(std::string& out, std::size_t at, std::uint64_t value, int bytes) {
  for (int index = 0; index < bytes; ++index) {
    out[at + static_cast<std::size_t>(index)] = static_cast<char>((value >> (8 * index)) & 0xFFu);
  }
}

// An entry's header, its length and checksum left for seal_header once the body is in.
void put_entry_header(std::string& out) {
  out += entry_magic;
  put_u32(out, entry_version);
  put_u64(out, 0);
  put_u32(out, 0);
}

// The entry's whole `length` and the checksum of its header, into the header at its start.
void seal_header(std::string& entry, std::uint64_t length) {
  // The length goes in before the checksum, which covers bytes 0 to 19 and so the length at 12 to
  // 19.
  set_at(entry, 12, length, 8);
  set_at(entry, 20, crc32(std::string_view(entry).substr(0, 20)), 4);
}

// A body framed by its header and trailer. The body is put in place behind the header, so that
// an entry holding a large list or report is not copied once more.
template <typename PutBody>
std::string framed(std::size_t body_size_hint, PutBody put_body) {
  std::string whole;
  // The hint only saves reallocation; a wrong one changes no byte of the result.
  whole.reserve(entry_header_size + body_size_hint + trailer_size);
  put_entry_header(whole);
  put_body(whole);
  const std::uint64_t length = whole.size() + trailer_size;
  // Must come before the trailer is made, whose checksum covers the sealed header too. A body of
  // 10 bytes gives a length of 24 + 10 + 24 = 58.
  seal_header(whole, length);
  whole += encode_trailer(length, crc32(whole));
  return whole;
}

}  // namespace

std::string file_header() {
  std::string header(file_magic);
  put_u32(header, layout_version);
  // The checksum is worked out before it is appended, so it covers just the 16 bytes of the magic
  // and the 4 of the version.
  put_u32(header, crc32(header));
  return header;
}

FileHeader file_header_kind(std::string_view first_bytes) {
  if (first_bytes.size() < file_header_size) {
    // What a run stopped while it created the journal leaves: the journal's start, or blocks
    // the system had not written yet.
    const std::string ours = file_header();
    // An empty file passes both tests and so counts as unfinished, not foreign.
    const bool beginning = ours.compare(0, first_bytes.size(), first_bytes) == 0;
    const bool zeros = first_bytes.find_first_not_of('\0') == std::string_view::npos;
    return beginning || zeros ? FileHeader::unfinished : FileHeader::foreign;
  }
  const std::string_view header = first_bytes.substr(0, file_header_size);
  if (header.substr(0, file_magic.size()) != file_magic ||
      crc32(header.substr(0, 20)) != u32_at(header, 20)) {
    return FileHeader::foreign;
  }
  // Looked at only after the checksum has held, so a damaged version number is not taken for a
  // newer layout.
  const std::uint32_t version = u32_at(header, 16);
  if (version == layout_version) return FileHeader::ours;
  return version > layout_version ? FileHeader::newer_layout : FileHeader::foreign;
}

std::string encode_entry(const JournalEntry& entry) {
  // The large parts, so that the body is made in one piece.
  std::size_t hint = entry.old_report.size() + entry.list_bytes.size() + 256;
  // The constants allow for the fixed fields: 41 bytes a file within its 64, and exactly 24 a
  // patch and 16 an overridden write.
  for (const JournalFile& file : entry.files) {
    hint += 64 + file.entry.size();
    for (const JournalPatch& patch : file.patches) {
      hint += 24 + patch.old_bytes.size() + patch.new_bytes.size();
    }
    for (const JournalWrite& write : file.overridden) hint += 16 + write.bytes.size();
  }
  return framed(hint, [&](std::string& body) { put_run_body(body, entry); });
}

std::string encode_entry_start(const JournalEntry& entry, std::uint64_t list_length) {
  std::string start;
  put_entry_header(start);
  // Needs list_bytes to be empty: only then are the last eight bytes the list's length and not
  // part of the list.
  put_run_body(start, entry);
  // The body ends with the list's text, whose bytes are left out: its length is the list's.
  set_at(start, start.size() - 8, list_length, 8);
  // Seals the length of an entry not yet complete: 200 bytes so far and a list of 1000 give 1224.
  // The trailer must carry the same number, or decode_entry refuses the entry.
  seal_header(start, start.size() + list_length + trailer_size);
  return start;
}

// The trailer has a checksum of its own over its first 12 bytes, so it can be judged without
// reading the entry before it.
std::string encode_trailer(std::uint64_t length, std::uint32_t crc) {
  std::string trailer;
  put_u64(trailer, length);
  put_u32(trailer, crc);
  put_u32(trailer, crc32(trailer));
  trailer += trailer_magic;
  return trailer;
}

std::string encode_list_record(const ListRecord& record) {
  return framed(64, [&](std::string& body) { put_record_body(body, record); });
}

std::optional<EntryKind> entry_kind(const EntryFrame& frame, std::string_view first_body_byte) {
  if (frame.version == 1) return EntryKind::run;
  if (frame.version != entry_version || first_body_byte.size() != 1) return std::nullopt;
  // The cast accepts any byte, even one that names no kind, so the value is compared before it is
  // given out.
  const auto kind = static_cast<EntryKind>(static_cast<unsigned char>(first_body_byte[0]));
  if (kind != EntryKind::run && kind != EntryKind::list_put_back) return std::nullopt;
  return kind;
}

std::optional<EntryFrame> entry_frame(std::string_view header) {
  if (header.size() != entry_header_size || header.substr(0, entry_magic.size()) != entry_magic ||
      crc32(header.substr(0, 20)) != u32_at(header, 20)) {
    return std::nullopt;
  }
  const EntryFrame frame{u32_at(header, 8), u64_at(header, 12)};
  // A version above this tool's is let through, so that decode_entry can tell a newer entry from a
  // damaged one.
  if (frame.version == 0 || frame.length < entry_header_size + trailer_size) return std::nullopt;
  return frame;
}

std::optional<std::uint64_t> trailer_entry_length(std::string_view trailer) {
  if (trailer.size() != trailer_size || trailer.substr(16) != trailer_magic ||
      crc32(trailer.substr(0, 12)) != u32_at(trailer, 12)) {
    return std::nullopt;
  }
  const std::uint64_t length = u64_at(trailer, 0);
  // An entry has at least 24 + 24 = 48 bytes, so a smaller length is refused even when the
  // checksum holds.
  if (length < entry_header_size + trailer_size) return std::nullopt;
  return length;
}

DecodedEntry decode_entry(std::string_view whole) {
  DecodedEntry decoded;
  // In fewer bytes header and trailer would overlap, and the sizes subtracted below would wrap.
  // The result starts as damaged, so returning it unchanged reports that.
  if (whole.size() < entry_header_size + trailer_size) return decoded;
  const std::optional<EntryFrame> frame = entry_frame(whole.substr(0, entry_header_size));
  const std::string_view trailer = whole.substr(whole.size() - trailer_size);
  const std::optional<std::uint64_t> length = trailer_entry_length(trailer);
  // Both stored lengths must equal the real size, so a header and a trailer from two different
  // entries do not pass as one.
  if (!frame || !length || frame->length != whole.size() || *length != whole.size() ||
      crc32(whole.substr(0, whole.size() - trailer_size)) != u32_at(trailer, 8)) {
    return decoded;
  }
  decoded.version = frame->version;
  // Comes after the checksum, so damage is not reported as a newer version; the body is left
  // unread.
  if (frame->version > entry_version) {
    decoded.reading = EntryReading::newer_version;
    return decoded;
  }
  BodyReader reader(
      whole.substr(entry_header_size, whole.size() - entry_header_size - trailer_size));
  // Version 1 knew runs alone, and wrote no kind.
  const auto kind = frame->version == 1 ? EntryKind::run : static_cast<EntryKind>(reader.byte());
  if (kind == EntryKind::list_put_back) {
    std::optional<ListRecord> record = decode_record(reader);
    if (!record || !platform::same_name_ignoring_case(record->entry, "VOXLIST.LST")) {
      return decoded;
    }
    decoded.kind = kind;
    decoded.record = std::move(*record);
  } else {
    if (kind != EntryKind::run) return decoded;
    std::optional<JournalEntry> entry = decode_run(reader);
    if (!entry || !is_consistent(*entry)) return decoded;
    decoded.kind = kind;
    decoded.entry = std::move(*entry);
  }
  // Set last, so a body that failed any check above still reads as damaged.
  decoded.reading = EntryReading::sound;
  return decoded;
}

bool is_consistent(const JournalEntry& entry) {
  for (std::size_t index = 0; index < entry.files.size(); ++index) {
    if (!is_consistent_file(entry.files[index])) return false;
    // Names are compared without regard to case, so "VOXEL.DAT" and "voxel.dat" count as one file
    // listed twice.
    for (std::size_t earlier = 0; earlier < index; ++earlier) {
      if (platform::same_name_ignoring_case(entry.files[earlier].entry, entry.files[index].entry)) {
        return false;
      }
    }
  }
  // A report that did not exist before the run cannot have old contents to put back.
  if (!entry.report_existed && !entry.old_report.empty()) return false;
  return platform::same_name_ignoring_case(entry.report_entry, summary_name) &&
         platform::same_name_ignoring_case(entry.list_entry, "VOXLIST.LST");
}

}  // namespace brenthusk::journal_format
