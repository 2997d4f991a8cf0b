// One directory of files and the platform that works in it, for the tests that run the same
// cases against the in-memory platform and against the system's own in a scratch directory.
// Entries are made and looked at beside the platform, not through it.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/memory/memory_platform.h"
#include "support/scratch_directory.h"

#ifdef _WIN32
#include "platform/windows/windows_platform.h"
#else
#include <sys/stat.h>

#include "platform/posix/posix_platform.h"
#endif

namespace brenthusk::testing {

#ifdef _WIN32
using SystemPlatform = platform::WindowsPlatform;
#else
using SystemPlatform = platform::PosixPlatform;
#endif

// Name to bytes, or to what the entry is: "<directory>", "<special>" for a FIFO, "<link>"
// before a symbolic link's target, and "<read-only>" before the bytes of a file that may not be
// written.
using Files = std::map<std::string, std::string>;

inline constexpr std::string_view directory_mark = "<directory>";
inline constexpr std::string_view special_mark = "<special>";
inline constexpr std::string_view read_only_mark = "<read-only>";
inline constexpr std::string_view link_mark = "<link>";

class MemoryDirectory {
 public:
  static constexpr bool the_systems = false;
  platform::Platform& platform() { return platform_; }
  void make(const std::string& name, const std::string& bytes) {
    platform::MemoryPlatform::File& file = platform_.files()[name];
    if (bytes == directory_mark) {
      file.directory = true;
    } else if (bytes == special_mark) {
      file.special = true;
    } else if (bytes.starts_with(link_mark)) {
      file.symbolic_link = true;
      file.link_target = bytes.substr(link_mark.size());
    } else if (bytes.starts_with(read_only_mark)) {
      file.bytes = bytes.substr(read_only_mark.size());
      file.read_only = true;
    } else {
      file.bytes = bytes;
    }
  }
  // As another run of the tool that holds the directory's lock.
  void lock_elsewhere() { platform_.set_directory_locked(true); }
  void remove(const std::string& name) { platform_.files().erase(name); }
  // Another program writes the file anew where it is: the same file, changed.
  void rewrite(const std::string& name, const std::string& bytes) {
    platform::MemoryPlatform::File& file = platform_.files()[name];
    file.bytes = bytes;
    ++file.change_time;
  }
  // Another program saves a new file under the name, as an editor renames its copy over it.
  void replace(const std::string& name, const std::string& bytes) {
    platform_.files()[name] = platform::MemoryPlatform::File{bytes};
  }
  Files contents() {
    Files result;
    for (const auto& [name, file] : platform_.files()) {
      if (file.directory) {
        result[name] = directory_mark;
      } else if (file.special) {
        result[name] = special_mark;
      } else if (file.symbolic_link) {
        result[name] = std::string(link_mark) + file.link_target;
      } else {
        result[name] = (file.read_only ? std::string(read_only_mark) : "") + file.bytes;
      }
    }
    return result;
  }

 private:
  platform::MemoryPlatform platform_;
};

class SystemDirectory {
 public:
  static constexpr bool the_systems = true;
  platform::Platform& platform() { return platform_; }
  // A special entry or a link is made only where the system has them (not on Windows).
  void make(const std::string& name, const std::string& bytes) {
    namespace fs = std::filesystem;
    if (bytes == directory_mark) {
      fs::create_directory(name);
    } else if (bytes == special_mark) {
#ifndef _WIN32
      ::mkfifo(name.c_str(), 0666);
#endif
    } else if (bytes.starts_with(link_mark)) {
#ifndef _WIN32
      fs::create_symlink(bytes.substr(link_mark.size()), name);
#endif
    } else if (bytes.starts_with(read_only_mark)) {
      scratch_.write(name, bytes.substr(read_only_mark.size()));
      fs::permissions(name,
                      fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                      fs::perm_options::remove);
    } else {
      scratch_.write(name, bytes);
    }
  }
  // A second platform in the directory takes its lock, as another run of the tool would.
  void lock_elsewhere() {
    other_run_.emplace().lock_directory();
  }
  void remove(const std::string& name) {
    std::filesystem::remove(name);
  }
  void rewrite(const std::string& name, const std::string& bytes) {
    scratch_.write(name, bytes);
  }
  void replace(const std::string& name, const std::string& bytes) {
    scratch_.write(name + ".new", bytes);
    std::filesystem::rename(name + ".new", name);
  }
  Files contents() {
    namespace fs = std::filesystem;
    Files result;
    for (const std::string& name : scratch_.names()) {
      const fs::file_status status = fs::symlink_status(name);
      if (fs::is_directory(status)) {
        result[name] = directory_mark;
      } else if (fs::is_symlink(status)) {
        result[name] = std::string(link_mark) + fs::read_symlink(name).string();
      } else if (!fs::is_regular_file(status)) {
        result[name] = special_mark;
      } else {
        const bool read_only = (status.permissions() & fs::perms::owner_write) == fs::perms::none;
        result[name] = (read_only ? std::string(read_only_mark) : "") + scratch_.read(name);
      }
    }
    return result;
  }

 private:
  ScratchDirectory scratch_{ScratchDirectory::Current::entered};
  SystemPlatform platform_;
  std::optional<SystemPlatform> other_run_;
};

}  // namespace brenthusk::testing
