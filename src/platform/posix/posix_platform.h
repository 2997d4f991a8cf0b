// The platform on a POSIX system: files of the current directory through open(2) and its
// kin, the controlling terminal as the display, and child processes through posix_spawn.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/posix_directory.h"

namespace brenthusk::platform {

class PosixPlatform final : public Platform {
 public:
  // Puts a closed standard stream on the null device, before anything else is opened.
  PosixPlatform();
  ~PosixPlatform() override;
  PosixPlatform(const PosixPlatform&) = delete;
  PosixPlatform& operator=(const PosixPlatform&) = delete;

  OpenResult open_file(const std::string& name, FileAccess access) override;
  EntryStatus inspect_entry(const std::string& name) override;
  IoError may_create_entries() override;
  IoError create_file(const std::string& name) override;
  IoError seek_file(FileHandle file, std::uint64_t offset) override;
  TransferResult read_file(FileHandle file, char* data, std::size_t size) override;
  TransferResult write_file(FileHandle file, const char* data, std::size_t size) override;
  PositionedTransfer write_file_at(FileHandle file, std::uint64_t offset, const char* data,
                                   std::size_t size) override;
  IoError truncate_file(FileHandle file) override;
  LengthResult file_length(FileHandle file) override;
  IoError resize_file(FileHandle file, std::uint64_t length) override;
  IoError close_file(FileHandle file) override;
  IoError remove_file(const std::string& name) override;
  IoError rename_file(const std::string& from, const std::string& to) override;
  IoError lock_file(FileHandle file) override;
  IoError check_locked_entry(const std::string& entry) override;
  IoError flush_file(const std::string& entry) override;
  IoError flush_directory() override;
  std::vector<std::string> directory_entries() override;

  bool console_is_interactive() override;
  void clear_screen() override;
  bool write_standard_output(const std::string& bytes) override;
  void await_key() override;
  void write_standard_error(const std::string& bytes) override;
  bool standard_error_is_terminal() override;
  std::string error_text(IoError refusal) override;

  ClockReading read_clock() override;
  std::vector<std::string> environment() override;
  IoError check_program(const std::string& path) override;
  std::string own_directory() override;
  StartResult run_program(const std::string& path,
                          const std::vector<std::string>& arguments) override;

  void install_run_settings() override;
  void restore_settings() override;

 private:
  // Whether the tool's user may do what the bits name (for its own files, its group's, any
  // other's), read off the entry's owner and mode: one look at the entry tells, no open.
  bool permits(const struct stat& status, mode_t user, mode_t group, mode_t others);

  posix::DirectoryCache directories_;
  bool identity_known_ = false;
  uid_t user_ = 0;
  gid_t group_ = 0;
  std::vector<gid_t> groups_;
  // A lock taken: the descriptor that holds it, closed at the end, and the file it is on.
  struct HeldLock {
    int descriptor = -1;
    dev_t device = 0;
    ino_t inode = 0;
  };
  std::vector<HeldLock> locks_;
  struct sigaction saved_broken_pipe_action_ {};
  bool broken_pipe_action_saved_ = false;
};

}  // namespace brenthusk::platform
