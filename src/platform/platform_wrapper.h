// A platform that hands every request to another one. A wrapper that changes some requests
// (faults, a counted clock) derives from it and overrides those alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace brenthusk::platform {

// Each override makes one call to the method of the same name on the wrapped platform and passes
// arguments and result through unchanged. The only state added here is the reference to that
// platform, so handles, settings and clock readings all remain the inner platform's own. Calls go
// through virtual dispatch, so the inner platform may itself be a wrapper, and a request then
// travels down the chain to the last one. Control does not come back up: whatever the inner
// platform calls on itself bypasses the overrides of a class derived from this one.
class PlatformWrapper : public Platform {
 public:
  // The inner platform must outlive the wrapper, since only a reference is kept. To wrap another
  // plain PlatformWrapper, pass it as a Platform&; under its own type, overload resolution prefers
  // the copy constructor, which would share its inner platform instead of wrapping it.
  explicit PlatformWrapper(Platform& inner) : inner_(inner) {}

  // The handle in the result is the inner platform's. A derived class that hands out handles of
  // its own must also override every method that takes one, or the inner platform receives a
  // handle it did not issue.
  OpenResult open_file(const std::string& name, FileAccess access) override {
    return inner_.open_file(name, access);
  }
  EntryStatus inspect_entry(const std::string& name) override { return inner_.inspect_entry(name); }
  OpenResult open_inspected(const std::string& name) override {
    return inner_.open_inspected(name);
  }
  Refusal may_create_entries() override { return inner_.may_create_entries(); }
  Refusal create_file(const std::string& name) override { return inner_.create_file(name); }
  Refusal seek_file(FileHandle file, std::uint64_t offset) override {
    return inner_.seek_file(file, offset);
  }
  // Sequential and positioned transfers are forwarded separately, so a wrapper that alters or
  // counts all reads has to override read_file_at as well; the same holds for the two writes.
  TransferResult read_file(FileHandle file, char* data, std::size_t size) override {
    return inner_.read_file(file, data, size);
  }
  TransferResult read_file_at(FileHandle file, std::uint64_t offset, char* data,
                              std::size_t size) override {
    return inner_.read_file_at(file, offset, data, size);
  }
  TransferResult write_file(FileHandle file, const char* data, std::size_t size) override {
    return inner_.write_file(file, data, size);
  }
  PositionedTransfer write_file_at(FileHandle file, std::uint64_t offset, const char* data,
                                   std::size_t size) override {
    return inner_.write_file_at(file, offset, data, size);
  }
  Refusal truncate_file(FileHandle file) override { return inner_.truncate_file(file); }
  LengthResult file_length(FileHandle file) override { return inner_.file_length(file); }
  Refusal resize_file(FileHandle file, std::uint64_t length) override {
    return inner_.resize_file(file, length);
  }
  Refusal close_file(FileHandle file) override { return inner_.close_file(file); }
  Refusal remove_file(const std::string& name) override { return inner_.remove_file(name); }
  Refusal rename_file(const std::string& from, const std::string& to) override {
    return inner_.rename_file(from, to);
  }
  FileState file_state(FileHandle file) override { return inner_.file_state(file); }
  FileState entry_state(const std::string& name) override { return inner_.entry_state(name); }
  // Forwarded as one request, not rebuilt from entry_state and remove_file, so overriding those
  // two does not affect it.
  RemoveResult remove_file_if_unchanged(const std::string& name,
                                        const FileState& expected) override {
    return inner_.remove_file_if_unchanged(name, expected);
  }
  Refusal lock_directory() override { return inner_.lock_directory(); }
  Refusal flush_file(const std::string& entry) override { return inner_.flush_file(entry); }
  Refusal flush_directory() override { return inner_.flush_directory(); }
  std::vector<std::string> directory_entries() override { return inner_.directory_entries(); }
  std::int64_t file_time_now() override { return inner_.file_time_now(); }
  EntryStatus inspect_exact(const std::string& name) override { return inner_.inspect_exact(name); }
  OpenResult open_exact(const std::string& name, FileAccess access) override {
    return inner_.open_exact(name, access);
  }
  OpenResult create_exact(const std::string& name, std::uint32_t permissions) override {
    return inner_.create_exact(name, permissions);
  }
  Refusal flush_handle(FileHandle file) override { return inner_.flush_handle(file); }
  Refusal set_permissions(FileHandle file, std::uint32_t permissions) override {
    return inner_.set_permissions(file, permissions);
  }
  Refusal set_modified_time(FileHandle file, std::int64_t modified_time) override {
    return inner_.set_modified_time(file, modified_time);
  }
  Refusal rename_exclusively(const std::string& from, const std::string& to) override {
    return inner_.rename_exclusively(from, to);
  }
  LinkTarget read_link(const std::string& name) override { return inner_.read_link(name); }
  Refusal make_link(const std::string& name, const std::string& target) override {
    return inner_.make_link(name, target);
  }

  bool console_is_interactive() override { return inner_.console_is_interactive(); }
  void clear_screen() override { inner_.clear_screen(); }
  TransferResult write_standard_output(const std::string& bytes) override {
    return inner_.write_standard_output(bytes);
  }
  void await_key() override { inner_.await_key(); }
  void write_standard_error(const std::string& bytes) override {
    inner_.write_standard_error(bytes);
  }
  bool standard_error_is_terminal() override { return inner_.standard_error_is_terminal(); }
  // Overriding this alone leaves file_time_now and local_time_of answered by the inner platform.
  ClockReading read_clock() override { return inner_.read_clock(); }
  ClockReading local_time_of(std::int64_t nanoseconds) override {
    return inner_.local_time_of(nanoseconds);
  }
  std::vector<std::string> environment() override { return inner_.environment(); }
  Refusal check_program(const std::string& path) override { return inner_.check_program(path); }
  OwnDirectory own_directory() override { return inner_.own_directory(); }
  StartResult run_program(const std::string& path, const std::vector<std::string>& arguments,
                          const std::vector<std::string>& added) override {
    return inner_.run_program(path, arguments, added);
  }
  void install_run_settings() override { inner_.install_run_settings(); }
  void install_read_only_settings() override { inner_.install_read_only_settings(); }
  void restore_settings() override { inner_.restore_settings(); }

  // A refusal made up by a derived class is also put into words by the inner platform, unless this
  // is overridden too.
  std::string error_text(const Refusal& refusal) override { return inner_.error_text(refusal); }

 protected:
  // Lets an override pass a request on after its own work; calling its own method by its plain
  // name there would recurse.
  Platform& inner() { return inner_; }

 private:
  // Not owned: destroying the wrapper leaves the inner platform as it is, with no settings
  // restored or files closed. Being a reference, it cannot be pointed elsewhere later, and the
  // class has no copy assignment.
  Platform& inner_;
};

}  // namespace brenthusk::platform
