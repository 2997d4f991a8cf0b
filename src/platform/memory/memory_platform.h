// A platform that keeps the files of its one directory in memory, for tests and fuzzing. It
// behaves as the real platforms do, which the contract tests hold it to; faults come from a
// FaultInjectingPlatform in front of it. It also keeps what has been flushed, so that a test
// can cut the power and see what a real disk would have kept.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/name_match.h"
#include "platform/platform.h"

namespace brenthusk::platform {

// A new number for each file made, as a file system gives each its inode.
std::uint64_t next_file_index();

class MemoryPlatform : public Platform {
 public:
  struct File {
    std::string bytes;
    bool read_only = false;      // opens for writing are refused with access_refused
    bool directory = false;      // an entry that is a directory
    bool special = false;        // a FIFO, socket or device
    bool symbolic_link = false;  // a link; `bytes` are what reading through it gives
    std::uint32_t links = 1;     // names the file has elsewhere too, as hard links give it
    std::uint64_t index = next_file_index();  // which file this is, whatever its name
    // Moved by every write and cut through the platform; a test that changes `bytes` itself
    // moves it too, as the system would.
    std::int64_t change_time = 0;
    std::uint32_t permissions = 0644;  // reported without the write bits when read_only
    std::int64_t modified_time = 0;
    std::string link_target{};  // what a symbolic link points to
  };

  // --- Set-up and inspection by tests -------------------------------------------------
  std::map<std::string, File>& files() { return files_; }  // keyed by the name as stored
  void set_clock(const ClockReading& now) { clock_ = now; }
  void set_environment(std::vector<std::string> entries) { environment_ = std::move(entries); }
  void set_interactive(bool interactive) { interactive_ = interactive; }
  void set_error_terminal(bool terminal) { error_terminal_ = terminal; }
  // A directory that may not be listed finds names under their direct spellings alone; one
  // that may not be written takes no new entry.
  void set_listable(bool listable) { listable_ = listable; }
  void set_creatable(bool creatable) { creatable_ = creatable; }
  void set_start_error(Refusal error) { start_error_ = error; }  // run_program's refusal
  void add_program(const std::string& path) { programs_.push_back(path); }
  // The directory of the tool's executable; "" with the system's words for why it is unknown.
  void set_own_directory(std::string directory, std::string why = "") {
    own_directory_ = {std::move(directory), std::move(why)};
  }
  // As another run holding the current directory would.
  void set_directory_locked(bool locked) { directory_locked_ = locked; }

  // --- What a power cut keeps ----------------------------------------------------------
  // A file counts as flushed until the platform changes it; from then on, what it was at its
  // last flush (flush_file, flush_handle) survives a cut: its bytes, length, permissions and
  // times, or nothing but an empty file if it was made and never flushed. The directory's
  // names count so until the platform creates, removes or renames an entry, and survive as of
  // the last flush_directory. Files that tests set up through files() count as flushed, also
  // when a test saves one under a name meanwhile.
  // Everything counts as flushed from now on.
  void settle();
  // The files as a cut now would leave them, without cutting.
  std::map<std::string, File> surviving_files() const;
  // The process dies: its handles, the names it resolved and its lock go; every byte written
  // stays, flushed or not, as the system keeps it.
  void kill_process();
  // The power goes and comes back: the process dies and the files become the surviving ones.
  void power_cut();

  const std::string& standard_output() const { return standard_output_; }
  const std::string& standard_error() const { return standard_error_; }
  int screen_clears() const { return screen_clears_; }
  int keys_awaited() const { return keys_awaited_; }
  // Every program run, with its arguments, and the environment entries it was given beside.
  const std::vector<std::vector<std::string>>& programs_run() const { return programs_run_; }
  const std::vector<std::vector<std::string>>& environments_added() const {
    return environments_added_;
  }
  bool directory_lock_held() const { return directory_lock_held_; }
  int open_handles() const;
  bool settings_installed() const { return settings_installed_; }
  // Every later write to standard output is refused with this, nothing of it stored.
  void refuse_standard_output(Refusal refusal) { standard_output_refusal_ = refusal; }

  // --- Platform -------------------------------------------------------------------------
  OpenResult open_file(const std::string& name, FileAccess access) override;
  // As POSIX: a link is refused; a directory or special file opened, and refused when read.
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
  bool console_is_interactive() override { return interactive_; }
  void clear_screen() override { ++screen_clears_; }
  TransferResult write_standard_output(const std::string& bytes) override;
  void await_key() override { ++keys_awaited_; }
  void write_standard_error(const std::string& bytes) override { standard_error_ += bytes; }
  bool standard_error_is_terminal() override { return error_terminal_; }
  // An in-memory file system has no words of its own for a refusal.
  std::string error_text(const Refusal&) override { return ""; }
  ClockReading read_clock() override { return clock_; }
  ClockReading local_time_of(std::int64_t nanoseconds) override;
  std::vector<std::string> environment() override { return environment_; }
  Refusal check_program(const std::string& path) override;
  OwnDirectory own_directory() override { return own_directory_; }
  StartResult run_program(const std::string& path, const std::vector<std::string>& arguments,
                          const std::vector<std::string>& added) override;
  std::int64_t file_time_now() override { return tick_; }
  EntryStatus inspect_exact(const std::string& name) override;
  OpenResult open_exact(const std::string& name, FileAccess access) override;
  OpenResult create_exact(const std::string& name, std::uint32_t permissions) override;
  Refusal flush_handle(FileHandle file) override;
  Refusal set_permissions(FileHandle file, std::uint32_t permissions) override;
  Refusal set_modified_time(FileHandle file, std::int64_t modified_time) override;
  Refusal rename_exclusively(const std::string& from, const std::string& to) override;
  LinkTarget read_link(const std::string& name) override;
  Refusal make_link(const std::string& name, const std::string& target) override;
  void install_run_settings() override { settings_installed_ = true; }
  void install_read_only_settings() override { settings_installed_ = true; }
  void restore_settings() override { settings_installed_ = false; }

 private:
  struct Handle {
    std::string name;  // key in files_
    FileAccess access = FileAccess::read_only;
    std::uint64_t position = 0;
  };

  // The open file of this handle, or null.
  Handle* open_handle(FileHandle file);
  // The stored name `name` means: the entry it resolved to before, else its match; nothing
  // with `error` set when the name is not found and cannot be looked for.
  std::optional<std::string> stored_name_of(const std::string& name, Refusal& error);
  bool is_open(const std::string& stored_name) const;
  // The stamp of a change made now: the tick moves on.
  std::int64_t next_stamp() { return ++tick_; }
  // Before the platform first changes a file, or the directory, since its last flush, what it
  // was then is kept for the power cut.
  void keep_flushed_file(const File& file);
  void keep_flushed_names();
  // An entry the platform removes; its file stays within reach of a cut until the directory
  // is flushed.
  void unname(std::map<std::string, File>::iterator entry);
  // A new entry the platform makes, never flushed.
  File& add_entry(const std::string& name, File file);
  // Gives the file of `source` the name `to`, the file of that name, if any, unnamed.
  void move_entry(std::map<std::string, File>::iterator source, const std::string& to);

  std::map<std::string, File> files_;
  std::int64_t tick_ = 1;  // after the change times of files that tests set up
  std::map<std::uint64_t, File> flushed_files_;  // by index
  std::optional<std::map<std::string, std::uint64_t>> flushed_names_;
  std::map<std::uint64_t, File> unnamed_files_;  // by index
  // The files the platform gave a name since the directory was last flushed: any other entry
  // was set up by a test.
  std::set<std::uint64_t> named_by_platform_;
  ResolvedNames resolved_;  // as on a real platform, a name keeps its entry for the run
  std::map<FileHandle, Handle> handles_;
  FileHandle next_handle_ = 3;
  ClockReading clock_{};
  std::vector<std::string> environment_;
  std::vector<std::string> programs_;
  OwnDirectory own_directory_{"/opt/brenthusk", ""};
  bool directory_locked_ = false;
  bool directory_lock_held_ = false;
  Refusal start_error_;
  bool interactive_ = false;
  bool error_terminal_ = false;
  bool listable_ = true;
  bool creatable_ = true;
  bool settings_installed_ = false;
  Refusal standard_output_refusal_;
  std::string standard_output_;
  std::string standard_error_;
  int screen_clears_ = 0;
  int keys_awaited_ = 0;
  std::vector<std::vector<std::string>> programs_run_;
  std::vector<std::vector<std::string>> environments_added_;
};

}  // namespace brenthusk::platform
