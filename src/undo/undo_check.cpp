#include "undo/undo_check.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "platform/name_match.h"
#include "run/help_line.h"
#include "services/channel_errors.h"
#include "services/channels.h"
#include "services/checksum.h"
#include "services/file_checks.h"
#include "services/file_steps.h"

namespace brenthusk {

namespace {

using platform::FileAccess;
using platform::FileHandle;
using platform::IoError;
using platform::Platform;

// How much of a file the check reads at a time.
constexpr std::size_t window_size = 256 * 1024;

// A file's bytes read front to back a window at a time, so that checking costs a read per
// window, not per patch.
class AscendingBytes {
 public:
  AscendingBytes(Platform& system, FileHandle handle, const std::string& name, std::uint64_t length)
      : system_(system), handle_(handle), name_(name), length_(length) {}

  // The byte at `position`; none past what the file holds.
  std::optional<unsigned char> at(std::uint64_t position) {
    if (position < start_ || position >= start_ + window_.size()) load(position);
    if (position >= start_ + window_.size()) return std::nullopt;
    return static_cast<unsigned char>(window_[static_cast<std::size_t>(position - start_)]);
  }

  // The first place in [from, to) that holds other than a zero byte.
  std::optional<std::uint64_t> first_nonzero(std::uint64_t from, std::uint64_t to) {
    for (std::uint64_t position = from; position < to;) {
      if (!at(position)) return std::nullopt;
      const std::size_t begin = static_cast<std::size_t>(position - start_);
      const std::size_t end =
          static_cast<std::size_t>(std::min<std::uint64_t>(to - start_, window_.size()));
      const std::size_t found = window_.find_first_not_of('\0', begin);
      if (found < end) return start_ + found;
      position = start_ + end;
    }
    return std::nullopt;
  }

 private:
  void load(std::uint64_t position) {
    start_ = position;
    window_.clear();
    if (position >= length_) return;
    const auto size =
        static_cast<std::size_t>(std::min<std::uint64_t>(window_size, length_ - position));
    window_ = read_or_fail(system_, handle_, name_, position, size);
  }

  Platform& system_;
  FileHandle handle_;
  const std::string& name_;
  std::uint64_t length_;
  std::uint64_t start_ = 0;
  std::string window_;
};

std::string hex_byte(unsigned char byte) {
  char text[5];
  std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(byte));
  return text;
}

std::string changed_since(const std::string& name, const std::string& what) {
  return shown_item_text(name) + " " + what + ": it has changed since";
}

// Opens an entry the undo may change; none when it is missing. Every other refusal ends the
// undo here, before anything is changed. The check only reads, so the file is closed quietly.
std::optional<OpenedFile> open_to_change(Platform& system, const std::string& name,
                                         std::string& found) {
  const platform::OpenResult opened = system.open_file(name, FileAccess::read_write);
  found = opened.entry.empty() ? name : opened.entry;
  if (opened.error == IoError::file_missing) return std::nullopt;
  if (opened.error != IoError::none) {
    fail_on_file(system, open_failure(opened.error, ChannelMode::positioned_update), found,
                 FileStep::opening, opened.error);
  }
  return std::optional<OpenedFile>(std::in_place, system, found, opened.handle);
}

// The bytes at and around the patches, lowest offset first, against what the run can have
// left; the first place that differs is the one named.
std::optional<std::string> check_contents(AscendingBytes& bytes, const JournalFile& file,
                                          std::uint64_t length, FileRestore& restore) {
  std::vector<const JournalPatch*> sorted;
  for (const JournalPatch& patch : file.patches) sorted.push_back(&patch);
  std::sort(sorted.begin(), sorted.end(),
            [](const JournalPatch* a, const JournalPatch* b) { return a->offset < b->offset; });
  // What a write that a later one replaced left at each of its places.
  std::map<std::uint64_t, std::string> passing;
  for (const JournalWrite& write : file.overridden) {
    for (std::size_t index = 0; index < write.bytes.size(); ++index) {
      passing[write.offset + index] += write.bytes[index];
    }
  }
  const auto passed_there = [&](std::uint64_t position, unsigned char byte) {
    const auto found = passing.find(position);
    return found != passing.end() &&
           found->second.find(static_cast<char>(byte)) != std::string::npos;
  };
  std::uint64_t looked_at = 0;  // the end of the last patch
  // Past the old length, what the run did not write it left zero.
  const auto zero_up_to = [&](std::uint64_t to) -> std::optional<std::string> {
    const std::uint64_t from = std::max(file.old_length, looked_at);
    const std::optional<std::uint64_t> nonzero = bytes.first_nonzero(from, std::min(to, length));
    if (!nonzero) return std::nullopt;
    return changed_since(restore.found, "holds " + hex_byte(*bytes.at(*nonzero)) + " at offset " +
                                            std::to_string(*nonzero) +
                                            ", where the run left a zero byte");
  };
  for (const JournalPatch* patch : sorted) {
    if (auto refusal = zero_up_to(patch->offset)) return refusal;
    bool all_old = true;
    for (std::size_t index = 0; index < patch->new_bytes.size(); ++index) {
      const std::uint64_t position = patch->offset + index;
      const std::optional<unsigned char> byte =
          position < length ? bytes.at(position) : std::nullopt;
      if (!byte) break;  // not reached yet
      const bool had_byte = index < patch->old_bytes.size();
      const auto old_byte = had_byte ? static_cast<unsigned char>(patch->old_bytes[index]) : 0;
      const auto new_byte = static_cast<unsigned char>(patch->new_bytes[index]);
      if (had_byte && *byte == old_byte) continue;
      all_old = all_old && !had_byte;
      if (*byte == new_byte || (!had_byte && *byte == 0) || passed_there(position, *byte)) continue;
      return changed_since(restore.found,
                           "holds " + hex_byte(*byte) + " at offset " + std::to_string(position) +
                               ", where the run found " +
                               (had_byte ? hex_byte(old_byte) : std::string("no byte")) +
                               " and left " + hex_byte(new_byte));
    }
    if (!all_old) restore.put_back.push_back(patch);
    looked_at = patch->offset + patch->new_bytes.size();
  }
  return zero_up_to(length);
}

std::string lengths_text(const JournalFile& file) {
  if (file.old_length == file.new_length) {
    return "found and left " + std::to_string(file.old_length) + " bytes";
  }
  return "found " + std::to_string(file.old_length) + " bytes and left " +
         std::to_string(file.new_length);
}

std::optional<std::string> check_file(Platform& system, const JournalFile& file,
                                      FileRestore& restore) {
  restore.file = &file;
  const std::optional<OpenedFile> opened = open_to_change(system, file.entry, restore.found);
  if (!opened) {
    if (!file.existed) return std::nullopt;  // the run stopped before it made the file
    return changed_since(restore.found, "is missing, where the run found " +
                                            std::to_string(file.old_length) + " bytes");
  }
  restore.present = true;
  const std::uint64_t length = length_or_fail(system, opened->handle(), restore.found);
  if (length < file.old_length || length > file.new_length) {
    return changed_since(restore.found, "is " + std::to_string(length) +
                                            " bytes long, where the run " + lengths_text(file));
  }
  restore.cut = length > file.old_length;
  AscendingBytes bytes(system, opened->handle(), restore.found, length);
  return check_contents(bytes, file, length, restore);
}

// The first offset where the file of `length` bytes differs from `expected`, its length
// included; none when it is the same.
std::optional<std::uint64_t> first_difference(Platform& system, FileHandle handle,
                                              const std::string& name, std::uint64_t length,
                                              const std::string& expected) {
  AscendingBytes bytes(system, handle, name, length);
  const std::uint64_t common = std::min<std::uint64_t>(length, expected.size());
  for (std::uint64_t position = 0; position < common; ++position) {
    const std::optional<unsigned char> byte = bytes.at(position);
    if (!byte || *byte != static_cast<unsigned char>(expected[position])) return position;
  }
  if (length != expected.size()) return common;
  return std::nullopt;
}

void check_report(Platform& system, const JournalEntry& entry, UndoPlan& plan) {
  const std::optional<OpenedFile> opened =
      open_to_change(system, entry.report_entry, plan.report_found);
  plan.report_present = opened.has_value();
  if (!opened) {
    plan.report_put_back = entry.report_existed;
    return;
  }
  if (!entry.report_existed) {
    plan.report_remove = true;
    return;
  }
  const std::uint64_t length = length_or_fail(system, opened->handle(), plan.report_found);
  plan.report_put_back =
      first_difference(system, opened->handle(), plan.report_found, length, entry.old_report)
          .has_value();
}

// The CRC-32 of the file's first `length` bytes, read a window at a time.
std::uint32_t crc_of_file(Platform& system, FileHandle handle, const std::string& name,
                          std::uint64_t length) {
  std::uint32_t crc = 0;
  for (std::uint64_t position = 0; position < length;) {
    const auto size =
        static_cast<std::size_t>(std::min<std::uint64_t>(window_size, length - position));
    const std::string window = read_or_fail(system, handle, name, position, size);
    if (window.empty()) break;
    crc = crc32(window, crc);
    position += window.size();
  }
  return crc;
}

std::optional<std::string> check_list(Platform& system, const JournalEntry& entry,
                                      const ListRecord* put_back_later, UndoPlan& plan) {
  const platform::OpenResult opened = system.open_file(entry.list_entry, FileAccess::read_only);
  plan.list_found = opened.entry;
  // Where the open does not say how the list is stored (Windows), its entry does: a list of
  // another spelling is put back under the run's.
  if (plan.list_found.empty() && opened.error == IoError::none) {
    plan.list_found = system.inspect_entry(entry.list_entry).entry;
  }
  if (plan.list_found.empty()) plan.list_found = entry.list_entry;
  if (opened.error == IoError::file_missing) {
    plan.list_put_back = true;
    return std::nullopt;
  }
  if (opened.error != IoError::none) {
    fail_on_file(system, open_failure(opened.error, ChannelMode::reading), plan.list_found,
                 FileStep::opening, opened.error);
  }
  plan.list_present = true;
  const OpenedFile list(system, plan.list_found, opened.handle);
  // The very list the run applied, saved again, is no obstacle, nor its beginning, which an
  // undo stopped while it put the list back leaves: written whole, it loses nothing.
  const std::uint64_t length = length_or_fail(system, list.handle(), plan.list_found);
  const std::optional<std::uint64_t> differs =
      first_difference(system, list.handle(), plan.list_found, length, entry.list_bytes);
  if (!differs) return std::nullopt;
  if (*differs == length) {
    plan.list_put_back = true;
    return std::nullopt;
  }
  // The list an undo of a later run put back was the tool's doing, not the user's.
  // Its spelling may differ in case alone: an undo stopped after renaming it leaves that.
  if (put_back_later != nullptr &&
      platform::same_name_ignoring_case(put_back_later->entry, plan.list_found) &&
      put_back_later->length == length &&
      put_back_later->crc == crc_of_file(system, list.handle(), plan.list_found, length)) {
    plan.list_put_back = true;
    return std::nullopt;
  }
  return "another list stands in the place of " + shown_item_text(plan.list_found) +
         ": it differs from the list the run applied at offset " + std::to_string(*differs) +
         "; move it away, then run brenthusk --undo again";
}

// The look at the directory that the undo's removals, creations and renames share, taken
// once, when the first of them is met.
class EntryChanges {
 public:
  explicit EntryChanges(Platform& system) : system_(system) {}

  // Removing or renaming `name` is refused as a write of the directory is.
  void check_removal(const std::string& name, FileStep step) {
    if (may_change()) return;
    fail_on_file(system_, write_failure(*refusal_), name, step, *refusal_);
  }

  void check_creation(const std::string& name) {
    if (may_change()) return;
    fail_on_file(system_, create_failure(*refusal_, ChannelMode::writing_anew), name,
                 FileStep::opening, *refusal_);
  }

 private:
  bool may_change() {
    if (!refusal_) refusal_ = system_.may_create_entries();
    return *refusal_ == IoError::none;
  }

  Platform& system_;
  std::optional<platform::Refusal> refusal_;
};

}  // namespace

void check_changes(Platform& system, const JournalEntry& entry, const UndoPlan& plan,
                   const std::string& removed_journal) {
  EntryChanges changes(system);
  FileChecks checks(system);
  // Looked at in the order the undo takes its steps, so that the failure raised is the one
  // the undo would have met first.
  const auto written_anew = [&](const std::string& name, bool present) {
    if (present) {
      // Written anew, a file of several names would empty the others too.
      checks.to_write(name, ChannelMode::writing_anew, OtherNames::refused);
    } else {
      changes.check_creation(name);
    }
  };
  for (const FileRestore& restore : plan.files) {
    if (!restore.file->existed && restore.present) {
      changes.check_removal(restore.found, FileStep::disposing);
    }
  }
  if (plan.report_remove) changes.check_removal(plan.report_found, FileStep::disposing);
  if (plan.report_put_back) written_anew(plan.report_found, plan.report_present);
  if (plan.list_put_back) {
    if (plan.list_present && plan.list_found != entry.list_entry) {
      changes.check_removal(plan.list_found, FileStep::renaming);
    }
    written_anew(entry.list_entry, plan.list_present);
  }
  if (!removed_journal.empty()) changes.check_removal(removed_journal, FileStep::disposing);
}

std::optional<std::string> check_undo(Platform& system, const JournalEntry& entry,
                                      const ListRecord* put_back_later, UndoPlan& plan) {
  plan = UndoPlan{};
  plan.files.resize(entry.files.size());
  for (std::size_t index = 0; index < entry.files.size(); ++index) {
    if (auto refusal = check_file(system, entry.files[index], plan.files[index])) return refusal;
  }
  if (auto refusal = check_list(system, entry, put_back_later, plan)) return refusal;
  check_report(system, entry, plan);
  return std::nullopt;
}

}  // namespace brenthusk
