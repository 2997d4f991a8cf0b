// Counting the system calls of a run with `strace -c -f`, which follows the interpreter the
// tool starts as well.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace brenthusk::bench {

struct SyscallCount {
  long total = 0;
  std::map<std::string, long> by_name;
};

// The strace program on this machine, or nothing when there is none.
std::optional<std::string> find_strace();

// Reads the summary table that `strace -c` writes: one row per call name, then "total".
// Nothing when the text holds no such table (strace could not trace).
std::optional<SyscallCount> parse_strace_summary(const std::string& summary);

}  // namespace brenthusk::bench
