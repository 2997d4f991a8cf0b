/*
 * Stands in front of another platform, inner(), and makes chosen file operations fail, or runs a
 * callback just before or after them, while logging what was asked. Most calls first pass through
 * take_fault, which logs and counts the operation and hands back a fault that is due; without one
 * the call goes on to inner(). Opens that succeed enter their handle in handles_, and later calls
 * on that handle find there the name to match and the position to log. A handle not in that table
 * goes straight to inner(), neither logged nor counted.
 */
#include "platform/faults/fault_injecting_platform.h"

#include <algorithm>
#include <utility>

#include "platform/name_match.h"

namespace brenthusk::platform {

void FaultInjectingPlatform::add_fault(Fault fault) {
  // In the case the log names files in, so that matching an operation converts no name.
  fault.name = upper_case(fault.name);
  faults_.push_back(std::move(fault));
}

// Call this once per logged operation, since each call moves the counters that a fault's
// occurrence is compared with. Occurrences count from 1: a write fault for A.DAT with occurrence 2
// lets the first write to A.DAT pass and fires at the second, however many writes to other files
// come between. A fault without a name counts the operations of its kind on all files together.
std::optional<FaultInjectingPlatform::Fault> FaultInjectingPlatform::take_fault(
    Fault::Kind kind, const std::string& name) {
  const std::string upper = upper_case(name);
  // Logged before any fault is looked for, so a refused operation is in the log too, with offset 0
  // and no stored bytes. Callers that know more fill in this entry afterwards.
  operations_.push_back({kind, upper, 0, {}});
  const int kind_key = static_cast<int>(kind);
  const int on_this_file = ++operation_counts_[{kind_key, upper}];
  // The empty name is the key for the total over all files of this kind.
  const int on_any_file = ++operation_counts_[{kind_key, std::string()}];
  const auto fires = [&](const Fault& fault) {
    if (fault.kind != kind) return false;
    if (fault.name.empty()) return fault.occurrence == on_any_file;
    return fault.name == upper && fault.occurrence == on_this_file;
  };
  // When several faults match the same operation, the one added first is taken and the others stay
  // in the list.
  const auto found = std::find_if(faults_.begin(), faults_.end(), fires);
  if (found == faults_.end()) return std::nullopt;
  // Copied and erased before the callback runs: a fault fires once, and a callback that adds
  // faults or uses this platform again cannot invalidate the one in hand.
  const Fault fault = *found;
  faults_.erase(found);
  // A fault with a callback injects no error: the callback changes something at this moment and
  // the operation then proceeds as if there were no fault.
  if (fault.meanwhile) {
    fault.meanwhile();
    return std::nullopt;
  }
  return fault;
}

// The real open is passed as a callable so that it is not made at all when a fault fires. The name
// is noted as the caller spelled it, and before the fault is taken, so names_opened_ holds refused
// attempts as well.
template <typename Open>
OpenResult FaultInjectingPlatform::open_under_fault(Fault::Kind kind, const std::string& name,
                                                    Open open) {
  names_opened_.push_back(name);
  if (const auto fault = take_fault(kind, name)) return {-1, fault->error, {}};
  const OpenResult opened = open();
  // The position starts at 0, and an entry left under a reused handle number is overwritten. The
  // name stays the one used here: after a rename, operations on the open handle still count under
  // the old name.
  if (opened.error == IoError::none) handles_[opened.handle] = Handle{upper_case(name), 0};
  return opened;
}

// For handle operations that give back only a Refusal and need nothing further logged. Calls that
// return more or track a position repeat these steps themselves.
template <typename Request>
Refusal FaultInjectingPlatform::on_handle(Fault::Kind kind, FileHandle file, Request request) {
  const auto handle = handles_.find(file);
  if (handle == handles_.end()) return request();
  if (const auto fault = take_fault(kind, handle->second.name)) return fault->error;
  return request();
}

OpenResult FaultInjectingPlatform::open_file(const std::string& name, FileAccess access) {
  return open_under_fault(Fault::Kind::open, name, [&] { return inner().open_file(name, access); });
}

OpenResult FaultInjectingPlatform::open_inspected(const std::string& name) {
  return open_under_fault(Fault::Kind::open, name, [&] { return inner().open_inspected(name); });
}

EntryStatus FaultInjectingPlatform::inspect_entry(const std::string& name) {
  if (const auto fault = take_fault(Fault::Kind::inspect, name)) {
    EntryStatus refused;
    refused.error = fault->error;
    return refused;
  }
  return inner().inspect_entry(name);
}

// Operations on the directory itself go under the name ".", so a fault can single them out. This
// one shares its kind with the inspections of entries, and a nameless inspect fault counts them
// together.
Refusal FaultInjectingPlatform::may_create_entries() {
  if (const auto fault = take_fault(Fault::Kind::inspect, ".")) return fault->error;
  return inner().may_create_entries();
}

// Gives no handle, so nothing enters handles_; create_exact does, and counts under the same kind.
Refusal FaultInjectingPlatform::create_file(const std::string& name) {
  names_opened_.push_back(name);
  if (const auto fault = take_fault(Fault::Kind::create, name)) return fault->error;
  return inner().create_file(name);
}

Refusal FaultInjectingPlatform::seek_file(FileHandle file, std::uint64_t offset) {
  const auto handle = handles_.find(file);
  if (handle == handles_.end()) return inner().seek_file(file, offset);
  if (const auto fault = take_fault(Fault::Kind::seek, handle->second.name)) return fault->error;
  const Refusal error = inner().seek_file(file, offset);
  // A failed seek leaves the tracked position alone. That position only serves the log of later
  // writes; inner() keeps its own.
  if (error == IoError::none) handle->second.position = offset;
  return error;
}

TransferResult FaultInjectingPlatform::read_file(FileHandle file, char* data, std::size_t size) {
  const auto handle = handles_.find(file);
  if (handle == handles_.end()) return inner().read_file(file, data, size);
  if (const auto fault = take_fault(Fault::Kind::read, handle->second.name)) {
    return {0, fault->error};
  }
  const TransferResult got = inner().read_file(file, data, size);
  // Moves by what was really read, so a short read keeps the tracked position in step.
  handle->second.position += got.count;
  return got;
}

TransferResult FaultInjectingPlatform::read_file_at(FileHandle file, std::uint64_t offset,
                                                    char* data, std::size_t size) {
  const auto handle = handles_.find(file);
  if (handle == handles_.end()) return inner().read_file_at(file, offset, data, size);
  // One positioned read counts as a seek and a read, in that order, so a seek fault keeps the read
  // from being logged or counted.
  if (const auto fault = take_fault(Fault::Kind::seek, handle->second.name)) {
    return {0, fault->error};
  }
  if (const auto fault = take_fault(Fault::Kind::read, handle->second.name)) {
    return {0, fault->error};
  }
  // The last entry is the read that take_fault has just logged; the seek entry before it keeps
  // offset 0.
  operations_.back().offset = offset;
  return inner().read_file_at(file, offset, data, size);
}

// Both kinds of write end here. The file must be in handles_, which the callers check first, as
// at() throws otherwise. Only a disk_full fault can store part of the data: with size 10 and
// stored 4, four bytes reach inner() and the result is count 4 with disk_full. Other errors write
// nothing.
PositionedTransfer FaultInjectingPlatform::write_under_fault(FileHandle file, std::uint64_t offset,
                                                             const char* data, std::size_t size,
                                                             bool positioned) {
  Handle& open = handles_.at(file);
  PositionedTransfer result;
  if (positioned) {
    // The one call stands for a seek and a write: either can be made to fail.
    if (const auto fault = take_fault(Fault::Kind::seek, open.name)) {
      result.seek_error = fault->error;
      return result;
    }
  }
  const std::optional<Fault> fault = take_fault(Fault::Kind::write, open.name);
  std::size_t allowed = size;
  if (fault) {
    result.written.error = fault->error;
    if (fault->error != IoError::disk_full) return result;
    // A stored count above size is cut to size: then all the data is written and disk_full is
    // still reported.
    allowed = std::min(size, fault->stored);
    // A write that stores nothing leaves the file as it was, even past its end.
    if (allowed == 0) return result;
  }
  // The entry's index is kept so that the offset and bytes go to this write's entry even if the
  // log has grown by then.
  const std::size_t logged = operations_.size() - 1;
  if (positioned) {
    result = inner().write_file_at(file, offset, data, allowed);
  } else {
    result.written = inner().write_file(file, data, allowed);
  }
  operations_[logged].offset = offset;
  // Only the bytes inner() reports as written are logged, not those asked for.
  operations_[logged].stored.assign(data, result.written.count);
  open.position = offset + result.written.count;
  // The assignment from inner() replaced the error set above, so disk_full is put back here. A
  // real failure from inner() takes precedence over it.
  if (fault && result.seek_error == IoError::none && result.written.error == IoError::none) {
    result.written.error = IoError::disk_full;
  }
  return result;
}

TransferResult FaultInjectingPlatform::write_file(FileHandle file, const char* data,
                                                  std::size_t size) {
  const auto handle = handles_.find(file);
  if (handle == handles_.end()) return inner().write_file(file, data, size);
  return write_under_fault(file, handle->second.position, data, size, false).written;
}

PositionedTransfer FaultInjectingPlatform::write_file_at(FileHandle file, std::uint64_t offset,
                                                         const char* data, std::size_t size) {
  if (handles_.count(file) == 0) return inner().write_file_at(file, offset, data, size);
  return write_under_fault(file, offset, data, size, true);
}

Refusal FaultInjectingPlatform::truncate_file(FileHandle file) {
  return on_handle(Fault::Kind::truncate, file, [&] { return inner().truncate_file(file); });
}

LengthResult FaultInjectingPlatform::file_length(FileHandle file) {
  const auto handle = handles_.find(file);
  if (handle == handles_.end()) return inner().file_length(file);
  if (const auto fault = take_fault(Fault::Kind::length, handle->second.name)) {
    return {0, fault->error};
  }
  return inner().file_length(file);
}

Refusal FaultInjectingPlatform::resize_file(FileHandle file, std::uint64_t length) {
  const auto handle = handles_.find(file);
  if (handle == handles_.end()) return inner().resize_file(file, length);
  if (const auto fault = take_fault(Fault::Kind::resize, handle->second.name)) {
    return fault->error;
  }
  const Refusal error = inner().resize_file(file, length);
  // Logged with the length it set, so that a replay can follow it.
  if (error == IoError::none) operations_.back().offset = length;
  return error;
}

Refusal FaultInjectingPlatform::close_file(FileHandle file) {
  const auto handle = handles_.find(file);
  if (handle == handles_.end()) return inner().close_file(file);
  // Copied because the erase destroys the entry, while the fault is matched only after the close.
  const std::string name = handle->second.name;
  handles_.erase(handle);
  // The file is closed behind the fault too: as on a real system, the handle is gone even
  // when the close reports a failure.
  const Refusal closed = inner().close_file(file);
  if (const auto fault = take_fault(Fault::Kind::close, name)) return fault->error;
  return closed;
}

Refusal FaultInjectingPlatform::remove_file(const std::string& name) {
  if (const auto fault = take_fault(Fault::Kind::remove, name)) return fault->error;
  return inner().remove_file(name);
}

// Matched by the old name alone; a fault named after the target does not fire.
Refusal FaultInjectingPlatform::rename_file(const std::string& from, const std::string& to) {
  if (const auto fault = take_fault(Fault::Kind::rename, from)) return fault->error;
  return inner().rename_file(from, to);
}

FileState FaultInjectingPlatform::file_state(FileHandle file) {
  const auto handle = handles_.find(file);
  if (handle == handles_.end()) return inner().file_state(file);
  if (const auto fault = take_fault(Fault::Kind::state, handle->second.name)) {
    return FileState{fault->error};
  }
  return inner().file_state(file);
}

// A kind of its own, apart from file_state, so looking at a name and looking at an open handle are
// counted and failed separately.
FileState FaultInjectingPlatform::entry_state(const std::string& name) {
  if (const auto fault = take_fault(Fault::Kind::examine, name)) return FileState{fault->error};
  return inner().entry_state(name);
}

// Shares its kind with remove_file, so an occurrence counts both ways of removing. An injected
// refusal leaves the comparison with the expected state unmade.
RemoveResult FaultInjectingPlatform::remove_file_if_unchanged(const std::string& name,
                                                              const FileState& expected) {
  if (const auto fault = take_fault(Fault::Kind::remove, name)) return {fault->error, ""};
  return inner().remove_file_if_unchanged(name, expected);
}

Refusal FaultInjectingPlatform::lock_directory() {
  if (const auto fault = take_fault(Fault::Kind::lock, ".")) return fault->error;
  return inner().lock_directory();
}

Refusal FaultInjectingPlatform::flush_file(const std::string& entry) {
  if (const auto fault = take_fault(Fault::Kind::flush, entry)) return fault->error;
  return inner().flush_file(entry);
}

Refusal FaultInjectingPlatform::flush_directory() {
  if (const auto fault = take_fault(Fault::Kind::flush, ".")) return fault->error;
  return inner().flush_directory();
}

EntryStatus FaultInjectingPlatform::inspect_exact(const std::string& name) {
  if (const auto fault = take_fault(Fault::Kind::inspect, name)) {
    EntryStatus refused;
    refused.error = fault->error;
    return refused;
  }
  return inner().inspect_exact(name);
}

OpenResult FaultInjectingPlatform::open_exact(const std::string& name, FileAccess access) {
  return open_under_fault(Fault::Kind::open, name,
                          [&] { return inner().open_exact(name, access); });
}

OpenResult FaultInjectingPlatform::create_exact(const std::string& name,
                                                std::uint32_t permissions) {
  return open_under_fault(Fault::Kind::create, name,
                          [&] { return inner().create_exact(name, permissions); });
}

// Counts with flush_file for the same name, and a nameless flush fault also counts the directory's
// flushes.
Refusal FaultInjectingPlatform::flush_handle(FileHandle file) {
  return on_handle(Fault::Kind::flush, file, [&] { return inner().flush_handle(file); });
}

Refusal FaultInjectingPlatform::set_permissions(FileHandle file, std::uint32_t permissions) {
  return on_handle(Fault::Kind::chmod, file,
                   [&] { return inner().set_permissions(file, permissions); });
}

Refusal FaultInjectingPlatform::set_modified_time(FileHandle file, std::int64_t modified_time) {
  return on_handle(Fault::Kind::touch, file,
                   [&] { return inner().set_modified_time(file, modified_time); });
}

Refusal FaultInjectingPlatform::rename_exclusively(const std::string& from, const std::string& to) {
  if (const auto fault = take_fault(Fault::Kind::rename, from)) return fault->error;
  return inner().rename_exclusively(from, to);
}

FileSystem::LinkTarget FaultInjectingPlatform::read_link(const std::string& name) {
  if (const auto fault = take_fault(Fault::Kind::readlink, name)) return {fault->error, ""};
  return inner().read_link(name);
}

Refusal FaultInjectingPlatform::make_link(const std::string& name, const std::string& target) {
  if (const auto fault = take_fault(Fault::Kind::symlink, name)) return fault->error;
  return inner().make_link(name, target);
}

}  // namespace brenthusk::platform
