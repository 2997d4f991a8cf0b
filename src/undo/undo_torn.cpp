/*
 * Compares the readable beginning of a cut-off run record with the directory and returns a
 * verdict, naming the first entry that differs. The header is decoded first, then the body, then
 * the names are checked, and only after that is the disk consulted: list, report, then each file
 * in record order. Files are opened read-only, so judging changes nothing.
 */
#include "undo/undo_torn.h"

#include "journal/journal_codec.h"
#include "journal/journal_framing.h"

namespace brenthusk {

namespace {

using platform::EntryKind;
using platform::FileAccess;
using platform::IoError;

// Whether the file holds its old bytes at each patch read, and no more than its old length.
bool holds_old_bytes(platform::Platform& system, const JournalFile& file, bool whole) {
  const platform::OpenResult opened = system.open_exact(file.entry, FileAccess::read_only);
  if (opened.error != IoError::none) return false;
  bool old = true;
  const platform::LengthResult length = system.file_length(opened.handle);
  // With `whole` false the length is not compared, and the patches alone decide.
  if (length.error != IoError::none || (whole && length.length != file.old_length)) old = false;
  for (const JournalPatch& patch : file.patches) {
    // After a mismatch the remaining patches are passed over rather than returned from, so the
    // handle still reaches the single close below.
    if (!old || patch.old_bytes.empty()) continue;
    std::string bytes(patch.old_bytes.size(), '\0');
    const bool positioned = system.seek_file(opened.handle, patch.offset) == IoError::none;
    const platform::TransferResult read =
        positioned ? system.read_file(opened.handle, bytes.data(), bytes.size())
                   : platform::TransferResult{0, IoError::other};
    // A short read counts as a difference: 3 bytes got for a 4-byte patch gives false.
    old = read.error == IoError::none && read.count == bytes.size() && bytes == patch.old_bytes;
  }
  system.close_file(opened.handle);
  return old;
}

}  // namespace

TornRecord judge_torn_record(platform::Platform& system, std::string_view beginning) {
  using journal_format::record_header_size;
  // A header with no body behind it names nothing, so the default verdict, cannot_tell, stands.
  if (beginning.size() <= record_header_size) return {};
  const auto frame = journal_format::record_frame(beginning.substr(0, record_header_size));
  if (!frame) return {};
  const journal_format::RunBeginning run =
      journal_format::decode_run_beginning(frame->version, beginning.substr(record_header_size));
  if (!run.summary) return {};
  const RunRecord& record = run.run;
  // Names outside the directory, or twins, are not to be opened on a damaged record's word.
  if (!journal_format::names_are_ours(record)) return {TornVerdict::not_a_run, {}};
  // The run removes its list last of all: a list gone shows that it ran.
  if (system.inspect_exact(record.list_entry).kind == EntryKind::missing) {
    return {TornVerdict::run_changed, record.list_entry};
  }
  // A report that existed before the run is not compared here; only one that has newly appeared
  // counts.
  if (!record.report_existed &&
      system.inspect_exact(record.report_entry).kind != EntryKind::missing) {
    return {TornVerdict::run_changed, record.report_entry};
  }
  for (std::size_t index = 0; index < record.files.size(); ++index) {
    const JournalFile& file = record.files[index];
    const platform::EntryStatus status = system.inspect_exact(file.entry);
    if (!file.existed) {
      if (status.kind != EntryKind::missing) return {TornVerdict::run_changed, file.entry};
      continue;
    }
    // The kind is tested first, so nothing but a regular file is opened. With files_read at 2,
    // files 0 and 1 must also match in length, file 2 only in its patches.
    if (status.kind != EntryKind::regular ||
        !holds_old_bytes(system, file, index < run.files_read)) {
      // A file that cannot be opened or read ends here too, as holds_old_bytes gives false for it.
      return {TornVerdict::run_changed, file.entry};
    }
  }
  return {TornVerdict::run_changed_nothing, {}};
}

}  // namespace brenthusk
