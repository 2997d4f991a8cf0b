// The platform on Win32: files of the current directory through CreateFileA and its kin, with
// the system's own case-insensitive name matching; the console through the console API; the
// environment with its names in upper case, since the system ignores their case too; and the
// command interpreter started with CreateProcessA.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace brenthusk::platform {

class WindowsPlatform final : public Platform {
 public:
  WindowsPlatform() = default;
  ~WindowsPlatform() override;
  WindowsPlatform(const WindowsPlatform&) = delete;
  WindowsPlatform& operator=(const WindowsPlatform&) = delete;

  OpenResult open_file(const std::string& name, FileAccess access) override;
  EntryStatus inspect_entry(const std::string& name) override;
  Refusal may_create_entries() override;
  Refusal create_file(const std::string& name) override;
  Refusal seek_file(FileHandle file, std::uint64_t offset) override;
  TransferResult read_file(FileHandle file, char* data, std::size_t size) override;
  TransferResult read_file_at(FileHandle file, std::uint64_t offset, char* data,
                              std::size_t size) override;
  TransferResult write_file(FileHandle file, const char* data, std::size_t size) override;
  LengthResult file_length(FileHandle file) override;
  Refusal resize_file(FileHandle file, std::uint64_t length) override;
  Refusal close_file(FileHandle file) override;
  Refusal remove_file(const std::string& name) override;
  Refusal rename_file(const std::string& from, const std::string& to) override;
  FileState file_state(FileHandle file) override;
  FileState entry_state(const std::string& name) override;
  RemoveResult remove_file_if_unchanged(const std::string& name,
                                        const FileState& expected) override;
  Refusal lock_directory() override;
  Refusal flush_file(const std::string& entry) override;
  Refusal flush_directory() override;
  std::vector<std::string> directory_entries() override;
  std::int64_t file_time_now() override;
  EntryStatus inspect_exact(const std::string& name) override;
  OpenResult open_exact(const std::string& name, FileAccess access) override;
  OpenResult create_exact(const std::string& name, std::uint32_t permissions) override;
  Refusal flush_handle(FileHandle file) override;
  Refusal set_permissions(FileHandle file, std::uint32_t permissions) override;
  Refusal set_modified_time(FileHandle file, std::int64_t modified_time) override;
  Refusal rename_exclusively(const std::string& from, const std::string& to) override;
  LinkTarget read_link(const std::string& name) override;
  Refusal make_link(const std::string& name, const std::string& target) override;

  bool console_is_interactive() override;
  void clear_screen() override;
  TransferResult write_standard_output(const std::string& bytes) override;
  void await_key() override;
  void write_standard_error(const std::string& bytes) override;
  bool standard_error_is_terminal() override;
  std::string error_text(const Refusal& refusal) override;

  ClockReading read_clock() override;
  ClockReading local_time_of(std::int64_t nanoseconds) override;
  std::vector<std::string> environment() override;
  Refusal check_program(const std::string& path) override;
  OwnDirectory own_directory() override;
  StartResult run_program(const std::string& path, const std::vector<std::string>& arguments,
                          const std::vector<std::string>& added) override;

  void install_run_settings() override;
  void install_read_only_settings() override;
  void restore_settings() override;

 private:
  // The system's file handles (HANDLE, kept as void* so that <windows.h> stays out of this
  // header), indexed by the FileHandle numbers handed out; a closed slot holds nullptr.
  void* handle_of(FileHandle file) const;
  // A slot for a handle just opened: the first free one, else a new one.
  FileHandle adopt(void* handle);
  std::vector<void*> handles_;
  void* directory_lock_ = nullptr;  // the semaphore taken for the current directory, if any
  unsigned int saved_error_mode_ = 0;
  bool error_mode_saved_ = false;
};

// True for a path that names where it leads without the current directory: one that begins
// with a separator, or a drive letter, a colon and a separator.
bool is_absolute_path(const std::string& path);

// The command line that starts `path`: the path in double quotes, then the arguments, each
// after one blank and as it is. The arguments came from splitting a parameter text at blanks,
// so joining them gives that text back for an interpreter that reads its command line whole.
std::string command_line_of(const std::string& path, const std::vector<std::string>& arguments);

}  // namespace brenthusk::platform
