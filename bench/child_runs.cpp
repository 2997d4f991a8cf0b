/*
 * Starts one command with its output sent to a file, waits for it to end, and returns its times,
 * peak memory, exit status and output. When an executable launcher lies beside the running binary,
 * run_child puts it in front of the command and prefers the figures it writes to a report file;
 * otherwise those from wait4 stand. The helpers build the environment and argument arrays that
 * posix_spawn takes.
 */
#include "child_runs.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>

extern char** environ;

namespace brenthusk::bench {

namespace {

std::vector<std::string> environment_without_comspec() {
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    if (!std::string_view(*entry).starts_with("COMSPEC=")) entries.emplace_back(*entry);
  }
  return entries;
}

// The pointers lead into the strings' own buffers, so `words` must outlive the result and stay
// unchanged. The null at the end is how posix_spawn finds the end of either array.
std::vector<char*> pointers_to(std::vector<std::string>& words) {
  std::vector<char*> pointers;
  for (std::string& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  return pointers;
}

// A file that cannot be opened gives an empty string, not an error.
std::string contents_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Owns the spawn settings so that every way out of run_child releases them.
struct SpawnSettings {
  posix_spawn_file_actions_t actions{};
  posix_spawnattr_t attributes{};
  SpawnSettings() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSettings() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;
};

// The launcher beside the benchmark's own executable, which measures the tool without the
// benchmark's own memory in its figure.
std::string launcher_path() {
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return {};
  std::string own(path, static_cast<std::size_t>(length));
  // Keeps the last slash: "/opt/b/bench" gives "/opt/b/" before the launcher's name is added.
  own = own.substr(0, own.rfind('/') + 1) + "brenthusk-bench-launch";
  return access(own.c_str(), X_OK) == 0 ? own : std::string();
}

}  // namespace

ChildRun run_child(const std::string& directory, const std::vector<std::string>& command,
                   const std::string& output_file) {
  // Looked up on the first call only; later calls reuse the answer, even an empty one.
  static const std::string launcher = launcher_path();
  const std::string report_file = output_file + ".peak";
  std::vector<std::string> arguments = command;
  if (!launcher.empty()) {
    // Must come before pointers_to, since inserting moves the strings.
    arguments.insert(arguments.begin(), {launcher, report_file});
  }
  std::vector<std::string> environment = environment_without_comspec();
  const std::vector<char*> argv = pointers_to(arguments);
  const std::vector<char*> envp = pointers_to(environment);

  SpawnSettings settings;
  posix_spawn_file_actions_addopen(&settings.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // File actions run in the order they are added, so a relative output path is opened before the
  // change of directory.
  posix_spawn_file_actions_addopen(&settings.actions, STDOUT_FILENO, output_file.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Sharing one open file, and so one offset, keeps the two streams from overwriting each other.
  posix_spawn_file_actions_adddup2(&settings.actions, STDOUT_FILENO, STDERR_FILENO);
  posix_spawn_file_actions_addchdir_np(&settings.actions, directory.c_str());
  // A session of its own has no controlling terminal, so nothing clears the user's screen.
  posix_spawnattr_setflags(&settings.attributes, POSIX_SPAWN_SETSID);

  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  const int refusal = posix_spawn(&child, argv[0], &settings.actions, &settings.attributes,
                                  argv.data(), envp.data());
  if (refusal != 0) throw std::runtime_error("cannot start " + command[0]);
  int status = 0;
  rusage usage{};
  // A signal may interrupt the wait, which is then simply repeated.
  while (wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) throw std::runtime_error("lost the child " + command[0]);
  }
  const auto end = std::chrono::steady_clock::now();

  ChildRun run;
  run.wall_ms = std::chrono::duration<double, std::milli>(end - start).count();
  run.peak_kib = usage.ru_maxrss;
  // Seconds and microseconds both become milliseconds: 1 s and 250000 us give 1250.
  run.cpu_ms = (static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3) +
               static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
  if (!launcher.empty()) {
    long long elapsed_ns = 0;
    long long cpu_ns = 0;
    if (std::FILE* report = std::fopen(report_file.c_str(), "r")) {
      // The times, in nanoseconds, replace wait4's only when all three numbers are read: 2500000
      // becomes 2.5 ms.
      if (std::fscanf(report, "%ld %lld %lld", &run.peak_kib, &elapsed_ns, &cpu_ns) == 3) {
        run.wall_ms = static_cast<double>(elapsed_ns) / 1e6;
        run.cpu_ms = static_cast<double>(cpu_ns) / 1e6;
      }
      std::fclose(report);
    }
  }
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.output = contents_of(output_file);
  return run;
}

}  // namespace brenthusk::bench
