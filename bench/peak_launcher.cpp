// Starts a program as its own child and reports the child's peak resident size and wall
// time. A process's peak size includes what it inherited from the process that forked it,
// so the benchmark, which holds scenario lists and listings, cannot measure the tool
// directly: this small launcher stands between them.
//
// Usage: brenthusk-bench-launch REPORT-FILE PROGRAM [ARGUMENT...]
// REPORT-FILE receives "<peak KiB> <wall nanoseconds> <CPU nanoseconds>", the CPU time the
// program and the children it waited for spent, in user and system mode; the exit status is
// the program's.
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

long long nanoseconds_now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s REPORT-FILE PROGRAM [ARGUMENT...]\n", argv[0]);
    return 2;
  }
  const long long started = nanoseconds_now();
  const pid_t child = fork();
  if (child < 0) return 126;
  if (child == 0) {
    execv(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) return 126;
  }
  const long long elapsed = nanoseconds_now() - started;
  if (std::FILE* report = std::fopen(argv[1], "w")) {
    const long long cpu =
        (static_cast<long long>(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1000000000LL +
        (static_cast<long long>(usage.ru_utime.tv_usec) + usage.ru_stime.tv_usec) * 1000LL;
    std::fprintf(report, "%ld %lld %lld\n", usage.ru_maxrss, elapsed, cpu);
    std::fclose(report);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
