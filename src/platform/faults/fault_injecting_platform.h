// A wrapper that stands in front of any platform and makes chosen file operations fail: the
// n-th write stores fewer bytes than asked or is refused, an open is refused for a given
// reason, a close fails. Everything else goes through to the platform behind it, so the same
// faults apply to the in-memory files and to real ones in a scratch directory. A fault may
// instead stand for another program, which does something just before the operation goes
// ahead. It also keeps the log of the file operations that reached it, failed or not.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/platform_wrapper.h"

namespace brenthusk::platform {

class FaultInjectingPlatform : public PlatformWrapper {
 public:
  // One fault, applied when its trigger comes.
  struct Fault {
    enum class Kind : std::uint8_t {
      open,    // open_file and open_exact
      create,  // create_file and create_exact
      write,
      seek,
      read,
      truncate,
      close,
      lock,     // the directory's, named "."
      state,    // of an open file
      examine,  // the state of an entry
      flush,    // flush_file, flush_directory and flush_handle
      remove,
      inspect,  // inspect_entry and inspect_exact
      length,
      resize,
      rename,  // rename_file and rename_exclusively
      chmod,   // set_permissions
      touch,   // set_modified_time
      readlink,
      symlink  // make_link
    };
    Fault() = default;
    Fault(Kind kind, std::string name, int occurrence = 1, Refusal error = IoError::disk_full,
          std::size_t stored = 0)
        : kind(kind), name(std::move(name)), occurrence(occurrence), error(error), stored(stored) {}

    Kind kind = Kind::write;
    // Name of the file it applies to, in any case; "." for the directory's flush and for the
    // look at whether it takes new entries; "" for any.
    std::string name;
    int occurrence = 1;  // the n-th operation of this kind (on that file), counting from 1
    // Injected without a system code, unless the test gives one.
    Refusal error = IoError::disk_full;
    std::size_t stored = 0;  // for a write with error disk_full: how many bytes are stored
    // When set, the operation does not fail: this runs first, as another program would act
    // just then, and the operation goes ahead.
    std::function<void()> meanwhile;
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

  explicit FaultInjectingPlatform(Platform& inner) : PlatformWrapper(inner) {}

  void add_fault(Fault fault);
  // Every name passed to open_file, open_inspected, open_exact, create_file or create_exact,
  // in order.
  const std::vector<std::string>& names_opened() const { return names_opened_; }
  const std::vector<Operation>& operations() const { return operations_; }

  // --- File operations, each open to a fault; the rest goes straight through ---------------
  OpenResult open_file(const std::string& name, FileAccess access) override;
  // An open as any other to the faults and the log.
  OpenResult open_inspected(const std::string& name) override;
  EntryStatus inspect_entry(const std::string& name) override;
  Refusal may_create_entries() override;
  Refusal create_file(const std::string& name) override;
  Refusal seek_file(FileHandle file, std::uint64_t offset) override;
  TransferResult read_file(FileHandle file, char* data, std::size_t size) override;
  // A seek and a read to the faults, as a positioned write is a seek and a write.
  TransferResult read_file_at(FileHandle file, std::uint64_t offset, char* data,
                              std::size_t size) override;
  TransferResult write_file(FileHandle file, const char* data, std::size_t size) override;
  PositionedTransfer write_file_at(FileHandle file, std::uint64_t offset, const char* data,
                                   std::size_t size) override;
  Refusal truncate_file(FileHandle file) override;
  LengthResult file_length(FileHandle file) override;
  Refusal resize_file(FileHandle file, std::uint64_t length) override;
  Refusal close_file(FileHandle file) override;
  Refusal remove_file(const std::string& name) override;
  // Logged and matched by `from`, the entry that is renamed.
  Refusal rename_file(const std::string& from, const std::string& to) override;
  FileState file_state(FileHandle file) override;
  FileState entry_state(const std::string& name) override;
  RemoveResult remove_file_if_unchanged(const std::string& name,
                                        const FileState& expected) override;
  Refusal lock_directory() override;
  Refusal flush_file(const std::string& entry) override;
  Refusal flush_directory() override;
  EntryStatus inspect_exact(const std::string& name) override;
  OpenResult open_exact(const std::string& name, FileAccess access) override;
  OpenResult create_exact(const std::string& name, std::uint32_t permissions) override;
  Refusal flush_handle(FileHandle file) override;
  Refusal set_permissions(FileHandle file, std::uint32_t permissions) override;
  Refusal set_modified_time(FileHandle file, std::int64_t modified_time) override;
  // Logged and matched by `from`, as rename_file.
  Refusal rename_exclusively(const std::string& from, const std::string& to) override;
  LinkTarget read_link(const std::string& name) override;
  Refusal make_link(const std::string& name, const std::string& target) override;

 private:
  struct Handle {
    std::string name;  // upper case, as the faults and the log name files
    std::uint64_t position = 0;
  };
  // Logs the operation and gives the fault it triggers, if any; a fault fires once. One that
  // stands for another program has acted when this returns, and gives nothing.
  std::optional<Fault> take_fault(Fault::Kind kind, const std::string& name);
  // A write, plain or positioned, under the faults: all its bytes go through, some, or none.
  PositionedTransfer write_under_fault(FileHandle file, std::uint64_t offset, const char* data,
                                       std::size_t size, bool positioned);
  // An open through `open` unless a fault of `kind` on `name` refuses it; the handle opened is
  // followed for the faults of its file.
  template <typename Open>
  OpenResult open_under_fault(Fault::Kind kind, const std::string& name, Open open);
  // A request on an open handle under the faults of `kind` for its file; one on a handle this
  // wrapper did not open goes straight through.
  template <typename Request>
  Refusal on_handle(Fault::Kind kind, FileHandle file, Request request);

  std::map<FileHandle, Handle> handles_;
  std::vector<Fault> faults_;
  std::map<std::pair<int, std::string>, int> operation_counts_;
  std::vector<std::string> names_opened_;
  std::vector<Operation> operations_;
};

}  // namespace brenthusk::platform
