// A fresh directory of its own for a Windows test case, made current while the case runs and
// removed afterwards with everything in it.
#pragma once

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <system_error>

namespace brenthusk::testing {

class WindowsScratchDirectory {
 public:
  WindowsScratchDirectory() {
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (unsigned attempt = 0; attempt < 1000 && path_.empty(); ++attempt) {
      const std::filesystem::path candidate =
          base / ("brenthusk-" + std::to_string(::GetCurrentProcessId()) + "-" +
                  std::to_string(::GetTickCount64()) + "-" + std::to_string(attempt));
      std::error_code error;
      if (std::filesystem::create_directory(candidate, error)) path_ = candidate;
    }
    if (path_.empty()) std::abort();
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~WindowsScratchDirectory() {
    std::filesystem::current_path(previous_);
    // Read-only files would stop the removal.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path_)) {
      ::SetFileAttributesA(entry.path().string().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  WindowsScratchDirectory(const WindowsScratchDirectory&) = delete;
  WindowsScratchDirectory& operator=(const WindowsScratchDirectory&) = delete;

  // The names in the current directory, as they are stored.
  static std::set<std::string> entries() {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  static void make_file(const std::string& name, const std::string& bytes = "x") {
    std::ofstream(name, std::ios::binary) << bytes;
  }

  static std::string file_bytes(const std::string& name) {
    std::ifstream file(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
  }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

}  // namespace brenthusk::testing
