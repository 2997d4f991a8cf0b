#include "platform/memory/memory_platform.h"

#include <algorithm>

#include "platform/name_match.h"

namespace brenthusk::platform {

namespace {

// The in-memory platform has a single directory, so any name with a directory part names
// a directory that does not exist.
bool has_directory_part(const std::string& name) {
  return name.find_first_of("/\\") != std::string::npos;
}

}  // namespace

int MemoryPlatform::open_handles() const {
  return static_cast<int>(handles_.size());
}

std::optional<IoError> MemoryPlatform::take_fault(Fault::Kind kind, const std::string& name,
                                                  std::size_t* stored) {
  const std::string upper = upper_case(name);
  operations_.push_back({kind, upper, 0, {}});
  const int kind_key = static_cast<int>(kind);
  const int on_this_file = ++operation_counts_[{kind_key, upper}];
  const int on_any_file = ++operation_counts_[{kind_key, std::string()}];
  const auto fires = [&](const Fault& fault) {
    if (fault.kind != kind) return false;
    if (fault.name.empty()) return fault.occurrence == on_any_file;
    return upper_case(fault.name) == upper && fault.occurrence == on_this_file;
  };
  const auto found = std::find_if(faults_.begin(), faults_.end(), fires);
  if (found == faults_.end()) return std::nullopt;
  const Fault fault = *found;
  faults_.erase(found);  // a fault fires once
  if (stored != nullptr) *stored = fault.stored;
  return fault.error;
}

OpenResult MemoryPlatform::open_file(const std::string& name, FileAccess access) {
  names_opened_.push_back(name);
  if (const auto fault = take_fault(Fault::Kind::open, name)) return {-1, *fault};
  if (has_directory_part(name)) return {-1, IoError::directory_missing};
  std::optional<std::string> stored_name;
  if (const std::string* remembered = resolved_.find(name);
      remembered && files_.count(*remembered)) {
    stored_name = *remembered;
  } else {
    std::vector<std::string> entries;
    entries.reserve(files_.size());
    for (const auto& entry : files_) entries.push_back(entry.first);
    stored_name = match_entry(name, entries);
    if (!stored_name) return {-1, IoError::file_missing};
    resolved_.remember(name, *stored_name);
  }
  const File& file = files_.at(*stored_name);
  if ((file.read_only || file.directory) && access != FileAccess::read_only) {
    return {-1, IoError::access_refused};
  }
  const FileHandle handle = next_handle_++;
  handles_[handle] = Handle{*stored_name, access, 0};
  return {handle, IoError::none};
}

IoError MemoryPlatform::create_file(const std::string& name) {
  names_opened_.push_back(name);
  if (const auto fault = take_fault(Fault::Kind::create, name)) return *fault;
  if (has_directory_part(name)) return IoError::directory_missing;
  const auto existing = files_.find(name);
  if (existing != files_.end()) {
    if (existing->second.read_only || existing->second.directory) return IoError::access_refused;
    existing->second.bytes.clear();
  } else {
    files_[name] = File{};
  }
  resolved_.remember(name, name);
  return IoError::none;
}

IoError MemoryPlatform::seek_file(FileHandle file, std::uint64_t offset) {
  const auto handle = handles_.find(file);
  if (handle == handles_.end()) return IoError::other;
  if (const auto fault = take_fault(Fault::Kind::seek, handle->second.name)) return *fault;
  handle->second.position = offset;
  return IoError::none;
}

TransferResult MemoryPlatform::read_file(FileHandle file, char* data, std::size_t size) {
  const auto handle = handles_.find(file);
  if (handle == handles_.end()) return {0, IoError::other};
  Handle& open = handle->second;
  if (const auto fault = take_fault(Fault::Kind::read, open.name)) return {0, *fault};
  const File& stored = files_.at(open.name);
  if (stored.directory) return {0, IoError::access_refused};
  if (open.access == FileAccess::write_only) return {0, IoError::access_refused};
  if (open.position >= stored.bytes.size()) return {0, IoError::none};
  const std::size_t count =
      std::min<std::size_t>(size, stored.bytes.size() - static_cast<std::size_t>(open.position));
  std::copy_n(stored.bytes.begin() + static_cast<std::ptrdiff_t>(open.position), count, data);
  open.position += count;
  return {count, IoError::none};
}

TransferResult MemoryPlatform::write_file(FileHandle file, const char* data, std::size_t size) {
  const auto handle = handles_.find(file);
  if (handle == handles_.end()) return {0, IoError::other};
  Handle& open = handle->second;
  std::size_t count = size;
  IoError error = IoError::none;
  std::size_t stored_by_fault = 0;
  if (const auto fault = take_fault(Fault::Kind::write, open.name, &stored_by_fault)) {
    if (*fault != IoError::disk_full) return {0, *fault};
    count = std::min(size, stored_by_fault);
    error = IoError::disk_full;
  }
  if (open.access == FileAccess::read_only) return {0, IoError::not_writable};
  // A write that stores nothing leaves the file as it was, even past its end.
  if (count == 0) return {0, error};
  std::string& bytes = files_.at(open.name).bytes;
  const std::size_t offset = static_cast<std::size_t>(open.position);
  // Bytes between the old end and the write were never written: they read as zero.
  if (bytes.size() < offset + count) bytes.resize(offset + count, '\0');
  std::copy_n(data, count, bytes.begin() + static_cast<std::ptrdiff_t>(offset));
  operations_.back().offset = open.position;
  operations_.back().stored.assign(data, count);
  open.position += count;
  return {count, error};
}

IoError MemoryPlatform::truncate_file(FileHandle file) {
  const auto handle = handles_.find(file);
  if (handle == handles_.end()) return IoError::other;
  if (const auto fault = take_fault(Fault::Kind::truncate, handle->second.name)) return *fault;
  if (handle->second.access == FileAccess::read_only) return IoError::not_writable;
  files_.at(handle->second.name).bytes.clear();
  return IoError::none;
}

IoError MemoryPlatform::close_file(FileHandle file) {
  const auto handle = handles_.find(file);
  if (handle == handles_.end()) return IoError::other;
  const std::string name = handle->second.name;
  // As on a real system, the handle is gone even when the close reports a failure.
  handles_.erase(handle);
  if (const auto fault = take_fault(Fault::Kind::close, name)) return *fault;
  return IoError::none;
}

bool MemoryPlatform::write_standard_output(const std::string& bytes) {
  standard_output_ += bytes;
  return true;
}

bool MemoryPlatform::program_exists(const std::string& path) {
  return std::find(programs_.begin(), programs_.end(), path) != programs_.end();
}

StartResult MemoryPlatform::run_program(const std::string& path,
                                        const std::vector<std::string>& arguments) {
  if (start_error_ != IoError::none) return {false, start_error_};
  if (!program_exists(path)) return {false, IoError::file_missing};
  std::vector<std::string> run{path};
  run.insert(run.end(), arguments.begin(), arguments.end());
  programs_run_.push_back(std::move(run));
  return {true, IoError::none};
}

}  // namespace brenthusk::platform
