/*
 * Keeps one directory of files in a map from stored name to bytes and attributes, and answers the
 * file operations from it. Calls by name either search for a match through stored_name_of or take
 * the exact key of files_; a handle holds the stored name, so each use looks the file up again.
 * Beside the live files stands what a disk would hold: flushed_files_ for older contents,
 * flushed_names_ and unnamed_files_ for older names. Changes to contents or names record the old
 * state first, flushes drop those records, and power_cut rebuilds files_ from them.
 */
#include "platform/memory/memory_platform.h"

#include <algorithm>

#include "platform/file_state.h"
#include "platform/name_match.h"

namespace brenthusk::platform {

namespace {

// The in-memory platform has a single directory, so any name with a directory part names
// a directory that does not exist.
bool has_directory_part(const std::string& name) {
  return name.find_first_of("/\\") != std::string::npos;
}

// Stores the bytes at the offset; the gap between the old end and them reads as zero bytes.
void store(MemoryPlatform::File& file, std::uint64_t offset, const char* data, std::size_t size,
           std::int64_t stamp) {
  file.change_time = stamp;
  file.modified_time = stamp;
  std::string& bytes = file.bytes;
  const auto start = static_cast<std::size_t>(offset);
  // A write never shortens the file: 3 bytes at offset 10 of a 4-byte file make it 13 long, while
  // the same 3 bytes at offset 0 leave it at 4.
  if (bytes.size() < start + size) bytes.resize(start + size, '\0');
  std::copy_n(data, size, bytes.begin() + static_cast<std::ptrdiff_t>(start));
}

// As the real platforms: regular files only, and a read-only one for reading only; a file to
// write is never reached through a link.
Refusal open_refusal(const MemoryPlatform::File& file, FileAccess access) {
  const bool writing = access != FileAccess::read_only;
  // The first match decides: a read-only link opened for writing is refused as a link, not for its
  // missing permission.
  if (file.special) return IoError::not_regular_file;
  if (file.symbolic_link && writing) return IoError::symbolic_link;
  if (file.directory || (file.read_only && writing)) return IoError::access_refused;
  return {};
}

// As a look at a file's mode shows it: without the write bits when it may not be written.
std::uint32_t permissions_of(const MemoryPlatform::File& file) {
  // 0222 is the write bit of owner, group and others, so 0644 on a read-only file shows as 0444.
  return file.read_only ? file.permissions & ~std::uint32_t{0222} : file.permissions;
}

FileState state_of(const MemoryPlatform::File& file) {
  FileState state;
  state.volume = 1;
  state.index = file.index;
  state.size = file.bytes.size();
  state.change_time = file.change_time;
  state.links = 1;
  state.permissions = permissions_of(file);
  state.modified_time = file.modified_time;
  return state;
}

EntryStatus status_of(const std::string& stored_name, const MemoryPlatform::File& file) {
  EntryStatus status;
  status.entry = stored_name;
  if (file.symbolic_link) {
    status.kind = EntryKind::symbolic_link;
  } else if (file.directory) {
    status.kind = EntryKind::directory;
  } else if (file.special) {
    status.kind = EntryKind::special;
  } else {
    status.kind = EntryKind::regular;
  }
  status.length = file.bytes.size();
  status.links = file.links;
  status.writable = !file.read_only;
  status.permissions = permissions_of(file);
  status.modified_time = file.modified_time;
  status.change_time = file.change_time;
  status.volume = 1;
  status.index = file.index;
  return status;
}

// The refusals of an open that takes exactly one entry, looked at first: nothing but a
// regular file, and a link not even for reading.
Refusal exact_open_refusal(const MemoryPlatform::File& file, FileAccess access) {
  if (file.symbolic_link) return IoError::symbolic_link;
  return open_refusal(file, access);
}

}  // namespace

std::uint64_t next_file_index() {
  static std::uint64_t next = 1;
  // One counter serves the whole process, so two platforms in one test are never handed the same
  // index.
  return next++;
}

// Null for a number that is not in handles_, whether never opened or closed since. The operations
// here turn that into IoError::other before they touch a file.
MemoryPlatform::Handle* MemoryPlatform::open_handle(FileHandle file) {
  const auto found = handles_.find(file);
  return found == handles_.end() ? nullptr : &found->second;
}

int MemoryPlatform::open_handles() const {
  return static_cast<int>(handles_.size());
}

// Finds the entry that a spelling of a name reaches. A remembered answer counts only while its
// entry is still in files_, since it may have been removed or renamed in the meantime. No name
// together with error none means that nothing matched.
std::optional<std::string> MemoryPlatform::stored_name_of(const std::string& name, Refusal& error) {
  error = IoError::none;
  if (const std::string* remembered = resolved_.find(name);
      remembered && files_.count(*remembered)) {
    return *remembered;
  }
  std::optional<std::string> stored_name = match_entry(name, directory_entries());
  if (stored_name && !listable_) {
    // Without a listing only the direct spellings are found.
    const std::vector<std::string> direct = direct_spellings(name);
    if (std::find(direct.begin(), direct.end(), *stored_name) == direct.end()) {
      stored_name.reset();
    }
  }
  // Without a listing a miss proves nothing, as the entry may be there in another spelling. The
  // caller therefore hears that the listing was refused, not that the file is missing.
  if (!stored_name && !listable_) error = IoError::listing_refused;
  if (stored_name) resolved_.remember(name, *stored_name);
  return stored_name;
}

OpenResult MemoryPlatform::open_file(const std::string& name, FileAccess access) {
  if (has_directory_part(name)) return {-1, IoError::directory_missing, {}};
  Refusal refusal;
  const std::optional<std::string> stored_name = stored_name_of(name, refusal);
  if (!stored_name) {
    return {-1, refusal != IoError::none ? refusal : IoError::file_missing, {}};
  }
  // A refused open still gives the stored name, so the caller learns which entry turned it down.
  if (const Refusal refused = open_refusal(files_.at(*stored_name), access);
      refused != IoError::none) {
    return {-1, refused, *stored_name};
  }
  // Handle numbers only count up, even across kill_process, so a stale handle fails instead of
  // reaching a file opened later.
  const FileHandle handle = next_handle_++;
  handles_[handle] = Handle{*stored_name, access, 0};
  return {handle, IoError::none, *stored_name};
}

OpenResult MemoryPlatform::open_inspected(const std::string& name) {
  if (has_directory_part(name)) return {-1, IoError::directory_missing, {}};
  Refusal refusal;
  const std::optional<std::string> stored_name = stored_name_of(name, refusal);
  if (!stored_name) {
    return {-1, refusal != IoError::none ? refusal : IoError::file_missing, {}};
  }
  // Only a link is refused. A directory or a special file does open here, so that its state can be
  // asked for by handle; read_file_at turns down reading from it.
  if (files_.at(*stored_name).symbolic_link) return {-1, IoError::symbolic_link, *stored_name};
  const FileHandle handle = next_handle_++;
  handles_[handle] = Handle{*stored_name, FileAccess::read_only, 0};
  return {handle, IoError::none, *stored_name};
}

EntryStatus MemoryPlatform::inspect_entry(const std::string& name) {
  EntryStatus status;
  if (has_directory_part(name)) {
    status.error = IoError::directory_missing;
    return status;
  }
  const std::optional<std::string> stored_name = stored_name_of(name, status.error);
  // An absent entry is no error here: the status goes back as constructed, with error none unless
  // the listing was refused.
  if (!stored_name) return status;
  return status_of(*stored_name, files_.at(*stored_name));
}

Refusal MemoryPlatform::may_create_entries() {
  return creatable_ ? IoError::none : IoError::access_refused;
}

// Only the exact name counts: an entry "LIST" does not stop "List" from being created beside it.
Refusal MemoryPlatform::create_file(const std::string& name) {
  if (has_directory_part(name)) return IoError::directory_missing;
  if (!creatable_) return IoError::access_refused;
  // Exclusive, as the real platforms create: an entry of that name is never taken over.
  if (files_.count(name) != 0) return IoError::other;
  add_entry(name, File{});
  return IoError::none;
}

Refusal MemoryPlatform::seek_file(FileHandle file, std::uint64_t offset) {
  Handle* const handle = open_handle(file);
  if (handle == nullptr) return IoError::other;
  // Any offset is accepted, also past the end: a read there gives no bytes, and a write fills the
  // gap with zeros.
  handle->position = offset;
  return IoError::none;
}

TransferResult MemoryPlatform::read_file(FileHandle file, char* data, std::size_t size) {
  Handle* const handle = open_handle(file);
  if (handle == nullptr) return {0, IoError::other};
  const TransferResult got = read_file_at(file, handle->position, data, size);
  // Moves by the bytes obtained, not by those asked for: 10 bytes wanted at position 4 of a 6-byte
  // file give 2 and leave the position at 6.
  handle->position += got.count;
  return got;
}

TransferResult MemoryPlatform::read_file_at(FileHandle file, std::uint64_t offset, char* data,
                                            std::size_t size) {
  // In one call, as POSIX does with pread: the handle's position is not used.
  Handle* const handle = open_handle(file);
  if (handle == nullptr) return {0, IoError::other};
  const File& stored = files_.at(handle->name);
  // Handles on these two kinds come from open_inspected, which does not look at the kind beyond
  // links.
  if (stored.directory) return {0, IoError::access_refused};
  if (stored.special) return {0, IoError::not_regular_file};
  if (handle->access == FileAccess::write_only) return {0, IoError::access_refused};
  // The end of the file is a count of 0 without an error. Returning here also keeps the unsigned
  // subtraction below from wrapping round.
  if (offset >= stored.bytes.size()) return {0, IoError::none};
  const std::size_t count =
      std::min<std::size_t>(size, stored.bytes.size() - static_cast<std::size_t>(offset));
  std::copy_n(stored.bytes.begin() + static_cast<std::ptrdiff_t>(offset), count, data);
  return {count, IoError::none};
}

TransferResult MemoryPlatform::write_file(FileHandle file, const char* data, std::size_t size) {
  Handle* const handle = open_handle(file);
  if (handle == nullptr) return {0, IoError::other};
  const TransferResult written = write_file_at(file, handle->position, data, size).written;
  // A refused write has a count of 0 and leaves the position where it was.
  handle->position += written.count;
  return written;
}

PositionedTransfer MemoryPlatform::write_file_at(FileHandle file, std::uint64_t offset,
                                                 const char* data, std::size_t size) {
  // In one call, as POSIX does with pwrite: the handle's position is not used.
  PositionedTransfer result;
  Handle* const handle = open_handle(file);
  if (handle == nullptr) {
    result.written.error = IoError::other;
    return result;
  }
  if (handle->access == FileAccess::read_only) {
    result.written.error = IoError::not_writable;
    return result;
  }
  // A write of nothing leaves the file as it was, even past its end.
  if (size > 0) {
    File& stored = files_.at(handle->name);
    // Must come before the bytes change; afterwards it would record the new bytes as flushed, and
    // a power cut would keep a write that never reached the disk.
    keep_flushed_file(stored);
    store(stored, offset, data, size, next_stamp());
  }
  result.written.count = size;
  return result;
}

LengthResult MemoryPlatform::file_length(FileHandle file) {
  Handle* const handle = open_handle(file);
  if (handle == nullptr) return {0, IoError::other};
  return {files_.at(handle->name).bytes.size(), IoError::none};
}

Refusal MemoryPlatform::resize_file(FileHandle file, std::uint64_t length) {
  Handle* const handle = open_handle(file);
  if (handle == nullptr) return IoError::other;
  if (handle->access == FileAccess::read_only) return IoError::not_writable;
  File& stored = files_.at(handle->name);
  keep_flushed_file(stored);
  // Cuts the file or pads it with zero bytes. Unlike an empty write, a resize to the present
  // length still takes a new stamp.
  stored.bytes.resize(static_cast<std::size_t>(length), '\0');
  stored.change_time = stored.modified_time = next_stamp();
  return IoError::none;
}

Refusal MemoryPlatform::close_file(FileHandle file) {
  // erase gives the number of entries it took out, so a second close of the same handle is
  // refused.
  return handles_.erase(file) == 1 ? IoError::none : IoError::other;
}

Refusal MemoryPlatform::remove_file(const std::string& name) {
  if (has_directory_part(name)) return IoError::directory_missing;
  Refusal refusal;
  const std::optional<std::string> stored_name = stored_name_of(name, refusal);
  if (!stored_name) return refusal != IoError::none ? refusal : IoError::file_missing;
  if (files_.at(*stored_name).directory) return IoError::access_refused;
  // An open file stays, as Windows keeps it; the run removes nothing it holds open.
  if (is_open(*stored_name)) return IoError::sharing_conflict;
  // Goes through unname and not a plain erase, because until flush_directory runs a power cut
  // brings the file back.
  unname(files_.find(*stored_name));
  return IoError::none;
}

Refusal MemoryPlatform::rename_file(const std::string& from, const std::string& to) {
  if (has_directory_part(from) || has_directory_part(to)) return IoError::directory_missing;
  // Both names are taken as exact keys; no other spelling is tried, as remove_file would do.
  const auto source = files_.find(from);
  if (source == files_.end()) return IoError::file_missing;
  if (const auto target = files_.find(to); target != files_.end() && target->second.directory) {
    return IoError::access_refused;
  }
  // As Windows refuses it: the tool renames only files it has closed.
  if (is_open(from) || is_open(to)) return IoError::sharing_conflict;
  move_entry(source, to);
  return IoError::none;
}

// Puts the file under its new name with its index, bytes and times as they were. The caller has
// checked that neither name is open and that the target may be replaced.
void MemoryPlatform::move_entry(std::map<std::string, File>::iterator source,
                                const std::string& to) {
  keep_flushed_names();
  File moved = std::move(source->second);
  files_.erase(source);
  // The source is already out of files_ here, so a rename onto its own name finds nothing to
  // replace and simply puts the file back.
  if (const auto replaced = files_.find(to); replaced != files_.end()) unname(replaced);
  // Without this mark surviving_files would take the new name for one a test set up and keep it
  // through a power cut with no directory flush.
  named_by_platform_.insert(moved.index);
  files_[to] = std::move(moved);
  resolved_.remember(to, to);
}

// Handles refer to files by name, so an entry removed or renamed while open would make a later
// files_.at throw. Removing and renaming ask here first.
bool MemoryPlatform::is_open(const std::string& stored_name) const {
  for (const auto& [handle, open] : handles_) {
    if (open.name == stored_name) return true;
  }
  return false;
}

ClockReading MemoryPlatform::local_time_of(std::int64_t nanoseconds) {
  // UTC, so that a test's expectation holds in any time zone. Days and seconds rounded down
  // also before 1970; the date from the day count as the proleptic Gregorian calendar has it.
  constexpr std::int64_t per_second = 1'000'000'000;
  constexpr std::int64_t per_day = 86'400;
  std::int64_t seconds = nanoseconds / per_second;
  // Division cuts towards zero, so -1 ns gives second 0 with a negative remainder; this makes it
  // second -1, and the step below turns that into 23:59:59 of the day before.
  if (nanoseconds % per_second < 0) --seconds;
  std::int64_t days = seconds / per_day;
  std::int64_t of_day = seconds % per_day;
  if (of_day < 0) {
    of_day += per_day;
    --days;
  }
  days += 719'468;  // from 0000-03-01, so that a leap day ends its year
  // The calendar repeats every 400 years, which are 146,097 days. 1 January 1970 is day 719,468,
  // which is era 4 and day_of_era 135,080.
  const std::int64_t era = (days >= 0 ? days : days - 146'096) / 146'097;
  const std::int64_t day_of_era = days - era * 146'097;
  // Takes the leap days out so that 365 divides evenly into years: 135,080 - 92 + 3 - 0 = 134,991,
  // which gives year 369 of the era.
  const std::int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36'524 - day_of_era / 146'096) / 365;
  const std::int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // Counted from March, each five months have 153 days. Day_of_year 306 gives (1530 + 2) / 153 =
  // 10, and 10 - 9 makes it January; the day is 306 - 306 + 1 = 1.
  const std::int64_t shifted_month = (5 * day_of_year + 2) / 153;
  ClockReading reading;
  reading.day = static_cast<int>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
  reading.month = static_cast<int>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
  // The years counted here begin in March, so January and February belong to the next calendar
  // year: 369 + 4 * 400 + 1 = 1970.
  reading.year = static_cast<int>(year_of_era + era * 400 + (reading.month <= 2 ? 1 : 0));
  reading.hour = static_cast<int>(of_day / 3600);
  reading.minute = static_cast<int>(of_day / 60 % 60);
  reading.second = static_cast<int>(of_day % 60);
  return reading;
}

TransferResult MemoryPlatform::write_standard_output(const std::string& bytes) {
  // A refusal stores nothing; otherwise all the bytes are taken, never a part of them.
  if (standard_output_refusal_ != IoError::none) return {0, standard_output_refusal_};
  standard_output_ += bytes;
  return {bytes.size(), IoError::none};
}

Refusal MemoryPlatform::check_program(const std::string& path) {
  // As the real platforms: a relative path would start a program of the current directory.
  if (!path.starts_with('/')) return IoError::file_missing;
  const bool known = std::find(programs_.begin(), programs_.end(), path) != programs_.end();
  return known ? IoError::none : IoError::file_missing;
}

FileState MemoryPlatform::file_state(FileHandle file) {
  Handle* const handle = open_handle(file);
  if (handle == nullptr) return FileState{IoError::other};
  return state_of(files_.at(handle->name));
}

FileState MemoryPlatform::entry_state(const std::string& name) {
  if (has_directory_part(name)) return FileState{IoError::directory_missing};
  const auto found = files_.find(name);
  if (found == files_.end()) return FileState{IoError::file_missing};
  // Built by state_of just as file_state does it, so a state taken by handle when the file was
  // read can be compared with one taken here by name.
  return state_of(found->second);
}

RemoveResult MemoryPlatform::remove_file_if_unchanged(const std::string& name,
                                                      const FileState& expected) {
  const FileState now = entry_state(name);
  if (now.error != IoError::none) return {now.error, ""};
  if (files_.at(name).directory) return {IoError::access_refused, ""};
  // Anything but as_read refuses the removal, cannot_tell included: an expected state that carries
  // an error never lets a file go.
  if (still_as_read(expected, now) != AsRead::as_read) return {IoError::file_changed, ""};
  if (is_open(name)) return {IoError::sharing_conflict, ""};
  unname(files_.find(name));
  return {};
}

Refusal MemoryPlatform::lock_directory() {
  // Only directory_locked_ refuses, and this call does not set it, so a second call by the same
  // holder succeeds too.
  if (directory_locked_) return IoError::sharing_conflict;
  directory_lock_held_ = true;
  return IoError::none;
}

Refusal MemoryPlatform::flush_file(const std::string& entry) {
  // As the real platforms, which open the entry to write it out.
  const auto found = files_.find(entry);
  if (found == files_.end()) return IoError::file_missing;
  const Refusal refusal = open_refusal(found->second, FileAccess::write_only);
  // With its record gone, surviving_files keeps the file as it now stands. This covers the
  // contents only; a new name also needs flush_directory.
  if (refusal == IoError::none) flushed_files_.erase(found->second.index);
  return refusal;
}

// Makes the present names the ones on disk and lets removed files go for good. Records in
// flushed_files_ stay, so a flushed name over unflushed bytes comes back from a power cut with the
// older bytes, or empty if the file was never flushed.
Refusal MemoryPlatform::flush_directory() {
  flushed_names_.reset();
  unnamed_files_.clear();
  named_by_platform_.clear();
  return IoError::none;
}

std::vector<std::string> MemoryPlatform::directory_entries() {
  std::vector<std::string> names;
  // Sorted by name, as the map holds them, so matching sees the entries in the same order on every
  // run.
  for (const auto& entry : files_) names.push_back(entry.first);
  return names;
}

StartResult MemoryPlatform::run_program(const std::string& path,
                                        const std::vector<std::string>& arguments,
                                        const std::vector<std::string>& added) {
  // A start error set beforehand wins over the look at the path.
  if (start_error_ != IoError::none) return {false, start_error_};
  if (const Refusal refusal = check_program(path); refusal != IoError::none) {
    return {false, refusal};
  }
  std::vector<std::string> run{path};
  run.insert(run.end(), arguments.begin(), arguments.end());
  // Both lists grow together, and only for a run that was started, so the n-th environment belongs
  // to the n-th program.
  programs_run_.push_back(std::move(run));
  environments_added_.push_back(added);
  return {true, IoError::none};
}

// --- Exact entries ---------------------------------------------------------------------

EntryStatus MemoryPlatform::inspect_exact(const std::string& name) {
  EntryStatus status;
  if (has_directory_part(name)) {
    status.error = IoError::directory_missing;
    return status;
  }
  const auto found = files_.find(name);
  // As in inspect_entry, a missing entry is not an error.
  if (found == files_.end()) return status;
  return status_of(found->first, found->second);
}

OpenResult MemoryPlatform::open_exact(const std::string& name, FileAccess access) {
  if (has_directory_part(name)) return {-1, IoError::directory_missing, {}};
  const auto found = files_.find(name);
  if (found == files_.end()) return {-1, IoError::file_missing, {}};
  if (const Refusal refused = exact_open_refusal(found->second, access); refused != IoError::none) {
    return {-1, refused, name};
  }
  const FileHandle handle = next_handle_++;
  handles_[handle] = Handle{name, access, 0};
  return {handle, IoError::none, name};
}

OpenResult MemoryPlatform::create_exact(const std::string& name, std::uint32_t permissions) {
  if (has_directory_part(name)) return {-1, IoError::directory_missing, {}};
  if (!creatable_) return {-1, IoError::access_refused, {}};
  if (files_.count(name) != 0) return {-1, IoError::other, {}};
  File created;
  created.permissions = permissions & 07777;
  // 0200 is the owner's write bit. With permissions 0444 later opens for writing are refused,
  // while the handle returned here can still write, which is how a read-only file gets its
  // contents.
  created.read_only = (permissions & 0200) == 0;
  // Stamped before add_entry, which copies the change time into the version that a power cut would
  // leave.
  created.change_time = created.modified_time = next_stamp();
  add_entry(name, std::move(created));
  const FileHandle handle = next_handle_++;
  handles_[handle] = Handle{name, FileAccess::read_write, 0};
  return {handle, IoError::none, name};
}

Refusal MemoryPlatform::flush_handle(FileHandle file) {
  Handle* const handle = open_handle(file);
  if (handle == nullptr) return IoError::other;
  // Access does not matter here, so a handle opened only for reading flushes the file too, where
  // flush_file refuses a read-only entry.
  flushed_files_.erase(files_.at(handle->name).index);
  return IoError::none;
}

Refusal MemoryPlatform::set_permissions(FileHandle file, std::uint32_t permissions) {
  Handle* const handle = open_handle(file);
  if (handle == nullptr) return IoError::other;
  File& stored = files_.at(handle->name);
  keep_flushed_file(stored);
  stored.permissions = permissions & 07777;
  stored.read_only = (permissions & 0200) == 0;
  // The modified time stays, as the bytes did not change, but the new change time makes
  // still_as_read report the file as changed.
  stored.change_time = next_stamp();
  return IoError::none;
}

Refusal MemoryPlatform::set_modified_time(FileHandle file, std::int64_t modified_time) {
  Handle* const handle = open_handle(file);
  if (handle == nullptr) return IoError::other;
  File& stored = files_.at(handle->name);
  keep_flushed_file(stored);
  stored.modified_time = modified_time;
  // Comes from next_stamp and not from the caller, so setting an old modified time still leaves a
  // trace in the change time.
  stored.change_time = next_stamp();
  return IoError::none;
}

Refusal MemoryPlatform::rename_exclusively(const std::string& from, const std::string& to) {
  if (has_directory_part(from) || has_directory_part(to)) return IoError::directory_missing;
  const auto source = files_.find(from);
  if (source == files_.end()) return IoError::file_missing;
  // Where rename_file replaces the target, an existing one is refused here, and so is a rename of
  // an entry to its own name.
  if (files_.count(to) != 0) return IoError::other;
  if (is_open(from)) return IoError::sharing_conflict;
  move_entry(source, to);
  return IoError::none;
}

FileSystem::LinkTarget MemoryPlatform::read_link(const std::string& name) {
  if (has_directory_part(name)) return {IoError::directory_missing, ""};
  const auto found = files_.find(name);
  if (found == files_.end()) return {IoError::file_missing, ""};
  if (!found->second.symbolic_link) return {IoError::other, ""};
  return {IoError::none, found->second.link_target};
}

Refusal MemoryPlatform::make_link(const std::string& name, const std::string& target) {
  if (has_directory_part(name)) return IoError::directory_missing;
  if (!creatable_) return IoError::access_refused;
  if (files_.count(name) != 0) return IoError::other;
  File link;
  link.symbolic_link = true;
  link.link_target = target;
  link.permissions = 0777;
  // Read through, it gives what its target holds now.
  if (const auto leads_to = files_.find(target); leads_to != files_.end()) {
    link.bytes = leads_to->second.bytes;
  }
  link.change_time = link.modified_time = next_stamp();
  // Its target is written with the entry itself: once the directory is flushed, it is kept.
  add_entry(name, std::move(link));
  // add_entry has just recorded an empty regular file as the flushed version; with that dropped, a
  // power cut keeps the link itself.
  flushed_files_.erase(files_.at(name).index);
  return IoError::none;
}

// --- What a power cut keeps -----------------------------------------------------------

void MemoryPlatform::keep_flushed_file(const File& file) {
  // emplace leaves an index that is already there alone, so only the first change after a flush is
  // recorded: write A, flush, write B, write C, and a power cut gives A. Call it before altering
  // the file.
  flushed_files_.emplace(file.index, file);
}

void MemoryPlatform::keep_flushed_names() {
  // The first change of a name since the last directory flush takes the picture; later ones must
  // not overwrite it. An empty flushed_names_ means that the names have not changed since.
  if (flushed_names_) return;
  flushed_names_.emplace();
  for (const auto& [name, file] : files_) flushed_names_->emplace(name, file.index);
}

// Takes an entry out of the directory but keeps its file, so that surviving_files can still find
// it by index. The iterator is no longer valid afterwards.
void MemoryPlatform::unname(std::map<std::string, File>::iterator entry) {
  keep_flushed_names();
  unnamed_files_.emplace(entry->second.index, std::move(entry->second));
  files_.erase(entry);
}

MemoryPlatform::File& MemoryPlatform::add_entry(const std::string& name, File file) {
  keep_flushed_names();
  // Made and never flushed: a cut leaves an empty file, if it leaves the name at all.
  File never_flushed;
  // The same index ties this empty version to the new file, since surviving_files swaps contents
  // by index.
  never_flushed.index = file.index;
  never_flushed.permissions = file.permissions;
  never_flushed.read_only = file.read_only;
  never_flushed.change_time = never_flushed.modified_time = file.change_time;
  flushed_files_.emplace(file.index, std::move(never_flushed));
  named_by_platform_.insert(file.index);
  resolved_.remember(name, name);
  // The move comes last because the record above is built from the file's fields.
  return files_[name] = std::move(file);
}

// Takes everything as written to disk: a power cut straight after this leaves files_ as it is.
void MemoryPlatform::settle() {
  flushed_files_.clear();
  flushed_names_.reset();
  unnamed_files_.clear();
  named_by_platform_.clear();
}

// Works out names first and contents second. Say LIST is file 1, and file 2 is created as NEW,
// written and renamed to LIST. With nothing flushed, the disk's names still lead to file 1, which
// is found in unnamed_files_, and file 2 is lost. With only the directory flushed, LIST is file 2
// but empty, as its bytes were never flushed. With both flushed, LIST is file 2 with its bytes.
std::map<std::string, MemoryPlatform::File> MemoryPlatform::surviving_files() const {
  std::map<std::string, File> survivors;
  if (flushed_names_) {
    // Each file by its index, wherever it now is, under the names the disk holds.
    std::map<std::uint64_t, const File*> by_index;
    // Pointers suffice, as neither map changes while they are in use; the survivors get copies.
    for (const auto& [index, file] : unnamed_files_) by_index.emplace(index, &file);
    for (const auto& [name, file] : files_) by_index.emplace(file.index, &file);
    for (const auto& [name, index] : *flushed_names_) {
      if (const auto found = by_index.find(index); found != by_index.end()) {
        survivors.emplace(name, *found->second);
      } else if (const auto saved = files_.find(name); saved != files_.end()) {
        survivors.emplace(name, saved->second);  // a test saved another file under the name
      }
    }
    // What a test set up since counts as flushed.
    for (const auto& [name, file] : files_) {
      // emplace does not replace a name restored above, so the disk's entry wins over a later one
      // of the same name.
      if (named_by_platform_.count(file.index) == 0) survivors.emplace(name, file);
    }
  } else {
    survivors = files_;
  }
  for (auto& [name, file] : survivors) {
    // A record exists only for a file changed since its flush; files without one keep their
    // present contents.
    if (const auto flushed = flushed_files_.find(file.index); flushed != flushed_files_.end()) {
      file = flushed->second;
    }
  }
  return survivors;
}

// Drops what dies with a process: handles, remembered names and the lock. Files and flush records
// stay, so writes that were not flushed are still there afterwards.
void MemoryPlatform::kill_process() {
  handles_.clear();
  resolved_ = ResolvedNames();
  directory_lock_held_ = false;
}

void MemoryPlatform::power_cut() {
  kill_process();
  // Must run before settle, which clears the records that surviving_files reads. Afterwards the
  // survivors count as flushed, so a second cut changes nothing more.
  files_ = surviving_files();
  settle();
}

}  // namespace brenthusk::platform
