#include "platform/posix/key_wait.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace brenthusk::platform::posix {

namespace {

// The signal handlers reach these, so they live outside any object; they are set before a
// handler is installed and only read while one is.
termios mode_before_wait{};
termios mode_of_wait{};

// Every signal that a handler can catch and that would end the tool by its default action,
// and TSTP, which stops it; the real-time signals, which end it too, come beside them.
constexpr int wait_signals[] = {SIGHUP,    SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                                SIGFPE,    SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
#ifdef SIGSTKFLT
                                SIGSTKFLT,
#endif
                                SIGXCPU,   SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGSYS,
#ifdef SIGPWR
                                SIGPWR,
#endif
                                SIGTSTP};

void set_action(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: the read returns, and the wait is entered again
  ::sigaction(signal_number, &action, nullptr);
}

extern "C" void on_ending_signal(int signal_number) {
  ::tcsetattr(STDIN_FILENO, TCSANOW, &mode_before_wait);
  // The signal is blocked while its handler runs: raised again under the default action, it
  // ends the tool as soon as the handler returns.
  set_action(signal_number, SIG_DFL);
  ::raise(signal_number);
}

extern "C" void on_stop_signal(int) {
  const int saved_errno = errno;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &mode_before_wait);
  set_action(SIGTSTP, SIG_DFL);
  ::raise(SIGTSTP);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);  // the tool stops here until CONT
  set_action(SIGTSTP, on_stop_signal);
  ::tcsetattr(STDIN_FILENO, TCSANOW, &mode_of_wait);
  errno = saved_errno;
}

// Handlers for the wait; a signal ignored now (as the run ignores PIPE and XFSZ, or as the
// tool was started) stays ignored.
class WaitSignals {
 public:
  WaitSignals() {
    for (const int signal_number : wait_signals) take(signal_number);
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
      take(signal_number);
    }
  }
  ~WaitSignals() {
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
      if (saved_present_[signal_number])
        ::sigaction(signal_number, &saved_[signal_number], nullptr);
    }
  }
  WaitSignals(const WaitSignals&) = delete;
  WaitSignals& operator=(const WaitSignals&) = delete;

 private:
  void take(int signal_number) {
    if (signal_number <= 0 || signal_number >= NSIG) return;
    struct sigaction current {};
    if (::sigaction(signal_number, nullptr, &current) != 0) return;
    if (current.sa_handler == SIG_IGN) return;
    saved_[signal_number] = current;
    saved_present_[signal_number] = true;
    set_action(signal_number, signal_number == SIGTSTP ? on_stop_signal : on_ending_signal);
  }

  struct sigaction saved_[NSIG] {};
  bool saved_present_[NSIG] = {};
};

// The terminal in single-key mode without echo for as long as the object lives.
class SingleKeyMode {
 public:
  SingleKeyMode() { ::tcsetattr(STDIN_FILENO, TCSANOW, &mode_of_wait); }
  ~SingleKeyMode() { ::tcsetattr(STDIN_FILENO, TCSANOW, &mode_before_wait); }
  SingleKeyMode(const SingleKeyMode&) = delete;
  SingleKeyMode& operator=(const SingleKeyMode&) = delete;
};

void pause_for(long nanoseconds) {
  timespec pause{0, nanoseconds};
  while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

// The bytes of one key arrive together, but may trail the first by a moment.
constexpr int key_tail_milliseconds = 50;

}  // namespace

void await_terminal_key() {
  pause_for(100'000'000);
  ::tcflush(STDIN_FILENO, TCIFLUSH);
  char keys[32];
  if (::tcgetattr(STDIN_FILENO, &mode_before_wait) != 0) {
    // Not a terminal: there is no mode to change, and one byte is the key.
    while (::read(STDIN_FILENO, keys, 1) < 0 && errno == EINTR) {
    }
    return;
  }
  mode_of_wait = mode_before_wait;
  mode_of_wait.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  mode_of_wait.c_cc[VMIN] = 1;
  mode_of_wait.c_cc[VTIME] = 0;
  // The handlers first, so that no signal finds the terminal changed without them; on the
  // way out the mode is put back before they go.
  const WaitSignals signals;
  const SingleKeyMode single_key;
  while (::read(STDIN_FILENO, keys, sizeof keys) < 0 && errno == EINTR) {
  }
  pollfd input{STDIN_FILENO, POLLIN, 0};
  while (::poll(&input, 1, key_tail_milliseconds) < 0 && errno == EINTR) {
  }
  ::tcflush(STDIN_FILENO, TCIFLUSH);
}

}  // namespace brenthusk::platform::posix
