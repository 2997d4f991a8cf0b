/*
 * Turns the platform's file calls into steps that either succeed or end the run. Each helper makes
 * its call, compares the returned refusal with IoError::none, picks the failure by the kind of
 * step and passes it to fail_on_file, which throws by way of fail_run. OpenedFile owns one handle
 * and lends it through handle() to the helpers that work on an open file. Reads and writes state
 * their own offset, so they do not rely on where an earlier step left the file position.
 */
#include "services/file_steps.h"

#include <utility>

#include "services/channel_errors.h"
#include "services/failures.h"

namespace brenthusk {

using platform::IoError;

void fail_on_file(platform::Platform& system, Failure failure, const std::string& name,
                  FileStep step, const platform::Refusal& refusal, std::uint64_t offset) {
  fail_run(failure, file_context(system, name, step, refusal, offset));
}

OpenedFile::OpenedFile(platform::Platform& system, const std::string& name,
                       platform::FileAccess access, ChannelMode mode)
    : system_(system), name_(name) {
  const platform::OpenResult opened = system.open_file(name, access);
  if (opened.error != IoError::none) {
    // The throw leaves the object unconstructed, so the destructor does not run and no close is
    // tried on a handle that was not obtained.
    fail_on_file(system, open_failure(opened.error, mode), name, FileStep::opening, opened.error);
  }
  handle_ = opened.handle;
}

// Takes over the handle: the destructor closes it unless close() did so before, so the caller must
// not close it as well.
OpenedFile::OpenedFile(platform::Platform& system, const std::string& name,
                       platform::FileHandle handle)
    : system_(system), name_(name), handle_(handle) {}

OpenedFile::~OpenedFile() {
  // The refusal is dropped because this may run while a RunFailure is unwinding the stack, where a
  // second throw would terminate the program.
  if (open_) system_.close_file(handle_);
}

void OpenedFile::close() {
  // Cleared before the close, whose refusal throws below: the destructor that then runs must not
  // close the same handle again.
  open_ = false;
  const platform::Refusal closed = system_.close_file(handle_);
  if (closed != IoError::none) {
    fail_on_file(system_, close_failure(closed), name_, FileStep::closing, closed);
  }
}

// `mode` does not reach the system; it only helps to choose the failure for a refusal.
void create_or_fail(platform::Platform& system, const std::string& name, ChannelMode mode) {
  const platform::Refusal created = system.create_file(name);
  if (created != IoError::none) {
    fail_on_file(system, create_failure(created, mode), name, FileStep::opening, created);
  }
}

void remove_or_fail(platform::Platform& system, const std::string& name) {
  const platform::Refusal removed = system.remove_file(name);
  if (removed != IoError::none && removed != IoError::file_missing) {
    fail_on_file(system, write_failure(removed), name, FileStep::disposing, removed);
  }
}

void write_or_fail(platform::Platform& system, platform::FileHandle file, const std::string& name,
                   std::uint64_t offset, std::string_view bytes) {
  const platform::PositionedTransfer put =
      system.write_file_at(file, offset, bytes.data(), bytes.size());
  // The seek and the write are reported separately, and a refused seek has its own failure, so it
  // is judged before the count is looked at.
  if (put.seek_error != IoError::none) {
    fail_on_file(system, seek_failure(put.seek_error), name, FileStep::writing, put.seek_error,
                 offset);
  }
  const platform::Refusal refusal = put.written.error;
  // A short count is a failure even when the system reports none: 100 of 512 bytes stored with
  // IoError::none becomes disk_full. The scene gets the offset where the write began, not the one
  // where it stopped.
  if (refusal != IoError::none || put.written.count < bytes.size()) {
    const bool short_write = refusal == IoError::none || refusal == IoError::disk_full;
    fail_on_file(system, short_write ? Failure::disk_full : write_failure(refusal), name,
                 FileStep::writing, refusal, offset);
  }
}

void resize_or_fail(platform::Platform& system, platform::FileHandle file, const std::string& name,
                    std::uint64_t length) {
  const platform::Refusal cut = system.resize_file(file, length);
  if (cut != IoError::none) fail_on_file(system, write_failure(cut), name, FileStep::cutting, cut);
}

std::uint64_t length_or_fail(platform::Platform& system, platform::FileHandle file,
                             const std::string& name) {
  const platform::LengthResult measured = system.file_length(file);
  if (measured.error != IoError::none) {
    fail_on_file(system, read_failure(measured.error), name, FileStep::reading, measured.error);
  }
  return measured.length;
}

std::string read_or_fail(platform::Platform& system, platform::FileHandle file,
                         const std::string& name, std::uint64_t offset, std::size_t size) {
  const platform::Refusal sought = system.seek_file(file, offset);
  if (sought != IoError::none) {
    fail_on_file(system, seek_failure(sought), name, FileStep::reading, sought);
  }
  std::string bytes(size, '\0');
  const platform::TransferResult got = system.read_file(file, bytes.data(), size);
  if (got.error != IoError::none) {
    fail_on_file(system, read_failure(got.error), name, FileStep::reading, got.error);
  }
  // The buffer was made for the whole request, so it is cut to what arrived: 30 bytes for a
  // request of 100 give a string of 30, and a count of 0 gives an empty one.
  bytes.resize(got.count);
  return bytes;
}

std::string read_whole_or_fail(platform::Platform& system, platform::FileHandle file,
                               const std::string& name, std::uint64_t length) {
  std::string bytes = read_or_fail(system, file, name, 0, static_cast<std::size_t>(length));
  // The system refused nothing here, hence IoError::none in the scene. With a length of 1000 and
  // 600 bytes read, the offset reported is 600.
  if (bytes.size() != length) {
    fail_on_file(system, Failure::device_io_error, name, FileStep::reading, IoError::none,
                 bytes.size());
  }
  return bytes;
}

void flush_or_fail(platform::Platform& system, const std::string& entry) {
  const platform::Refusal flushed = system.flush_file(entry);
  if (flushed != IoError::none) {
    fail_on_file(system, flush_failure(flushed), entry, FileStep::flushing, flushed);
  }
}

void flush_directory_or_fail(platform::Platform& system) {
  const platform::Refusal flushed = system.flush_directory();
  if (flushed != IoError::none) {
    // The directory is named as the user sees it: the one the tool runs in.
    fail_on_file(system, flush_failure(flushed), "the current directory", FileStep::flushing,
                 flushed);
  }
}

}  // namespace brenthusk
