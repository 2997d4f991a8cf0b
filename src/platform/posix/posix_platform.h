// The platform on a POSIX system: files of the current directory through open(2) and its
// kin, the controlling terminal as the display, and child processes through posix_spawn.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <iterator>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/posix_directory.h"

namespace brenthusk::platform {

// Ignored while the tool runs: a closed standard output, or a write past the limit of a file's
// size, must become a failure of the run with its report, not a silent death.
inline constexpr int run_ignored_signals[] = {SIGPIPE, SIGXFSZ};

class PosixPlatform final : public Platform {
 public:
  // Puts a closed standard stream on the null device, before anything else is opened.
  PosixPlatform();
  ~PosixPlatform() override;
  PosixPlatform(const PosixPlatform&) = delete;
  PosixPlatform& operator=(const PosixPlatform&) = delete;

  OpenResult open_file(const std::string& name, FileAccess access) override;
  OpenResult open_inspected(const std::string& name) override;
  EntryStatus inspect_entry(const std::string& name) override;
  Refusal may_create_entries() override;
  Refusal create_file(const std::string& name) override;
  Refusal seek_file(FileHandle file, std::uint64_t offset) override;
  TransferResult read_file(FileHandle file, char* data, std::size_t size) override;
  TransferResult read_file_at(FileHandle file, std::uint64_t offset, char* data,
                              std::size_t size) override;
  TransferResult write_file(FileHandle file, const char* data, std::size_t size) override;
  PositionedTransfer write_file_at(FileHandle file, std::uint64_t offset, const char* data,
                                   std::size_t size) override;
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
  // Sets the action of the signal at `index` of run_ignored_signals, keeping the one before.
  void set_signal_action(std::size_t index, void (*handler)(int));
  // Whether the tool's user may do what the bits name (for its own files, its group's, any
  // other's), read off the entry's owner and mode: one look at the entry tells, no open.
  bool permits(const struct stat& status, mode_t user, mode_t group, mode_t others);
  // Fills in what a look at the entry tells: its kind, length, links, modes, times, identity.
  void describe(const struct stat& status, EntryStatus& entry);

  posix::DirectoryCache directories_;
  bool identity_known_ = false;
  uid_t user_ = 0;
  gid_t group_ = 0;
  std::vector<gid_t> groups_;
  int directory_lock_ = -1;  // the current directory, open and locked; closed at the end
  // The actions of the signals that the run ignores, as they were before either settings.
  struct SavedAction {
    struct sigaction action {};
    bool saved = false;
  };
  SavedAction saved_actions_[std::size(run_ignored_signals)];
};

}  // namespace brenthusk::platform
