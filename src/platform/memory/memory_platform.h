// A platform that keeps the files of its one directory in memory and can be told to fail,
// for tests and fuzzing: the n-th write stores fewer bytes than asked or is refused, an open
// is refused for a given reason, a close fails.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/name_match.h"
#include "platform/platform.h"

namespace brenthusk::platform {

class MemoryPlatform : public Platform {
 public:
  struct File {
    std::string bytes;
    bool read_only = false;  // opens for writing are refused with access_refused
    bool directory = false;  // an entry that is a directory
  };

  // One fault, applied when its trigger comes.
  struct Fault {
    enum class Kind : std::uint8_t { open, create, write, seek, read, truncate, close };
    Fault() = default;
    Fault(Kind kind, std::string name, int occurrence = 1, IoError error = IoError::disk_full,
          std::size_t stored = 0)
        : kind(kind), name(std::move(name)), occurrence(occurrence), error(error), stored(stored) {}

    Kind kind = Kind::write;
    std::string name;    // upper-case name of the file it applies to; "" for any file
    int occurrence = 1;  // the n-th operation of this kind (on that file), counting from 1
    IoError error = IoError::disk_full;
    std::size_t stored = 0;  // for a write with error disk_full: how many bytes are stored
  };

  // One call that reached a file, in order, failed or not: its upper-case file name and, for
  // a write, where it went and the bytes it stored.
  struct Operation {
    Fault::Kind kind = Fault::Kind::write;
    std::string name;
    std::uint64_t offset = 0;
    std::string stored;

    bool operator==(const Operation&) const = default;
  };

  // --- Set-up and inspection by tests -------------------------------------------------
  std::map<std::string, File>& files() { return files_; }  // keyed by the name as stored
  void add_fault(const Fault& fault) { faults_.push_back(fault); }
  void set_clock(const ClockReading& now) { clock_ = now; }
  void set_environment(std::vector<std::string> entries) { environment_ = std::move(entries); }
  void set_interactive(bool interactive) { interactive_ = interactive; }
  void set_start_error(IoError error) { start_error_ = error; }  // run_program's refusal
  void add_program(const std::string& path) { programs_.push_back(path); }
  void set_own_directory(std::string directory) { own_directory_ = std::move(directory); }

  const std::string& standard_output() const { return standard_output_; }
  int screen_clears() const { return screen_clears_; }
  int keys_awaited() const { return keys_awaited_; }
  // Every name passed to open_file or create_file, in order.
  const std::vector<std::string>& names_opened() const { return names_opened_; }
  const std::vector<Operation>& operations() const { return operations_; }
  // Every program run, with its arguments.
  const std::vector<std::vector<std::string>>& programs_run() const { return programs_run_; }
  int open_handles() const;
  bool settings_installed() const { return settings_installed_; }

  // --- Platform -------------------------------------------------------------------------
  OpenResult open_file(const std::string& name, FileAccess access) override;
  IoError create_file(const std::string& name) override;
  IoError seek_file(FileHandle file, std::uint64_t offset) override;
  TransferResult read_file(FileHandle file, char* data, std::size_t size) override;
  TransferResult write_file(FileHandle file, const char* data, std::size_t size) override;
  IoError truncate_file(FileHandle file) override;
  IoError close_file(FileHandle file) override;
  bool console_is_interactive() override { return interactive_; }
  void clear_screen() override { ++screen_clears_; }
  bool write_standard_output(const std::string& bytes) override;
  void await_key() override { ++keys_awaited_; }
  ClockReading read_clock() override { return clock_; }
  std::vector<std::string> environment() override { return environment_; }
  bool program_exists(const std::string& path) override;
  std::string own_directory() override { return own_directory_; }
  StartResult run_program(const std::string& path,
                          const std::vector<std::string>& arguments) override;
  void install_run_settings() override { settings_installed_ = true; }
  void restore_settings() override { settings_installed_ = false; }

 private:
  struct Handle {
    std::string name;  // key in files_
    FileAccess access = FileAccess::read_only;
    std::uint64_t position = 0;
  };
  std::optional<IoError> take_fault(Fault::Kind kind, const std::string& name,
                                    std::size_t* stored = nullptr);

  std::map<std::string, File> files_;
  ResolvedNames resolved_;  // as on a real platform, a name keeps its entry for the run
  std::map<FileHandle, Handle> handles_;
  FileHandle next_handle_ = 3;
  std::vector<Fault> faults_;
  std::map<std::pair<int, std::string>, int> operation_counts_;
  ClockReading clock_{};
  std::vector<std::string> environment_;
  std::vector<std::string> programs_;
  std::string own_directory_ = "/opt/brenthusk";
  IoError start_error_ = IoError::none;
  bool interactive_ = false;
  bool settings_installed_ = false;
  std::string standard_output_;
  int screen_clears_ = 0;
  int keys_awaited_ = 0;
  std::vector<std::string> names_opened_;
  std::vector<Operation> operations_;
  std::vector<std::vector<std::string>> programs_run_;
};

}  // namespace brenthusk::platform
