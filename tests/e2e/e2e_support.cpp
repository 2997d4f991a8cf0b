/*
 * Starts a program in a given directory, collects its two output streams, exit status and peak
 * memory, and prepares the options for traced and unprivileged runs. run_tool builds all strings
 * and pointer arrays first, then forks; the child rearranges its descriptors in become_child and
 * execs, while the parent learns through a third pipe whether that worked. Only then does
 * read_both drain the output, and the child is reaped last. unprivileged_run uses run_tool itself
 * to probe what another user may do.
 */
#include "e2e/e2e_support.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace brenthusk::e2e {

namespace fs = std::filesystem;

std::string tool_path() {
  return BRENTHUSK_TOOL;
}
std::string interpreter_path() {
  return BRENTHUSK_CMD;
}

RunOptions traced_script(const std::string& script, const std::string& records) {
  RunOptions options;
  options.program = "/bin/sh";
  options.arguments = {"-c", script, strace_path, tool_path(), records};
  options.environment = {"ASAN_OPTIONS=detect_leaks=0"};  // LeakSanitizer cannot run traced
  return options;
}

namespace {

// What the child needs between fork and exec, all prepared beforehand: the child of a fork
// may call only async-signal-safe functions.
struct ChildSetup {
  // The pointers borrow from locals of run_tool; the child reads its own copy of that memory after
  // the fork.
  const char* input;
  int output;
  int error_output;
  const char* directory;
  long file_size_limit;
  const char* program;
  char* const* argv;
  char* const* envp;
};

// Sets up the child and execs the program; when that fails, the errno goes to `report`.
[[noreturn]] void become_child(const ChildSetup& setup, int report) {
  // Opened before chdir, so a relative input path counts from the test runner's directory, while a
  // relative program path counts from the new one. Copies made by dup2 lack the close-on-exec flag
  // and survive the exec. close_range only marks the rest, which keeps `report` usable until then.
  // The chain stops at its first failure, leaving that step's errno.
  const int input = open(setup.input, O_RDONLY | O_CLOEXEC);
  // The child starts with its three standard streams alone, whatever the test runner left
  // open: the tests of the limit of open files count on it.
  bool ready = input >= 0 && dup2(input, 0) == 0 && dup2(setup.output, 1) == 1 &&
               dup2(setup.error_output, 2) == 2 && chdir(setup.directory) == 0 &&
               close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0;
  // The limit is kept across exec, so it binds the program started below.
  if (ready && setup.file_size_limit > 0) {
    const rlimit limit{static_cast<rlim_t>(setup.file_size_limit),
                       static_cast<rlim_t>(setup.file_size_limit)};
    ready = setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  if (ready) execve(setup.program, setup.argv, setup.envp);
  // Saved at once, since the write below may change errno.
  const int error = errno;
  // _exit skips the exit handlers and stdio buffers copied from the test runner, which would
  // otherwise run or be flushed twice.
  if (write(report, &error, sizeof error) < 0) _exit(126);
  _exit(127);
}

// Reads both pipes until the child has closed both.
void read_both(int output, int error_output, ToolRun& run) {
  // Both pipes are watched together: reading one to its end first could deadlock with a child
  // blocked on the other, full one.
  pollfd ends[2] = {{output, POLLIN, 0}, {error_output, POLLIN, 0}};
  std::string* texts[2] = {&run.output, &run.error_output};
  int open_ends = 2;
  char block[4096];
  while (open_ends > 0) {
    if (poll(ends, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int k = 0; k < 2; ++k) {
      // A closed pipe also sets revents (POLLHUP), so the read below gets to see the end of the
      // stream.
      if (ends[k].fd < 0 || ends[k].revents == 0) continue;
      const ssize_t got = read(ends[k].fd, block, sizeof block);
      if (got > 0) {
        texts[k]->append(block, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        // poll ignores negative descriptors, so this end is out of the loop; run_tool still closes
        // the real one.
        ends[k].fd = -1;
        --open_ends;
      }
    }
  }
}

}  // namespace

ToolRun run_tool(const std::string& directory, const RunOptions& options) {
  int pipe_ends[2];
  if (pipe2(pipe_ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  int error_ends[2];
  if (pipe2(error_ends, O_CLOEXEC) != 0) {
    close(pipe_ends[0]);
    close(pipe_ends[1]);
    throw std::runtime_error("pipe failed");
  }
  // Tells a failed start from a program that ran and failed: a successful exec closes the write
  // end and the parent reads 0 bytes, a failed one sends errno.
  int exec_report[2];
  if (pipe2(exec_report, O_CLOEXEC) != 0) {
    for (const int end : {pipe_ends[0], pipe_ends[1], error_ends[0], error_ends[1]}) close(end);
    throw std::runtime_error("pipe failed");
  }

  const std::string input = options.input_path.empty() ? "/dev/null" : options.input_path;
  // Built from scratch, so nothing of the test runner's own environment reaches the child.
  std::vector<std::string> environment = {"PATH=/usr/bin:/bin"};
  environment.insert(environment.end(), options.environment.begin(), options.environment.end());
  // These pointers lead into the strings of `environment`, which must not change from here on.
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string program = options.program.empty() ? tool_path() : options.program;
  std::vector<std::string> arguments = options.arguments;
  std::vector<char*> argv = {program.data()};
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const ChildSetup setup{input.c_str(),           pipe_ends[1],    error_ends[1], directory.c_str(),
                         options.file_size_limit, program.c_str(), argv.data(),   envp.data()};

  const pid_t child = fork();
  if (child == 0) become_child(setup, exec_report[1]);
  // The parent must drop its write ends, or the reads below would never come to an end.
  close(pipe_ends[1]);
  close(error_ends[1]);
  close(exec_report[1]);
  int exec_error = 0;
  ssize_t reported = 0;
  if (child > 0) {
    // Blocks until the exec has succeeded or failed, so the delay before a kill starts with the
    // program already running.
    while ((reported = read(exec_report[0], &exec_error, sizeof exec_error)) < 0 &&
           errno == EINTR) {
    }
  }
  close(exec_report[0]);
  if (child < 0 || reported > 0) {
    close(pipe_ends[0]);
    close(error_ends[0]);
    if (child > 0) {
      // Reaps the child that could not exec, so that no zombie stays behind.
      while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
    throw std::runtime_error("cannot start the tool");
  }

  if (options.kill_after_microseconds > 0) {
    usleep(static_cast<useconds_t>(options.kill_after_microseconds));
    kill(child, SIGKILL);
  }
  ToolRun run;
  // Read before waiting: a child with more output than a pipe holds could not exit until someone
  // reads it.
  read_both(pipe_ends[0], error_ends[0], run);
  close(pipe_ends[0]);
  close(error_ends[0]);
  int status = 0;
  struct rusage usage {};
  // wait4 gives the usage of this one child, where getrusage would mix in earlier runs.
  while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  run.peak_memory_kib = usage.ru_maxrss;
  // Death by a signal is reported as a shell does it: SIGKILL, number 9, gives 128 + 9 = 137.
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

namespace {

constexpr const char* setpriv = "/usr/bin/setpriv";
const std::vector<std::string> as_nobody = {"--reuid=65534", "--regid=65534", "--clear-groups"};

// Runs `program` with its arguments as the unprivileged user and tells whether it succeeded.
bool succeeds_as_nobody(const ScratchDirectory& directory, std::vector<std::string> command) {
  RunOptions probe;
  probe.program = setpriv;
  probe.arguments = as_nobody;
  probe.arguments.insert(probe.arguments.end(), command.begin(), command.end());
  return run_tool(directory.path(), probe).exit_status == 0;
}

}  // namespace

UnprivilegedRun unprivileged_run(const ScratchDirectory& directory) {
  UnprivilegedRun run;
  // The empty options make run_tool start the tool directly.
  if (geteuid() != 0) return run;  // already bound by file modes
  if (access(setpriv, X_OK) != 0) {
    run.skip_reason = std::string(setpriv) + " is missing, so privileges cannot be dropped";
    return run;
  }
  // The tool runs as another user: it must be able to create files here.
  if (chmod(directory.path().c_str(), 0777) != 0) {
    run.skip_reason = "cannot open the scratch directory to other users";
    return run;
  }
  // Tried first with a harmless program, so that a failure below can be blamed on the binary and
  // not on setpriv.
  if (!succeeds_as_nobody(directory, {"/bin/true"})) {
    run.skip_reason = "setpriv cannot drop privileges to uid 65534 here";
    return run;
  }
  for (const std::string& binary : {tool_path(), interpreter_path()}) {
    if (!succeeds_as_nobody(directory, {"/usr/bin/test", "-x", binary})) {
      run.skip_reason = binary +
                        " is not executable by uid 65534 (is the build directory "
                        "inside one that others may not enter?)";
      return run;
    }
  }
  run.options.program = setpriv;
  run.options.arguments = as_nobody;
  // Everything after the tool's path goes to the tool, so a caller may append arguments for it.
  run.options.arguments.push_back(tool_path());
  return run;
}

// "File not found" and "0003:0000" give "File not found in module QUILTERN at address 0003:0000",
// with a CR LF before and after.
std::string failure_report_bytes(const std::string& message, const std::string& location) {
  return "\r\n" + message + " in module QUILTERN at address " + location + "\r\n";
}

}  // namespace brenthusk::e2e
