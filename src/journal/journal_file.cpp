#include "journal/journal_file.h"

#include <algorithm>
#include <utility>

#include "services/channel_errors.h"
#include "services/channels.h"
#include "services/checksum.h"
#include "services/failures.h"
#include "services/file_checks.h"
#include "services/file_steps.h"

namespace brenthusk {

namespace {

using journal_format::file_header_size;
using journal_format::record_header_size;
using journal_format::trailer_size;
using platform::IoError;

// What the help line says to do about a journal this tool cannot add to.
constexpr std::string_view not_understood_help =
    "the run keeps an undo journal and cannot add to this one, so nothing was changed; move it "
    "away, or use the brenthusk that wrote it";

// How much of the journal a search for its newest whole record reads at a time.
constexpr std::size_t scan_window = 64 * 1024;

// The smallest end a record can have: behind the file header, a header and a trailer.
constexpr std::uint64_t lowest_record_end = file_header_size + record_header_size + trailer_size;

struct WholeRecord {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
};

// The newest whole record, searched for backwards from `length` through the trailer marks: a
// run stopped while appending leaves the beginning of a record behind the last whole one, and
// a damaged record hides only itself.
std::optional<WholeRecord> newest_whole_record(const OpenJournal& journal, std::uint64_t length) {
  if (const auto start = record_ending_at(journal, length)) return WholeRecord{*start, length};
  const std::string_view mark = journal_format::trailer_magic;
  std::uint64_t high = length;  // every end still to look at lies at or below this
  while (high >= lowest_record_end) {
    const std::uint64_t low = high - std::min<std::uint64_t>(high - file_header_size, scan_window);
    const std::string window =
        read_journal_bytes(journal, low, static_cast<std::size_t>(high - low));
    for (std::uint64_t end = low + window.size(); end >= low + trailer_size; --end) {
      if (end < lowest_record_end) break;
      const std::size_t mark_at = static_cast<std::size_t>(end - low) - mark.size();
      if (std::string_view(window).substr(mark_at, mark.size()) != mark) continue;
      if (const auto start = record_ending_at(journal, end)) return WholeRecord{*start, end};
    }
    if (low == file_header_size) break;
    // An end whose trailer begins below this window is looked at in the next one.
    high = low + trailer_size - 1;
  }
  return std::nullopt;
}

// What the bytes behind the newest whole record are.
JournalRest rest_behind(const OpenJournal& journal, std::uint64_t end, std::uint64_t length) {
  if (end == length) return JournalRest::none;
  const std::string header = read_journal_bytes(journal, end, record_header_size);
  // Shorter than a header: the beginning of one, or bytes appended.
  if (length - end < record_header_size) {
    const std::string_view magic = journal_format::record_magic;
    const bool beginning =
        magic.substr(0, std::min(magic.size(), header.size())) ==
        std::string_view(header).substr(0, std::min(magic.size(), header.size()));
    const bool zeros = header.find_first_not_of('\0') == std::string::npos;
    return beginning || zeros ? JournalRest::torn : JournalRest::damaged;
  }
  if (const auto frame = journal_format::record_frame(header)) {
    return end + frame->length > length ? JournalRest::torn : JournalRest::damaged;
  }
  // Blocks the system had not written yet when a run was stopped read as zero bytes.
  return header.find_first_not_of('\0') == std::string::npos ? JournalRest::torn
                                                             : JournalRest::damaged;
}

}  // namespace

OpenJournal::OpenJournal(platform::Platform& system, platform::FileHandle handle, std::string entry)
    : system_(&system), handle_(handle), entry_(std::move(entry)) {}

OpenJournal::~OpenJournal() {
  close_quietly();
}

OpenJournal::OpenJournal(OpenJournal&& other) noexcept
    : system_(other.system_),
      handle_(other.handle_),
      entry_(std::move(other.entry_)),
      open_(std::exchange(other.open_, false)) {}

OpenJournal& OpenJournal::operator=(OpenJournal&& other) noexcept {
  if (this == &other) return *this;
  close_quietly();
  system_ = other.system_;
  handle_ = other.handle_;
  entry_ = std::move(other.entry_);
  open_ = std::exchange(other.open_, false);
  return *this;
}

void OpenJournal::close_quietly() noexcept {
  if (!open_) return;
  open_ = false;
  system_->close_file(handle_);
}

void OpenJournal::close() {
  if (!open_) return;
  open_ = false;
  const platform::Refusal closed = system_->close_file(handle_);
  if (closed != IoError::none) {
    fail_on_file(*system_, close_failure(closed), entry_, FileStep::closing, closed);
  }
}

std::optional<OpenJournal> open_journal(platform::Platform& system, const std::string& name) {
  // Looked at first, as every file the tool writes: a link, a special file or a journal of
  // several names, whose other names an append would change too, is refused unopened. A
  // missing one is no refusal, even where the directory takes no new entry: an undo then has
  // nothing to undo, and a run creates the journal itself.
  if (!FileChecks(system).to_write_if_there(name, ChannelMode::positioned_update,
                                            OtherNames::refused)) {
    return std::nullopt;
  }
  const platform::OpenResult opened = system.open_file(name, platform::FileAccess::read_write);
  if (opened.error == IoError::file_missing) return std::nullopt;
  const std::string found = opened.entry.empty() ? name : opened.entry;
  if (opened.error != IoError::none) {
    fail_on_file(system, open_failure(opened.error, ChannelMode::positioned_update), found,
                 FileStep::opening, opened.error);
  }
  return OpenJournal(system, opened.handle, found);
}

void refuse_unknown_journal(platform::Platform& system, journal_format::FileHeader header,
                            const std::string& entry) {
  using journal_format::FileHeader;
  if (header != FileHeader::foreign && header != FileHeader::newer_layout) return;
  FileScene context = file_context(system, entry, FileStep::reading, IoError::none);
  context.finding = header == FileHeader::newer_layout
                        ? "was written by a newer brenthusk"
                        : "is not an undo journal of brenthusk, or its beginning is damaged";
  context.help = not_understood_help;
  fail_run(Failure::path_file_access_error, std::move(context));
}

JournalTail read_journal_tail(const OpenJournal& journal) {
  JournalTail tail;
  tail.length = length_or_fail(journal.system(), journal.handle(), journal.entry());
  const std::size_t head = static_cast<std::size_t>(
      std::min<std::uint64_t>(tail.length, journal_format::file_header_size));
  tail.header = journal_format::file_header_kind(read_journal_bytes(journal, 0, head));
  if (tail.header != journal_format::FileHeader::ours) return tail;
  if (const auto newest = newest_whole_record(journal, tail.length)) {
    tail.end = newest->end;
    tail.newest_start = newest->start;
  }
  tail.rest = rest_behind(journal, tail.end, tail.length);
  return tail;
}

std::optional<std::uint64_t> record_ending_at(const OpenJournal& journal, std::uint64_t end) {
  if (end < lowest_record_end) return std::nullopt;
  const auto length = journal_format::trailer_record_length(
      read_journal_bytes(journal, end - trailer_size, trailer_size));
  if (!length || *length > end - file_header_size) return std::nullopt;
  const std::uint64_t start = end - *length;
  const auto frame =
      journal_format::record_frame(read_journal_bytes(journal, start, record_header_size));
  if (!frame || frame->length != *length) return std::nullopt;
  return start;
}

std::optional<journal_format::RecordKind> record_kind_at(const OpenJournal& journal,
                                                         std::uint64_t start) {
  const std::string bytes = read_journal_bytes(journal, start, record_header_size + 1);
  if (bytes.size() < record_header_size) return std::nullopt;
  const auto frame =
      journal_format::record_frame(std::string_view(bytes).substr(0, record_header_size));
  if (!frame) return std::nullopt;
  return journal_format::record_kind(*frame, std::string_view(bytes).substr(record_header_size));
}

std::string read_journal_bytes(const OpenJournal& journal, std::uint64_t offset, std::size_t size) {
  return read_or_fail(journal.system(), journal.handle(), journal.entry(), offset, size);
}

std::string read_journal_block(const OpenJournal& journal, std::uint64_t offset, std::size_t size) {
  std::string bytes = read_journal_bytes(journal, offset, size);
  if (bytes.size() != size) {
    fail_on_file(journal.system(), Failure::device_io_error, journal.entry(), FileStep::reading,
                 IoError::none, offset + bytes.size());
  }
  return bytes;
}

std::uint32_t journal_crc(const OpenJournal& journal, std::uint64_t offset, std::uint64_t length) {
  std::uint32_t crc = 0;
  for (std::uint64_t done = 0; done < length;) {
    const auto size =
        static_cast<std::size_t>(std::min<std::uint64_t>(journal_block, length - done));
    crc = crc32(read_journal_block(journal, offset + done, size), crc);
    done += size;
  }
  return crc;
}

std::optional<std::uint64_t> first_difference_from_journal(
    const OpenJournal& journal, std::uint64_t offset, std::uint64_t count,
    platform::FileHandle file, const std::string& name, std::uint64_t length) {
  const std::uint64_t common = std::min(length, count);
  for (std::uint64_t position = 0; position < common;) {
    const auto size =
        static_cast<std::size_t>(std::min<std::uint64_t>(journal_block, common - position));
    const std::string held = read_or_fail(journal.system(), file, name, position, size);
    const std::string kept = read_journal_block(journal, offset + position, size);
    const auto differs = std::mismatch(held.begin(), held.end(), kept.begin());
    if (differs.first != held.end() || held.size() < size) {
      return position + static_cast<std::uint64_t>(differs.first - held.begin());
    }
    position += size;
  }
  if (length != count) return common;
  return std::nullopt;
}

std::string run_head_bytes(const OpenJournal& journal, std::uint32_t version,
                           std::uint64_t body_start, std::uint64_t body_length,
                           std::uint64_t available) {
  // Doubled until it reaches the list's bytes: a run's other parts are seldom more than a
  // block, and the whole is read at most twice over.
  std::uint64_t size = std::min<std::uint64_t>(journal_block, available);
  while (true) {
    std::string beginning = read_journal_block(journal, body_start, static_cast<std::size_t>(size));
    journal_format::RunHead head;
    if (size == available ||
        journal_format::decode_run_head(version, beginning, body_length, head) !=
            journal_format::HeadReading::wants_more) {
      return beginning;
    }
    size = std::min<std::uint64_t>(size * 2, available);
  }
}

ReadRun read_run_record(const OpenJournal& journal, std::uint64_t start, std::uint64_t end) {
  ReadRun run;
  const std::uint64_t length = end - start;
  const auto frame =
      journal_format::record_frame(read_journal_bytes(journal, start, record_header_size));
  const std::string trailer = read_journal_bytes(journal, end - trailer_size, trailer_size);
  const auto trailer_length = journal_format::trailer_record_length(trailer);
  if (!frame || frame->length != length || trailer_length != length) return run;
  run.version = frame->version;
  if (frame->version > journal_format::record_version) {
    run.reading = journal_format::RecordReading::newer_version;
    return run;
  }
  if (journal_crc(journal, start, length - trailer_size) != journal_format::trailer_crc(trailer)) {
    return run;
  }
  const std::uint64_t body_start = start + record_header_size;
  const std::uint64_t body_length = length - record_header_size - trailer_size;
  const std::string beginning =
      run_head_bytes(journal, frame->version, body_start, body_length, body_length);
  journal_format::RunHead head;
  if (journal_format::decode_run_head(frame->version, beginning, body_length, head) !=
      journal_format::HeadReading::sound) {
    return run;
  }
  run.reading = journal_format::RecordReading::sound;
  run.run = std::move(head.run);
  run.list_offset = body_start + head.list_offset;
  run.list_length = head.list_length;
  return run;
}

}  // namespace brenthusk
