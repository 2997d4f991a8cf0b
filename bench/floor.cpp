// brenthusk-floor: the benchmark's baseline. It does a run's job on a well-formed list with
// the fewest system calls we know of: every file opened by its exact name (the caller says
// how the directory spells them, or that the files are not there yet), one pwrite per value,
// the report in 512-byte blocks and one spawn of a deleter. What the job needs for safety it
// does as cheaply as it can: the directory locked, each file opened without waiting and taken
// only when it is a regular file, every written file flushed once after its last write (the
// directory too, when the run made entries in it), the list looked at once more before the
// hand-over, and the deleter told which file was read, which it claims under a read lease
// and unlinks only when it is that file, unchanged. It reports no
// failure beyond its exit status, and it uses the C library alone, so that its start-up
// costs what a program's must. The tool's figures are read against it.
//
// Usage: brenthusk-floor upper|lower|missing DELETER
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace {

constexpr int most_records = 500;
constexpr int tiles_per_art_file = 256;
constexpr long view_byte_base = 1043;
constexpr int block_size = 512;

struct Record {
  char name[16];
  int voxel_id;
  bool spins;
  long tile;
  int surface;
};

Record records[most_records];
char list[1 << 16];
bool lower_case = false;

// The file's name as the directory spells it.
const char* spelled(const char* upper, char* buffer, std::size_t size) {
  std::snprintf(buffer, size, "%s", upper);
  if (lower_case) {
    for (char* c = buffer; *c != '\0'; ++c) {
      if (*c >= 'A' && *c <= 'Z') *c = static_cast<char>(*c - 'A' + 'a');
    }
  }
  return buffer;
}

// Opens without waiting and keeps only a regular file.
int open_regular(const char* name, int flags) {
  const int file = open(name, flags | O_NONBLOCK | O_CLOEXEC, 0666);
  struct stat status {};
  if (file >= 0 && (fstat(file, &status) != 0 || !S_ISREG(status.st_mode))) {
    close(file);
    return -1;
  }
  return file;
}

int open_spelled(const char* upper, int flags) {
  char name[32];
  return open_regular(spelled(upper, name, sizeof name), flags | O_NOFOLLOW);
}

// Flushes the file and closes it.
void finish_file(int file) {
  fdatasync(file);
  close(file);
}

struct stat list_read {};

int read_records() {
  // The lock goes with the process: the descriptor stays open for the run.
  const int directory = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0 || flock(directory, LOCK_EX | LOCK_NB) != 0) return -1;
  const int file = open_regular("VOXLIST.LST", O_RDONLY);
  if (file < 0 || fstat(file, &list_read) != 0) return -1;
  std::size_t fill = 0;
  for (ssize_t got; (got = read(file, list + fill, sizeof list - 1 - fill)) > 0;) {
    fill += static_cast<std::size_t>(got);
  }
  close(file);
  list[fill] = '\0';
  int count = 0;
  for (char* line = list; *line != '\0' && count < most_records;) {
    Record& record = records[count++];
    char* item = std::strchr(line, ',');
    if (item == nullptr) return -1;
    std::snprintf(record.name, sizeof record.name, "%.*s", static_cast<int>(item - line), line);
    record.voxel_id = static_cast<int>(std::strtol(item + 1, &item, 10));
    record.spins = std::strtol(item + 1, &item, 10) != 0;
    record.tile = std::strtol(item + 1, &item, 10);
    record.surface = static_cast<int>(std::strtol(item + 1, &item, 10));
    line = item + std::strspn(item, "\r\n");
  }
  return count;
}

// The report's block buffer.
struct Report {
  int file = -1;
  char block[block_size];
  int fill = 0;

  void put(const char* text) {
    for (; *text != '\0'; ++text) {
      if (fill == block_size) {
        write(file, block, block_size);
        fill = 0;
      }
      block[fill++] = *text;
    }
  }
  void finish() {
    if (fill > 0) write(file, block, static_cast<std::size_t>(fill));
    finish_file(file);
  }
};

void patch_property_file(const char* upper, int count, bool voxel) {
  const int file = open_spelled(upper, O_RDWR | O_CREAT);
  for (int index = 0; index < count; ++index) {
    const Record& record = records[index];
    const char bytes[2] = {static_cast<char>(voxel ? record.voxel_id & 0xFF : record.surface),
                           static_cast<char>((record.voxel_id >> 8) & 0xFF)};
    pwrite(file, bytes, voxel ? 2 : 1, voxel ? 2 * record.tile : record.tile);
  }
  finish_file(file);
}

// Whether no later record patches the same art file.
bool last_of_its_art_file(int index, int count) {
  const long art_number = records[index].tile / tiles_per_art_file;
  for (int later = index + 1; later < count; ++later) {
    if (records[later].tile / tiles_per_art_file == art_number) return false;
  }
  return true;
}

void write_report_and_art(int count) {
  Report report;
  report.file = open_spelled("!SUMMARY.TXT", O_WRONLY | O_CREAT | O_TRUNC);
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  char line[256];
  std::snprintf(line, sizeof line,
                " ==================================================\r\n"
                "  Summary generated with BRENTHUSK 1.1\r\n"
                "  Date: %02d-%02d-%04d  Time: %02d:%02d:%02d\r\n"
                " ==================================================\r\n\r\n",
                local.tm_mon + 1, local.tm_mday, local.tm_year + 1900, local.tm_hour, local.tm_min,
                local.tm_sec);
  report.put(line);
  report.put(" KVX name   ART file    pic#   surface    ID   spin\r\n");
  report.put(" --------------------------------------------------\r\n");
  for (int index = 0; index < count; ++index) {
    const Record& record = records[index];
    const long art_number = record.tile / tiles_per_art_file;
    char art[32];
    std::snprintf(art, sizeof art, "TILES%03ld.ART", art_number);
    std::snprintf(line, sizeof line, " %-11.11s%-8.8s   %5ld   surf%02d%7d   %s\r\n", record.name,
                  art, record.tile, record.surface % 100, record.voxel_id,
                  record.spins ? "Yes" : "No");
    report.put(line);
    const int file = open_spelled(art, O_RDWR | O_CREAT);
    const char view = record.spins ? 112 : 96;
    pwrite(file, &view, 1, view_byte_base + 4 * (record.tile % tiles_per_art_file));
    if (last_of_its_art_file(index, count)) {
      finish_file(file);
    } else {
      close(file);
    }
  }
  report.finish();
}

void delete_list(const char* deleter) {
  struct stat now {};
  if (stat("VOXLIST.LST", &now) != 0 || now.st_ino != list_read.st_ino ||
      now.st_size != list_read.st_size || now.st_ctim.tv_nsec != list_read.st_ctim.tv_nsec) {
    return;
  }
  char state[64];
  std::snprintf(state, sizeof state, "%llu:%lld:%ld", static_cast<unsigned long long>(now.st_ino),
                static_cast<long long>(now.st_size), static_cast<long>(now.st_ctim.tv_nsec));
  char* arguments[] = {const_cast<char*>(deleter), const_cast<char*>("VOXLIST.LST"), state,
                       nullptr};
  pid_t child = 0;
  if (posix_spawn(&child, deleter, nullptr, nullptr, arguments, environ) != 0) return;
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s upper|lower|missing DELETER\n", argv[0]);
    return 2;
  }
  lower_case = std::strcmp(argv[1], "lower") == 0;
  // The tool clears the display it finds; the floor looks for one too.
  const int terminal = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (terminal >= 0) close(terminal);
  const int count = read_records();
  if (count < 0) return 1;
  patch_property_file("SURFACE.DAT", count, false);
  patch_property_file("VOXEL.DAT", count, true);
  write_report_and_art(count);
  if (std::strcmp(argv[1], "missing") == 0) {
    // The new entries, too, must be on the disk before the list is handed over.
    const int directory = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    fsync(directory);
    close(directory);
  }
  delete_list(argv[2]);
  return 0;
}
