// One directory of files and the platform that works in it, for the tests that run the same
// cases against the in-memory platform and against the system's own in a scratch directory.
// Entries are made and looked at beside the platform, not through it.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "platform/memory/memory_platform.h"
#include "support/scratch_directory.h"

#ifdef _WIN32
#include "platform/windows/windows_platform.h"
#else
#include "platform/posix/posix_platform.h"
#endif

namespace brenthusk::testing {

#ifdef _WIN32
using SystemPlatform = platform::WindowsPlatform;
#else
using SystemPlatform = platform::PosixPlatform;
#endif

using Files = std::map<std::string, std::string>;  // name to bytes; "<directory>" for one

class MemoryDirectory {
 public:
  platform::Platform& platform() { return platform_; }
  void make(const std::string& name, const std::string& bytes) {
    if (bytes == "<directory>") {
      platform_.files()[name].directory = true;
    } else {
      platform_.files()[name].bytes = bytes;
    }
  }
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
      result[name] = file.directory ? std::string("<directory>") : file.bytes;
    }
    return result;
  }

 private:
  platform::MemoryPlatform platform_;
};

class SystemDirectory {
 public:
  platform::Platform& platform() { return platform_; }
  void make(const std::string& name, const std::string& bytes) {
    if (bytes == "<directory>") {
      std::filesystem::create_directory(name);
    } else {
      scratch_.write(name, bytes);
    }
  }
  void remove(const std::string& name) { std::filesystem::remove(name); }
  void rewrite(const std::string& name, const std::string& bytes) { scratch_.write(name, bytes); }
  void replace(const std::string& name, const std::string& bytes) {
    scratch_.write(name + ".new", bytes);
    std::filesystem::rename(name + ".new", name);
  }
  Files contents() { return scratch_.contents(); }

 private:
  ScratchDirectory scratch_{ScratchDirectory::Current::entered};
  SystemPlatform platform_;
};

}  // namespace brenthusk::testing
