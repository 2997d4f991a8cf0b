/*
 * Turns journal records into the bytes of a body and back again. The put functions append fields
 * to one string, and the read functions take the same fields in the same order from a shared
 * BodyReader, so a change to one side needs the same change on the other. A failed read leaves the
 * reader broken for good, which lets the readers run on and leave the verdict to a check at the
 * end. Decoding goes from the kind to the fields of that kind and version, and a run decoded whole
 * or as a head must then pass is_consistent. A run can also be read from a beginning cut off
 * anywhere, with the same field readers but without that check.
 */
#include "journal/journal_codec.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "journal/journal_names.h"
#include "journal/journal_numbers.h"
#include "platform/name_match.h"

namespace brenthusk::journal_format {

namespace {

// The cast keeps the bit pattern, so a negative time survives: -1 goes out as eight bytes of 0xFF,
// and BodyReader::i64 casts it back.
void put_i64(std::string& out, std::int64_t value) {
  put_u64(out, static_cast<std::uint64_t>(value));
}

// Writes the number 0 or 1, not a digit character; BodyReader::flag takes any other value as
// damage.
void put_flag(std::string& out, bool value) {
  out += static_cast<char>(value ? 1 : 0);
}

void put_text(std::string& out, const std::string& text) {
  put_u64(out, text.size());
  out += text;
}

// Reads the body front to back; any read past its end marks it broken and gives nothing, so
// that a count read from a damaged body never makes a read reach past it.
class BodyReader {
 public:
  // `beyond` is how many bytes of the body follow those given, for a body read in part.
  explicit BodyReader(std::string_view body, std::uint64_t beyond = 0)
      : rest_(body), given_(body.size()), beyond_(beyond) {}

  std::uint64_t u64() { return little_endian(take(8)); }
  std::int64_t i64() { return static_cast<std::int64_t>(u64()); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(little_endian(take(4))); }
  // Gives 0 when there is nothing left, which is also a valid byte, so the caller has to look at
  // broken() to tell the two apart.
  unsigned char byte() {
    const std::string_view taken = take(1);
    return taken.empty() ? 0 : static_cast<unsigned char>(taken[0]);
  }
  bool flag() {
    const std::string_view byte = take(1);
    // A byte other than 0 or 1 breaks the reader but does not set short_, since further bytes
    // would not mend it.
    if (!byte.empty() && byte[0] != 0 && byte[0] != 1) broken_ = true;
    return !byte.empty() && byte[0] == 1;
  }
  std::string text() {
    const std::uint64_t length = u64();
    // The count is compared in 64 bits before it is narrowed to size_t, so a huge count cannot be
    // cut down to a small one that seems to fit. When the count itself could not be read, the
    // reader is already broken and take gives nothing.
    if (length > rest_.size()) {
      mark_short(length);
      broken_ = true;
      return {};
    }
    return std::string(take(static_cast<std::size_t>(length)));
  }
  // The count of the text that ends the body, and where its bytes begin, without reading
  // them; false unless they are all the body has left.
  bool last_text_place(std::uint64_t& offset, std::uint64_t& length) {
    // Example: a reader given 299 bytes with 700 beyond, whose count ends at byte 250, has 49
    // left. The offset is 250, and the count must be 49 + 700 = 749. Both outputs are set even
    // when the result is false, so they mean something only when it is true.
    length = u64();
    offset = given_ - rest_.size();
    return !broken_ && rest_.size() + beyond_ == length;
  }
  ListKind list_kind() {
    const unsigned char kind = byte();
    // Checked before the cast, so that no value outside the enum goes unnoticed into a record.
    if (kind > static_cast<unsigned char>(ListKind::symbolic_link)) broken_ = true;
    return static_cast<ListKind>(kind);
  }
  // The next `count` bytes as a body of their own.
  BodyReader part(std::uint64_t count) {
    // A part that does not fit breaks this reader and gives an empty one, whose first read of a
    // number or byte breaks it too. The part knows of no bytes beyond it: running out inside it is
    // damage, not a want of more.
    if (count > rest_.size()) {
      mark_short(count);
      broken_ = true;
      return BodyReader(std::string_view());
    }
    return BodyReader(take(static_cast<std::size_t>(count)));
  }
  bool broken() const { return broken_; }
  // Stricter than not being broken: bytes left over also make a body fail, so a decoder ends with
  // this check.
  bool whole() const { return !broken_ && rest_.empty(); }
  // Whether it broke only for want of bytes that follow those given.
  bool wants_more() const { return short_; }

 private:
  void mark_short(std::uint64_t count) {
    // Counts only for the first failure, so it must be called before broken_ is set, and with a
    // count larger than what is left, or the subtraction would wrap. With 10 bytes left and 20
    // beyond, a read of 30 is merely short, while one of 31 could not be met by the whole body and
    // is damage.
    if (!broken_ && count - rest_.size() <= beyond_) short_ = true;
  }
  std::string_view take(std::size_t count) {
    // Once broken, every later take gives nothing, even one of 0 bytes. That is why the field
    // readers need not check after each field.
    if (broken_ || count > rest_.size()) {
      mark_short(count);
      broken_ = true;
      return {};
    }
    const std::string_view taken = rest_.substr(0, count);
    rest_.remove_prefix(count);
    return taken;
  }

  // A view, not a copy: the bytes of the body must outlive the reader and the parts made from it.
  std::string_view rest_;
  std::size_t given_ = 0;
  // Stays 0 for a whole body and for a part, so for those any non-zero shortage is damage.
  std::uint64_t beyond_ = 0;
  bool broken_ = false;
  bool short_ = false;
};

void put_patches(std::string& body, const JournalFile& file) {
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

// Patches and overridden writes, as far as they are there whole; false when not all are.
bool read_patches(BodyReader& reader, JournalFile& file) {
  // Each patch takes bytes of the body, so the counts cannot outrun it.
  const std::uint64_t patch_count = reader.u64();
  // A damaged count may be anything up to the largest u64; the check for a broken reader ends the
  // loop as soon as the body runs out.
  for (std::uint64_t index = 0; index < patch_count && !reader.broken(); ++index) {
    JournalPatch patch;
    patch.offset = reader.u64();
    patch.old_bytes = reader.text();
    patch.new_bytes = reader.text();
    // The check comes before the push, so a patch cut in the middle is dropped while the whole
    // ones before it stay in the file. decode_run_beginning relies on this for a record that ends
    // early.
    if (reader.broken()) return false;
    file.patches.push_back(std::move(patch));
  }
  const std::uint64_t write_count = reader.u64();
  for (std::uint64_t index = 0; index < write_count && !reader.broken(); ++index) {
    JournalWrite write;
    write.offset = reader.u64();
    write.bytes = reader.text();
    if (reader.broken()) return false;
    file.overridden.push_back(std::move(write));
  }
  return !reader.broken();
}

void put_identity(std::string& body, const ListIdentity& identity) {
  put_u64(body, identity.volume);
  put_u64(body, identity.index);
  put_u64(body, identity.size);
  put_i64(body, identity.change_time);
}

ListIdentity read_identity(BodyReader& reader) {
  ListIdentity identity;
  identity.volume = reader.u64();
  identity.index = reader.u64();
  identity.size = reader.u64();
  identity.change_time = reader.i64();
  return identity;
}

// Holds the names and existed flags of all files together, apart from their lengths and patches.
// The file order here is the order in which put_run_body writes the details, and read_run_details
// matches them by position alone.
std::string run_summary(const RunRecord& run) {
  std::string summary;
  put_i64(summary, run.run_time);
  put_u32(summary, run.record_count);
  put_text(summary, run.list_entry);
  put_u64(summary, run.files.size());
  for (const JournalFile& file : run.files) {
    put_text(summary, file.entry);
    put_flag(summary, file.existed);
  }
  put_text(summary, run.report_entry);
  put_flag(summary, run.report_existed);
  return summary;
}

void put_run_body(std::string& body, const RunRecord& run) {
  body += static_cast<char>(RecordKind::run);
  const std::string summary = run_summary(run);
  // The length goes first so that read_summary can take the summary as a part of its own and tell
  // whether it was used up exactly.
  put_u64(body, summary.size());
  body += summary;
  for (const JournalFile& file : run.files) {
    put_u64(body, file.old_length);
    put_u64(body, file.new_length);
    put_u32(body, file.old_permissions);
    put_i64(body, file.old_modified_time);
    put_patches(body, file);
  }
  put_text(body, run.old_report);
  put_u32(body, run.report_permissions);
  put_i64(body, run.report_modified_time);
  put_text(body, run.new_report);
  body += static_cast<char>(run.list_kind);
  put_text(body, run.list_link_target);
  put_u32(body, run.list_permissions);
  put_i64(body, run.list_modified_time);
  put_identity(body, run.list_read_as);
  // The list's bytes must stay the last field: encode_body_start cuts them off the end, and
  // last_text_place expects nothing behind them.
  put_text(body, run.list_bytes);
}

bool read_summary(BodyReader& reader, RunRecord& run) {
  BodyReader summary = reader.part(reader.u64());
  run.run_time = summary.i64();
  run.record_count = summary.u32();
  run.list_entry = summary.text();
  // Each file takes bytes of the summary, so the count cannot outrun it.
  const std::uint64_t file_count = summary.u64();
  for (std::uint64_t index = 0; index < file_count && !summary.broken(); ++index) {
    JournalFile file;
    file.entry = summary.text();
    file.existed = summary.flag();
    run.files.push_back(std::move(file));
  }
  run.report_entry = summary.text();
  run.report_existed = summary.flag();
  // The summary must end exactly where its length says. Otherwise the files are dropped, so that
  // no details are read for a doubtful list of names; other fields may keep what was read, so the
  // result has to be checked first.
  if (!summary.whole()) {
    run.files.clear();
    return false;
  }
  return true;
}

// A run of version 3 as far as it is there: the summary, then the files whose details are
// whole. Gives how many files were read whole.
std::size_t read_run_details(BodyReader& reader, RunRecord& run) {
  std::size_t files_read = 0;
  for (JournalFile& file : run.files) {
    file.old_length = reader.u64();
    file.new_length = reader.u64();
    file.old_permissions = reader.u32();
    file.old_modified_time = reader.i64();
    // The file where reading stops is not counted, but it keeps its whole patches. The report and
    // list fields behind it are left at their defaults.
    if (!read_patches(reader, file)) return files_read;
    ++files_read;
  }
  // A cut from here on does not lower the count of files read; it shows only in the reader's
  // broken state.
  run.old_report = reader.text();
  run.report_permissions = reader.u32();
  run.report_modified_time = reader.i64();
  run.new_report = reader.text();
  run.list_kind = reader.list_kind();
  run.list_link_target = reader.text();
  run.list_permissions = reader.u32();
  run.list_modified_time = reader.i64();
  run.list_read_as = read_identity(reader);
  return files_read;
}

// The list's bytes, which end a run's body: read into the record, or, for a head, only where
// they lie.
bool read_list_bytes(BodyReader& reader, RunRecord& run, RunHead* head) {
  if (head == nullptr) {
    run.list_bytes = reader.text();
    return reader.whole();
  }
  return reader.last_text_place(head->list_offset, head->list_length);
}

std::optional<RunRecord> decode_run(BodyReader& reader, RunHead* head) {
  RunRecord run;
  if (!read_summary(reader, run)) return std::nullopt;
  // The count is not needed here: if any detail was cut, the reader is broken and read_list_bytes
  // gives false.
  read_run_details(reader, run);
  if (!read_list_bytes(reader, run, head)) return std::nullopt;
  return run;
}

// Versions 1 and 2: each file whole in its turn, then the report and the list. No modes,
// times or new report.
std::optional<RunRecord> decode_early_run(BodyReader& reader, std::uint32_t version,
                                          RunHead* head) {
  RunRecord run;
  run.version = version;
  const std::uint64_t file_count = reader.u64();
  for (std::uint64_t file_index = 0; file_index < file_count && !reader.broken(); ++file_index) {
    JournalFile file;
    file.entry = reader.text();
    file.existed = reader.flag();
    file.old_length = reader.u64();
    file.new_length = reader.u64();
    // The result may be passed over for the same reason: a broken reader ends this loop and makes
    // read_list_bytes fail, so the half-read file is thrown away with the run.
    read_patches(reader, file);
    run.files.push_back(std::move(file));
  }
  run.report_entry = reader.text();
  run.report_existed = reader.flag();
  run.old_report = reader.text();
  run.list_entry = reader.text();
  if (!read_list_bytes(reader, run, head)) return std::nullopt;
  return run;
}

void put_list_record(std::string& body, const ListRecord& record) {
  put_text(body, record.entry);
  put_u64(body, record.length);
  put_u32(body, record.crc);
  body += static_cast<char>(record.kind);
  put_text(body, record.link_target);
  put_identity(body, record.stored_as);
}

ListRecord read_list_record(BodyReader& reader, std::uint32_t version) {
  ListRecord record;
  record.entry = reader.text();
  record.length = reader.u64();
  record.crc = reader.u32();
  // Earlier bodies end after the checksum. The kind, link target and identity keep their default
  // values, and reading them here would run past the end.
  if (version < 3) return record;
  record.kind = reader.list_kind();
  record.link_target = reader.text();
  record.stored_as = read_identity(reader);
  return record;
}

bool is_list_name(std::string_view name) {
  return platform::same_name_ignoring_case(name, journal_names::list);
}

// A body that is what this tool writes, read whole; the kind's field of `decoded` filled.
bool read_body_of_kind(BodyReader& reader, std::uint32_t version, DecodedBody& decoded) {
  switch (decoded.kind) {
    case RecordKind::run: {
      std::optional<RunRecord> run =
          version < 3 ? decode_early_run(reader, version, nullptr) : decode_run(reader, nullptr);
      // Bytes that parse are not enough for a run: its names, lengths and patches must also agree
      // with each other.
      if (!run || !is_consistent(*run)) return false;
      decoded.run = std::move(*run);
      return true;
    }
    case RecordKind::list_put_back:
      decoded.record = read_list_record(reader, version);
      return reader.whole() && is_list_name(decoded.record.entry);
    case RecordKind::undo_intent: {
      UndoIntent& intent = decoded.intent;
      intent.run_start = reader.u64();
      intent.run_length = reader.u64();
      intent.run_crc = reader.u32();
      intent.records_start = reader.u64();
      intent.journal_goes = reader.flag();
      intent.puts_list_back = reader.flag();
      if (intent.puts_list_back) intent.list = read_list_record(reader, version);
      // The oldest record start may equal the run's start but not lie behind it. The list's name
      // is checked only when the flag says a list record follows, as there is none to check
      // otherwise.
      return reader.whole() && intent.records_start <= intent.run_start &&
             (!intent.puts_list_back || is_list_name(intent.list.entry));
    }
    case RecordKind::undo_done: {
      UndoDone& done = decoded.done;
      done.intent_start = reader.u64();
      done.put_list_back = reader.flag();
      if (done.put_list_back) done.list = read_list_record(reader, version);
      return reader.whole() && (!done.put_list_back || is_list_name(done.list.entry));
    }
    case RecordKind::runs_dropped:
      decoded.dropped.count = reader.u64();
      decoded.dropped.newest_run_time = reader.i64();
      return reader.whole();
  }
  return false;
}

// The run writes only files of these names, in any case.
bool is_data_file_name(std::string_view name) {
  if (platform::same_name_ignoring_case(name, journal_names::surfaces) ||
      platform::same_name_ignoring_case(name, journal_names::voxels)) {
    return true;
  }
  // Characters 0 to 4 are the fixed beginning, 5 to 7 the three digits and 8 to 11 the fixed
  // ending. The size is tested first, since substr(8) would throw on a name shorter than that.
  if (name.size() != 12 ||
      !platform::same_name_ignoring_case(name.substr(0, 5), journal_names::art_before_number) ||
      !platform::same_name_ignoring_case(name.substr(8), journal_names::art_after_number)) {
    return false;
  }
  return std::all_of(name.begin() + 5, name.begin() + 8,
                     [](char c) { return c >= '0' && c <= '9'; });
}

bool is_consistent_file(const JournalFile& file) {
  // Files may grow or keep their length, but not shrink, and a file that was not there before has
  // an old length of 0.
  if (file.new_length < file.old_length || (!file.existed && file.old_length != 0)) return false;
  std::vector<const JournalPatch*> sorted;
  // Starts at the old length, so a run that only changed bytes inside the file, or has no patches,
  // must have a new length equal to the old one.
  std::uint64_t highest_end = file.old_length;
  for (const JournalPatch& patch : file.patches) {
    if (patch.new_bytes.empty()) return false;
    // Rules out an offset and size whose sum would wrap past the largest u64; the additions of
    // offset and size further down rely on it.
    if (patch.offset > std::numeric_limits<std::uint64_t>::max() - patch.new_bytes.size()) {
      return false;
    }
    const std::uint64_t end = patch.offset + patch.new_bytes.size();
    // How many of the patch's positions held old bytes. With an old length of 100, a patch of 20
    // bytes at 90 ends at 110 and must keep min(110, 100) - 90 = 10 old bytes; one at 100 or later
    // must keep none.
    const std::uint64_t below_old_end =
        patch.offset >= file.old_length ? 0 : std::min(end, file.old_length) - patch.offset;
    if (patch.old_bytes.size() != below_old_end) return false;
    highest_end = std::max(highest_end, end);
    sorted.push_back(&patch);
  }
  if (highest_end != file.new_length) return false;
  // Pointers are sorted rather than patches, so the record keeps its own order. Both the overlap
  // check and the search below need this order.
  std::sort(sorted.begin(), sorted.end(),
            [](const JournalPatch* a, const JournalPatch* b) { return a->offset < b->offset; });
  for (std::size_t index = 1; index < sorted.size(); ++index) {
    const JournalPatch& before = *sorted[index - 1];
    // Comparing neighbours is enough once sorted. Patches at 10 to 20 and 20 to 30 may touch, but
    // one starting at 19 would share a position with the first. Two with the same offset fail as
    // well, because no patch is empty.
    if (before.offset + before.new_bytes.size() > sorted[index]->offset) return false;
  }
  // An overridden write lies where the patches say the run wrote.
  for (const JournalWrite& write : file.overridden) {
    if (write.bytes.empty() ||
        write.offset > std::numeric_limits<std::uint64_t>::max() - write.bytes.size()) {
      return false;
    }
    // Walks the write from patch to patch, as it may span several that touch. With patches 10 to
    // 20 and 20 to 30, a write of 15 to 25 goes from 15 to 20, then to 30, and is covered. Each
    // step moves forward, because a patch that ends at or before the position is refused.
    for (std::uint64_t position = write.offset; position < write.offset + write.bytes.size();) {
      const auto after = std::upper_bound(
          sorted.begin(), sorted.end(), position,
          [](std::uint64_t at, const JournalPatch* patch) { return at < patch->offset; });
      // upper_bound gives the first patch that starts behind the position, so the one before it is
      // the only one that can cover it. If there is none before it, the position lies ahead of
      // every patch.
      if (after == sorted.begin()) return false;
      const JournalPatch& covering = **(after - 1);
      const std::uint64_t end = covering.offset + covering.new_bytes.size();
      if (position >= end) return false;
      position = end;
    }
  }
  return true;
}

}  // namespace

std::string encode_body(const RunRecord& run) {
  // The large parts, so that the body is made in one piece.
  std::size_t hint = run.old_report.size() + run.new_report.size() + run.list_bytes.size() + 256;
  // The hint affects only how often the string grows, not what it holds. The 24 for a patch are
  // its offset and two text counts, the 16 for a write its offset and one count; a long link
  // target is not counted and may cost another growth.
  for (const JournalFile& file : run.files) {
    hint += 96 + file.entry.size();
    for (const JournalPatch& patch : file.patches) {
      hint += 24 + patch.old_bytes.size() + patch.new_bytes.size();
    }
    for (const JournalWrite& write : file.overridden) hint += 16 + write.bytes.size();
  }
  std::string body;
  body.reserve(hint);
  put_run_body(body, run);
  return body;
}

std::string encode_body_start(const RunRecord& run, std::uint64_t list_length) {
  std::string body;
  put_run_body(body, run);
  // The body ends with the list's text, whose bytes are left out: its length is the list's.
  body.resize(body.size() - run.list_bytes.size() - 8);
  // The resize took off the list's bytes and their 8-byte count, so a record holding 5 list bytes
  // loses 13. The new count is the caller's, and exactly that many bytes must follow for the body
  // to be read back.
  put_u64(body, list_length);
  return body;
}

std::string encode_body(const ListRecord& record) {
  std::string body(1, static_cast<char>(RecordKind::list_put_back));
  put_list_record(body, record);
  return body;
}

// The list's fields follow only when the flag before them is set, and the reader decides by that
// same flag whether to take them.
std::string encode_body(const UndoIntent& intent) {
  std::string body(1, static_cast<char>(RecordKind::undo_intent));
  put_u64(body, intent.run_start);
  put_u64(body, intent.run_length);
  put_u32(body, intent.run_crc);
  put_u64(body, intent.records_start);
  put_flag(body, intent.journal_goes);
  put_flag(body, intent.puts_list_back);
  if (intent.puts_list_back) put_list_record(body, intent.list);
  return body;
}

std::string encode_body(const UndoDone& done) {
  std::string body(1, static_cast<char>(RecordKind::undo_done));
  put_u64(body, done.intent_start);
  put_flag(body, done.put_list_back);
  if (done.put_list_back) put_list_record(body, done.list);
  return body;
}

std::string encode_body(const RunsDropped& dropped) {
  std::string body(1, static_cast<char>(RecordKind::runs_dropped));
  put_u64(body, dropped.count);
  put_i64(body, dropped.newest_run_time);
  return body;
}

std::optional<RecordKind> body_kind(std::uint32_t version, std::string_view first_body_byte) {
  // Version 1 knew runs alone, and wrote no kind.
  if (version == 1) return RecordKind::run;
  if (version > record_version || first_body_byte.size() != 1) return std::nullopt;
  const auto kind = static_cast<unsigned char>(first_body_byte[0]);
  // Version 2 has only the first two kinds, so an undo or dropped-runs kind under that version is
  // refused rather than read.
  const auto highest = static_cast<unsigned char>(version == 2 ? RecordKind::list_put_back
                                                               : RecordKind::runs_dropped);
  if (kind < static_cast<unsigned char>(RecordKind::run) || kind > highest) return std::nullopt;
  return static_cast<RecordKind>(kind);
}

std::optional<DecodedBody> decode_body(std::uint32_t version, std::string_view body) {
  const std::optional<RecordKind> kind = body_kind(version, body.substr(0, 1));
  if (!kind) return std::nullopt;
  DecodedBody decoded;
  decoded.kind = *kind;
  // Cutting off the first byte cannot throw: body_kind gives no kind for an empty body, except in
  // version 1, where nothing is cut.
  BodyReader reader(version == 1 ? body : body.substr(1));
  if (!read_body_of_kind(reader, version, decoded)) return std::nullopt;
  // decode_run does not set the version itself, so it is filled in here, whatever the kind.
  decoded.run.version = version;
  return decoded;
}

// The beginning must not be longer than `body_length`, or the count of bytes beyond it would wrap.
// The head is to be used only when the answer is sound, since its place fields may be set before a
// later check fails.
HeadReading decode_run_head(std::uint32_t version, std::string_view body_beginning,
                            std::uint64_t body_length, RunHead& head) {
  head = RunHead{};
  if (body_kind(version, body_beginning.substr(0, 1)) != RecordKind::run) {
    // An empty beginning of a body that has bytes shows no kind yet, so more is asked for. A first
    // byte that is there but not a run's cannot be mended by more.
    return body_beginning.empty() && body_length > 0 ? HeadReading::wants_more
                                                     : HeadReading::damaged;
  }
  const std::size_t kind_bytes = version == 1 ? 0 : 1;
  BodyReader reader(body_beginning.substr(kind_bytes), body_length - body_beginning.size());
  std::optional<RunRecord> run =
      version < 3 ? decode_early_run(reader, version, &head) : decode_run(reader, &head);
  // Only a reader that ran short of bytes the body still has asks for more. A bad flag, a
  // misfitting summary or a list count that does not match the rest is damage.
  if (!run) return reader.wants_more() ? HeadReading::wants_more : HeadReading::damaged;
  if (!is_consistent(*run)) return HeadReading::damaged;
  head.run = std::move(*run);
  head.run.version = version;
  // The reader counted from behind the kind byte, while the head's offset counts from the start of
  // the body: 250 in the reader becomes 251, and in version 1 it stays as it is.
  head.list_offset += kind_bytes;
  return HeadReading::sound;
}

RunBeginning decode_run_beginning(std::uint32_t version, std::string_view body_beginning) {
  RunBeginning beginning;
  // Records before version 3 keep no summary: their beginning shows nothing.
  if (version != record_version ||
      body_kind(version, body_beginning.substr(0, 1)) != RecordKind::run) {
    return beginning;
  }
  // The reader is told of no bytes beyond, so a cut simply ends the reading. The result is not
  // passed through is_consistent: a file cut among its patches need not reach its new length.
  BodyReader reader(body_beginning.substr(1));
  beginning.summary = read_summary(reader, beginning.run);
  if (beginning.summary) beginning.files_read = read_run_details(reader, beginning.run);
  return beginning;
}

bool names_are_ours(const RunRecord& run) {
  for (std::size_t index = 0; index < run.files.size(); ++index) {
    if (!is_data_file_name(run.files[index].entry)) return false;
    // Compares each name with those before it, ignoring case, so two spellings of one name count
    // as the same file. Otherwise one file could have two sets of lengths and patches.
    for (std::size_t earlier = 0; earlier < index; ++earlier) {
      if (platform::same_name_ignoring_case(run.files[earlier].entry, run.files[index].entry)) {
        return false;
      }
    }
  }
  return platform::same_name_ignoring_case(run.report_entry, journal_names::report) &&
         platform::same_name_ignoring_case(run.list_entry, journal_names::list);
}

// A link's target as a system reads it: never empty, no NUL, and no longer than Linux keeps one
// (PATH_MAX less its NUL). The undo makes the link again: one it could not make would stop it
// halfway, every time.
bool is_link_target(std::string_view target) {
  constexpr std::size_t longest_target = 4095;
  return !target.empty() && target.size() <= longest_target &&
         target.find('\0') == std::string_view::npos;
}

bool is_consistent(const RunRecord& run) {
  if (!names_are_ours(run)) return false;
  // The link target is looked at only for a link; for a plain file, whatever it holds has no
  // bearing on the result.
  if (run.list_kind == ListKind::symbolic_link && !is_link_target(run.list_link_target)) {
    return false;
  }
  for (const JournalFile& file : run.files) {
    if (!is_consistent_file(file)) return false;
  }
  // A report that was not there before the run cannot have old text.
  return run.report_existed || run.old_report.empty();
}

}  // namespace brenthusk::journal_format
