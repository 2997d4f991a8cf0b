// The tool on a pseudo-terminal: the cleared screen, the key prompt after a failure, and no
// waiting when either standard stream is redirected. Every wait is bounded, so a tool that
// hangs is killed and fails its test instead of stalling the suite.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace brenthusk::e2e {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int terminal_rows = 10;
constexpr auto patience = std::chrono::seconds(10);  // generous: the sanitized build is slow
const std::string prompt = "Hit any key to return to system";

enum class Stream { terminal, pipe, null_device };

// How the tool is tied to the terminal: as the leader of a session the terminal controls, or
// as a job in a process group of its own, whose signals the test sends itself. A session of
// its own is an orphaned job, which the system never stops, so a stop needs the second.
enum class Control { session, own_job };

// What clearing a terminal of `terminal_rows` rows writes: every row but the bottom one blanked,
// then the cursor home.
std::string clearing() {
  std::string commands;
  for (int row = 1; row < terminal_rows; ++row) {
    commands += "\x1b[" + std::to_string(row) + ";1H\x1b[2K";
  }
  return commands + "\x1b[H";
}

const std::string missing_list_report = failure_report_bytes("File not found", "0003:0000");

// Standard error shares the terminal or pipe here: the help line must stand right behind the
// report. Gives the text with that line taken out, or a mark of where it was missing.
std::string without_help_line(const std::string& text, const std::string& before) {
  if (!text.starts_with(before + "brenthusk: ")) return text + "<no help line behind the report>";
  const std::size_t end = text.find('\n', before.size());
  if (end == std::string::npos) return text + "<help line without its line end>";
  return before + text.substr(end + 1);
}

void set_close_on_exec(int descriptor) {
  fcntl(descriptor, F_SETFD, fcntl(descriptor, F_GETFD) | FD_CLOEXEC);
}

// The tool running with a pseudo-terminal as its controlling terminal, and as its standard
// input or output where asked. Standard error goes where standard output goes.
class TerminalRun {
 public:
  // `keep_terminal` keeps a descriptor of the terminal after the tool ends, so that what it
  // left there (pending input, its mode) can still be looked at.
  TerminalRun(const std::string& directory, Stream input, Stream output, bool echo,
              const std::string& early_keys, bool keep_terminal = false,
              Control control = Control::session, std::vector<std::string> arguments = {}) {
    winsize size{};
    size.ws_row = terminal_rows;
    size.ws_col = 80;
    int slave = -1;
    if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0) {
      throw std::runtime_error("openpty failed");
    }
    set_close_on_exec(master_);
    set_close_on_exec(slave);
    termios settings{};
    tcgetattr(slave, &settings);
    settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);  // bytes as written: no CR before LF
    if (!echo) settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(slave, TCSANOW, &settings);

    int pipe_ends[2] = {-1, -1};
    if (output == Stream::pipe && pipe2(pipe_ends, O_CLOEXEC) != 0) {
      throw std::runtime_error("pipe failed");
    }
    pipe_ = pipe_ends[0];

    // Everything the child needs is made before the fork.
    std::string program = tool_path();
    std::string path_entry = "PATH=/usr/bin:/bin";
    std::vector<char*> argv{program.data()};
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    char* envp[] = {path_entry.data(), nullptr};
    const int null_device = open("/dev/null", O_RDWR | O_CLOEXEC);
    const int input_end = input == Stream::terminal ? slave : null_device;
    const int output_end = output == Stream::terminal ? slave
                           : output == Stream::pipe   ? pipe_ends[1]
                                                      : null_device;

    child_ = fork();
    if (child_ == 0) {
      const bool attached = control == Control::session
                                ? setsid() >= 0 && ioctl(slave, TIOCSCTTY, 0) == 0
                                : setpgid(0, 0) == 0;
      const bool ready = attached && dup2(input_end, 0) == 0 && dup2(output_end, 1) == 1 &&
                         dup2(output_end, 2) == 2 && chdir(directory.c_str()) == 0;
      if (ready) execve(program.c_str(), argv.data(), envp);
      _exit(127);
    }
    if (keep_terminal) {
      kept_terminal_ = slave;
    } else {
      close(slave);
    }
    close(null_device);
    if (pipe_ends[1] >= 0) close(pipe_ends[1]);
    if (child_ < 0) throw std::runtime_error("fork failed");
    type(early_keys);
  }

  ~TerminalRun() {
    if (child_ > 0 && !exit_status_) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    if (pipe_ >= 0) close(pipe_);
    if (kept_terminal_ >= 0) close(kept_terminal_);
  }
  TerminalRun(const TerminalRun&) = delete;
  TerminalRun& operator=(const TerminalRun&) = delete;

  void type(const std::string& keys) {
    if (keys.empty()) return;
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  // Collects the screen until it holds `text`; false when the deadline passes first.
  bool wait_for_screen(const std::string& text) {
    const auto deadline = Clock::now() + patience;
    while (screen_.find(text) == std::string::npos) {
      if (Clock::now() > deadline || !collect(milliseconds(20))) return false;
    }
    return true;
  }

  // True once the tool has put its terminal into single-key mode, that is, it waits for a key.
  // (The master of a pseudo-terminal reads the settings of its slave.)
  bool wait_for_key_mode() {
    const auto deadline = Clock::now() + patience;
    for (;;) {
      termios settings{};
      if (tcgetattr(master_, &settings) == 0 && (settings.c_lflag & ICANON) == 0) return true;
      if (Clock::now() > deadline) return false;
      collect(milliseconds(10));
    }
  }

  void signal(int signal_number) const { kill(child_, signal_number); }

  // True once the tool has stopped.
  bool wait_until_stopped() {
    const auto deadline = Clock::now() + patience;
    int status = 0;
    while (waitpid(child_, &status, WUNTRACED | WNOHANG) != child_ || !WIFSTOPPED(status)) {
      if (Clock::now() > deadline) return false;
      collect(milliseconds(10));
    }
    return true;
  }

  bool still_running_after(milliseconds pause) {
    const auto until = Clock::now() + pause;
    while (Clock::now() < until) collect(milliseconds(20));
    return waitpid(child_, nullptr, WNOHANG) == 0;
  }

  // The exit status, after all the tool wrote is collected; nothing when it had to be killed.
  std::optional<int> wait_for_exit() {
    const auto deadline = Clock::now() + patience;
    int status = 0;
    for (;;) {
      const pid_t ended = waitpid(child_, &status, WNOHANG);
      if (ended == child_) break;
      if (Clock::now() > deadline) return std::nullopt;
      collect(milliseconds(20));
    }
    exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // A terminal kept open never reports its end: what the tool wrote has arrived by now.
    const auto drain_deadline =
        Clock::now() + (kept_terminal_ >= 0 ? milliseconds(300) : milliseconds(2000));
    while (collect(milliseconds(20)) && Clock::now() < drain_deadline) {
    }
    return exit_status_;
  }

  const std::string& screen() const { return screen_; }
  const std::string& piped() const { return piped_; }

  // Bytes typed that no one has read, on a terminal kept open.
  int pending_input() const {
    int count = -1;
    ioctl(kept_terminal_, FIONREAD, &count);
    return count;
  }
  termios terminal_mode() const {
    termios settings{};
    tcgetattr(kept_terminal_, &settings);
    return settings;
  }

 private:
  // Reads whatever arrives within `wait`; false once every source has ended.
  bool collect(milliseconds wait) {
    std::vector<pollfd> sources;
    if (master_open_) sources.push_back({master_, POLLIN, 0});
    if (pipe_ >= 0 && pipe_open_) sources.push_back({pipe_, POLLIN, 0});
    if (sources.empty()) return false;
    if (poll(sources.data(), sources.size(), static_cast<int>(wait.count())) <= 0) return true;
    for (const pollfd& source : sources) {
      if (source.revents == 0) continue;
      char block[4096];
      const ssize_t got = read(source.fd, block, sizeof block);
      const bool is_master = source.fd == master_;
      if (got > 0) {
        (is_master ? screen_ : piped_).append(block, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        // A master reads EIO once no process holds the terminal any more.
        (is_master ? master_open_ : pipe_open_) = false;
      }
    }
    return true;
  }

  int master_ = -1;
  int pipe_ = -1;
  bool master_open_ = true;
  bool pipe_open_ = true;
  pid_t child_ = -1;
  int kept_terminal_ = -1;
  std::optional<int> exit_status_;
  std::string screen_;
  std::string piped_;
};

struct KeyWaitCase {
  const char* name;
  bool echo;
  const char* early_keys;  // typed before the tool has even started
};

void PrintTo(const KeyWaitCase& key_wait, std::ostream* out) {
  *out << key_wait.name;
}

class FailureOnTerminal : public ::testing::TestWithParam<KeyWaitCase> {};

TEST_P(FailureOnTerminal, ShowsTheReportAndWaitsForOneKey) {
  ScratchDirectory directory;
  TerminalRun run(directory.path(), Stream::terminal, Stream::terminal, GetParam().echo,
                  GetParam().early_keys);

  ASSERT_TRUE(run.wait_for_screen(prompt)) << run.screen();
  ASSERT_TRUE(run.wait_for_key_mode());
  EXPECT_TRUE(run.still_running_after(milliseconds(500))) << "ended without a key";
  run.type("k");
  const std::optional<int> status = run.wait_for_exit();

  ASSERT_TRUE(status.has_value()) << "still waiting after one key";
  EXPECT_EQ(*status, 53);
  // The key itself is not echoed: after the prompt comes only the final line end.
  EXPECT_EQ(without_help_line(run.screen(), clearing() + missing_list_report),
            clearing() + missing_list_report + "\r\n" + prompt + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(Keys, FailureOnTerminal,
                         ::testing::Values(KeyWaitCase{"EchoingTerminal", true, ""},
                                           KeyWaitCase{"EarlyKeysDiscarded", false, "xyz\r"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct RedirectedCase {
  const char* name;
  Stream input;
  Stream output;
  std::string screen;
  std::string piped;
};

void PrintTo(const RedirectedCase& redirected, std::ostream* out) {
  *out << redirected.name;
}

class RedirectedFailure : public ::testing::TestWithParam<RedirectedCase> {};

// The screen is cleared only on a terminal of standard output: no clearing bytes anywhere
// when it is redirected.
TEST_P(RedirectedFailure, NeverWaitsForAKey) {
  const RedirectedCase& redirected = GetParam();
  ScratchDirectory directory;
  TerminalRun run(directory.path(), redirected.input, redirected.output, true, "");

  const std::optional<int> status = run.wait_for_exit();

  ASSERT_TRUE(status.has_value()) << "waited although a stream is redirected: " << run.screen();
  EXPECT_EQ(*status, 53);
  // The help line goes wherever standard output goes here, behind the report.
  const bool screen_has_report = !redirected.screen.empty();
  EXPECT_EQ(screen_has_report ? without_help_line(run.screen(), redirected.screen) : run.screen(),
            redirected.screen);
  EXPECT_EQ(screen_has_report ? run.piped() : without_help_line(run.piped(), redirected.piped),
            redirected.piped);
}

INSTANTIATE_TEST_SUITE_P(Streams, RedirectedFailure,
                         ::testing::Values(RedirectedCase{"OutputToPipe", Stream::terminal,
                                                          Stream::pipe, "", missing_list_report},
                                           RedirectedCase{"InputFromNullDevice",
                                                          Stream::null_device, Stream::terminal,
                                                          clearing() + missing_list_report, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// A person at the terminal is told what the run did, in one line on standard error.
TEST(TerminalEndToEnd, SuccessfulRunShowsTheClearedScreenAndOneLine) {
  ScratchDirectory directory;
  directory.write("VOXLIST.LST", "BARREL.KVX,5,0,450,3\r\n");
  directory.write("voxel.dat", "");
  TerminalRun run(directory.path(), Stream::terminal, Stream::terminal, true, "");

  const std::optional<int> status = run.wait_for_exit();

  ASSERT_TRUE(status.has_value()) << run.screen();
  EXPECT_EQ(*status, 0);
  EXPECT_EQ(run.screen(), clearing() +
                              "brenthusk: applied 1 record to SURFACE.DAT, voxel.dat and "
                              "TILES001.ART (created: SURFACE.DAT, TILES001.ART and "
                              "'!SUMMARY.TXT'); brenthusk --undo takes the run back\n");
  EXPECT_FALSE(directory.exists("VOXLIST.LST"));
}

// The arguments that do their own work clear no screen and wait for no key, on a terminal too.
TEST(TerminalEndToEnd, ArgumentsClearNothingAndAwaitNoKey) {
  const struct {
    const char* argument;
    int status;
    const char* screen_begins;
  } cases[] = {
      {"--help", 0, "Usage: brenthusk"},
      {"--frobnicate", 2, "brenthusk: unknown argument"},
      {"--preview", 53, "\r\nFile not found in module QUILTERN at address 0003:0000\r\n"},
  };
  for (const auto& example : cases) {
    SCOPED_TRACE(example.argument);
    ScratchDirectory directory;
    TerminalRun run(directory.path(), Stream::terminal, Stream::terminal, true, "", false,
                    Control::session, {example.argument});

    const std::optional<int> status = run.wait_for_exit();

    ASSERT_TRUE(status.has_value()) << "it must not wait: " << run.screen();
    EXPECT_EQ(*status, example.status);
    EXPECT_TRUE(run.screen().starts_with(example.screen_begins)) << run.screen();
    EXPECT_EQ(run.screen().find("Hit any key"), std::string::npos);
  }
}

// A key of several bytes ends the wait as one key: none of its bytes is left for the shell.
TEST(TerminalEndToEnd, AKeyOfSeveralBytesLeavesNothingBehind) {
  for (const std::string key : {"\x1b[C", "\x1b[15~"}) {
    SCOPED_TRACE(key.substr(1));
    ScratchDirectory directory;
    TerminalRun run(directory.path(), Stream::terminal, Stream::terminal, true, "", true);
    ASSERT_TRUE(run.wait_for_screen(prompt)) << run.screen();
    ASSERT_TRUE(run.wait_for_key_mode());

    run.type(key);
    const std::optional<int> status = run.wait_for_exit();

    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 53);
    EXPECT_EQ(run.pending_input(), 0);
  }
}

// Ctrl-C at the prompt ends the tool as it would any program, with the terminal's mode as
// it was before the wait: echo and line editing back on.
TEST(TerminalEndToEnd, AnInterruptAtThePromptPutsTheTerminalBackFirst) {
  ScratchDirectory directory;
  TerminalRun run(directory.path(), Stream::terminal, Stream::terminal, true, "", true);
  const termios before = run.terminal_mode();
  ASSERT_TRUE(run.wait_for_screen(prompt)) << run.screen();
  ASSERT_TRUE(run.wait_for_key_mode());

  run.type("\x03");
  const std::optional<int> status = run.wait_for_exit();

  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 128 + SIGINT);
  const termios after = run.terminal_mode();
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_NE(after.c_lflag & ECHO, 0u);
  EXPECT_NE(after.c_lflag & ICANON, 0u);
}

struct EndingSignal {
  const char* name;
  int number;
};

void PrintTo(const EndingSignal& ending, std::ostream* out) {
  *out << ending.name;
}

class SignalAtThePrompt : public ::testing::TestWithParam<EndingSignal> {};

// Any signal that ends the tool at the prompt, not only those a keyboard sends, finds the
// terminal put back first.
TEST_P(SignalAtThePrompt, PutsTheTerminalBackBeforeTheToolEnds) {
  ScratchDirectory directory;
  TerminalRun run(directory.path(), Stream::terminal, Stream::terminal, true, "", true);
  const termios before = run.terminal_mode();
  ASSERT_TRUE(run.wait_for_screen(prompt)) << run.screen();
  ASSERT_TRUE(run.wait_for_key_mode());

  run.signal(GetParam().number);
  const std::optional<int> status = run.wait_for_exit();

  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 128 + GetParam().number);
  EXPECT_EQ(run.terminal_mode().c_lflag, before.c_lflag);
}

INSTANTIATE_TEST_SUITE_P(
    Ending, SignalAtThePrompt,
    ::testing::Values(EndingSignal{"USR1", SIGUSR1}, EndingSignal{"USR2", SIGUSR2},
                      EndingSignal{"ALRM", SIGALRM}, EndingSignal{"XCPU", SIGXCPU},
                      EndingSignal{"PROF", SIGPROF}, EndingSignal{"VTALRM", SIGVTALRM},
                      EndingSignal{"TERM", SIGTERM}, EndingSignal{"RTMIN", SIGRTMIN}),
    [](const auto& info) { return std::string(info.param.name); });

// A stop at the prompt (Ctrl-Z) finds the terminal put back first; continued, the tool is in
// single-key mode again and still waits for its key.
TEST(TerminalEndToEnd, AStopAtThePromptPutsTheTerminalBackAndTheWaitResumes) {
  ScratchDirectory directory;
  TerminalRun run(directory.path(), Stream::terminal, Stream::terminal, true, "", true,
                  Control::own_job);
  const termios before = run.terminal_mode();
  ASSERT_TRUE(run.wait_for_screen(prompt)) << run.screen();
  ASSERT_TRUE(run.wait_for_key_mode());

  run.signal(SIGTSTP);
  ASSERT_TRUE(run.wait_until_stopped());
  EXPECT_EQ(run.terminal_mode().c_lflag, before.c_lflag);
  run.signal(SIGCONT);

  ASSERT_TRUE(run.wait_for_key_mode());
  EXPECT_TRUE(run.still_running_after(milliseconds(300))) << "ended without a key";
  run.type("k");
  const std::optional<int> status = run.wait_for_exit();
  ASSERT_TRUE(status.has_value()) << "still waiting after one key";
  EXPECT_EQ(*status, 53);
  EXPECT_EQ(run.terminal_mode().c_lflag, before.c_lflag);
}

}  // namespace
}  // namespace brenthusk::e2e
