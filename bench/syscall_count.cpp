/*
 * Finds strace and turns its summary table into call counts; running strace and collecting its
 * text is left to the caller. The parser splits each line into words and keeps those with a number
 * in the calls column.
 */
#include "syscall_count.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string_view>
#include <vector>

namespace brenthusk::bench {

namespace {

std::vector<std::string> words_of(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

bool is_count(const std::string& word) {
  return !word.empty() && word.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

std::optional<std::string> find_strace() {
  const char* path = std::getenv("PATH");
  std::istringstream directories(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string directory; std::getline(directories, directory, ':');) {
    // An empty PATH entry, as in "/bin::/usr/bin", means the current directory.
    const std::string candidate = (directory.empty() ? "." : directory) + "/strace";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

std::optional<SyscallCount> parse_strace_summary(const std::string& summary) {
  // Rows read "% time  seconds  usecs/call  calls  [errors]  syscall"; the errors column is
  // blank when a call never failed, so the calls are always the fourth word.
  SyscallCount count;
  bool has_total = false;
  std::istringstream lines(summary);
  for (std::string line; std::getline(lines, line);) {
    const std::vector<std::string> words = words_of(line);
    // Drops the heading, whose fourth word is "usecs/call", and the dashed rules. A row "0.10
    // 0.000012 4 3 1 openat" passes and adds 3 to openat.
    if (words.size() < 5 || !is_count(words[3])) continue;
    const long calls = std::strtol(words[3].c_str(), nullptr, 10);
    if (words.back() == "total") {
      count.total = calls;
      has_total = true;
    } else {
      count.by_name[words.back()] += calls;
    }
  }
  // Rows without a total are discarded too, so a table cut short gives nothing.
  if (!has_total) return std::nullopt;
  return count;
}

}  // namespace brenthusk::bench
