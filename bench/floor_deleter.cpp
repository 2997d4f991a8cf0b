// The floor's interpreter: deletes the one name it is given, and only when it is still the
// file of the state it is given (inode, size and the nanoseconds of its change time), claimed
// first by a rename under a read lease, as the stand-in does it.
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) return 1;
  signal(SIGIO, SIG_IGN);
  const int file = open(argv[1], O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (file < 0) return 1;
  const bool leased = fcntl(file, F_SETLEASE, F_RDLCK) == 0;
  struct stat before {};
  char state[64];
  if (fstat(file, &before) != 0) return 1;
  std::snprintf(state, sizeof state, "%llu:%lld:%ld",
                static_cast<unsigned long long>(before.st_ino),
                static_cast<long long>(before.st_size), static_cast<long>(before.st_ctim.tv_nsec));
  if (std::string(state) != argv[2]) return 1;
  const std::string claimed = std::string(argv[1]) + ".claimed";
  if (renameat2(AT_FDCWD, argv[1], AT_FDCWD, claimed.c_str(), RENAME_NOREPLACE) != 0) return 1;
  struct stat after {};
  if (stat(claimed.c_str(), &after) != 0 || after.st_ino != before.st_ino ||
      after.st_size != before.st_size || after.st_mtim.tv_nsec != before.st_mtim.tv_nsec ||
      (leased && fcntl(file, F_GETLEASE) != F_RDLCK)) {
    renameat2(AT_FDCWD, claimed.c_str(), AT_FDCWD, argv[1], RENAME_NOREPLACE);
    return 1;
  }
  return unlink(claimed.c_str()) == 0 ? 0 : 1;
}
