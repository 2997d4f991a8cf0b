// A fresh directory of its own under the system's temporary directory, for a test that needs
// real files, removed with everything in it at the end. Made current while it lives when the
// test drives a platform, which works in the current directory.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <system_error>

namespace brenthusk::testing {

class ScratchDirectory {
 public:
  enum class Current : bool { kept, entered };

  explicit ScratchDirectory(Current current = Current::kept) {
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    std::random_device seed;
    std::mt19937_64 numbers(seed());
    // create_directory makes it only when nobody has: the name is this test's alone.
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      const std::filesystem::path candidate = base / ("brenthusk-" + std::to_string(numbers()));
      std::error_code error;
      if (std::filesystem::create_directory(candidate, error)) path_ = candidate;
    }
    if (path_.empty()) std::abort();
    if (current == Current::entered) {
      previous_ = std::filesystem::current_path();
      std::filesystem::current_path(path_);
    }
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    if (!previous_.empty()) std::filesystem::current_path(previous_, ignored);
    // Tests leave read-only entries behind; they would stop the removal.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
      std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  std::string path() const { return path_.string(); }

  void write(const std::string& name, const std::string& bytes = "x") const {
    std::ofstream(path_ / name, std::ios::binary | std::ios::trunc) << bytes;
  }
  // The bytes of the file, none when there is no such file.
  std::string read(const std::string& name) const {
    std::ifstream file(path_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
  }
  bool exists(const std::string& name) const {
    std::error_code ignored;
    return std::filesystem::exists(path_ / name, ignored);
  }
  // Every entry name, sorted.
  std::set<std::string> names() const {
    std::set<std::string> result;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
      result.insert(entry.path().filename().string());
    }
    return result;
  }
  // Every entry name, sorted, with the bytes of the regular files.
  std::map<std::string, std::string> contents() const {
    std::map<std::string, std::string> result;
    for (const std::string& name : names()) {
      const bool regular = std::filesystem::is_regular_file(path_ / name);
      result[name] = regular ? read(name) : std::string("<directory>");
    }
    return result;
  }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

}  // namespace brenthusk::testing
