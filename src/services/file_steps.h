// File operations on a handle or a name, outside the channels (the undo journal, the undo,
// the flushes before the disposal), each ending the run through fail_run when the system
// refuses it, with the failure the file channels give that refusal and the file named in the
// help line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "services/channels.h"
#include "services/run_failure.h"

namespace brenthusk {

[[noreturn]] void fail_on_file(platform::Platform& system, Failure failure, const std::string& name,
                               FileStep step, const platform::Refusal& refusal,
                               std::uint64_t offset = 0);

// A file opened for a few steps and closed again: by close(), whose failure ends the run as a
// channel's does, or quietly when this goes after another failure. The open fails as a
// channel's open in `mode` does.
class OpenedFile {
 public:
  OpenedFile(platform::Platform& system, const std::string& name, platform::FileAccess access,
             ChannelMode mode);
  // A file the caller opened itself, having looked at the open's refusal.
  OpenedFile(platform::Platform& system, const std::string& name, platform::FileHandle handle);
  ~OpenedFile();
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;

  platform::FileHandle handle() const { return handle_; }
  void close();

 private:
  platform::Platform& system_;
  std::string name_;
  platform::FileHandle handle_ = -1;
  bool open_ = true;
};

// Creates the file exclusively, as an open in `mode` would before opening it.
void create_or_fail(platform::Platform& system, const std::string& name, ChannelMode mode);
// Removes the entry; one that is gone already is no failure.
void remove_or_fail(platform::Platform& system, const std::string& name);
// All the bytes at the offset; fewer stored is a full disk.
void write_or_fail(platform::Platform& system, platform::FileHandle file, const std::string& name,
                   std::uint64_t offset, std::string_view bytes);
void resize_or_fail(platform::Platform& system, platform::FileHandle file, const std::string& name,
                    std::uint64_t length);
std::uint64_t length_or_fail(platform::Platform& system, platform::FileHandle file,
                             const std::string& name);
// The bytes [offset, offset + size), fewer at the file's end.
std::string read_or_fail(platform::Platform& system, platform::FileHandle file,
                         const std::string& name, std::uint64_t offset, std::size_t size);
// The file's first `length` bytes, all of them: fewer means it was shortened by someone else
// while it was read, a device error at the offset where its bytes ran out.
std::string read_whole_or_fail(platform::Platform& system, platform::FileHandle file,
                               const std::string& name, std::uint64_t length);
void flush_or_fail(platform::Platform& system, const std::string& entry);
void flush_directory_or_fail(platform::Platform& system);

}  // namespace brenthusk
