// brenthusk-floor: the benchmark's baseline. It does a run's job on a well-formed list with
// the fewest system calls we know of: every file opened by its exact name (the caller says
// how the directory spells them, or that the files are not there yet), one pwrite per value,
// the report in 512-byte blocks and one spawn of a deleter. What the job needs for safety it
// does as cheaply as it can: the directory locked, each file opened without waiting and taken
// only when it is a regular file, every written file flushed once after its last write (the
// directory too, when the run made entries in it), the list looked at once more before the
// hand-over, and the deleter told which file was read, which it claims under a read lease
// and unlinks only when it is that file, unchanged. Before its first patch it keeps the same
// undo information as the tool, as cheaply: one read of each file's written span (with its
// length and whether it exists), the old report and the list, framed with a CRC-32 and added
// to a journal of its own in one append and one flush, and the directory flushed when the
// journal is new. It reports no failure beyond its exit status, and it uses the C library
// alone, so that its start-up costs what a program's must. The tool's figures are read
// against it.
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
#include <cstdint>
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
std::size_t list_size = 0;
bool lower_case = false;

// The journal entry, made in memory and appended in one write. The floor's journal is its own
// file, so that it never mixes with the tool's in the directory they share.
constexpr const char* journal_name = "!FLOOR.DAT";
char entry[1 << 20];
std::size_t entry_fill = 0;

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
  list_size = fill;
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

bool put_bytes(const void* bytes, std::size_t size) {
  if (size > sizeof entry - entry_fill) return false;
  std::memcpy(entry + entry_fill, bytes, size);
  entry_fill += size;
  return true;
}

bool put_number(std::uint64_t value) {
  unsigned char bytes[8];
  for (int index = 0; index < 8; ++index)
    bytes[index] = static_cast<unsigned char>(value >> (8 * index));
  return put_bytes(bytes, sizeof bytes);
}

// Whether the file exists, its length and the bytes of [low, high) as far as it reaches:
// one open, one fstat and one read.
bool keep_span(const char* upper, long low, long high) {
  char name[32];
  spelled(upper, name, sizeof name);
  const int file = open(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat status {};
  const bool exists = file >= 0 && fstat(file, &status) == 0 && S_ISREG(status.st_mode);
  const long length = exists ? static_cast<long>(status.st_size) : 0;
  const long end = high < length ? high : length;
  const std::size_t size = low < end ? static_cast<std::size_t>(end - low) : 0;
  bool kept = put_bytes(name, std::strlen(name) + 1) && put_number(exists ? 1 : 0) &&
              put_number(static_cast<std::uint64_t>(length)) &&
              put_number(static_cast<std::uint64_t>(low)) && put_number(size) &&
              size <= sizeof entry - entry_fill;
  if (kept && size > 0) {
    kept = pread(file, entry + entry_fill, size, low) == static_cast<ssize_t>(size);
    entry_fill += size;
  }
  if (file >= 0) close(file);
  return kept;
}

std::uint32_t crc32_of(const char* bytes, std::size_t size) {
  static std::uint32_t table[256];
  if (table[1] == 0) {
    for (std::uint32_t index = 0; index < 256; ++index) {
      std::uint32_t value = index;
      for (int bit = 0; bit < 8; ++bit) value = (value >> 1) ^ ((value & 1) ? 0xEDB88320u : 0);
      table[index] = value;
    }
  }
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t index = 0; index < size; ++index) {
    crc = table[(crc ^ static_cast<unsigned char>(bytes[index])) & 0xFF] ^ (crc >> 8);
  }
  return crc ^ 0xFFFFFFFFu;
}

// The undo journal's entry, on the disk before the first patch.
bool keep_journal(int count) {
  long low = records[0].tile;
  long high = low;
  // Tiles 0 to 255999 lie in TILES000 to TILES999.
  constexpr int most_art_files = 1000;
  long art_low[most_art_files];
  long art_high[most_art_files];
  for (int number = 0; number < most_art_files; ++number) art_low[number] = art_high[number] = -1;
  for (int index = 0; index < count; ++index) {
    const long tile = records[index].tile;
    low = tile < low ? tile : low;
    high = tile > high ? tile : high;
    const long number = tile / tiles_per_art_file;
    if (number >= most_art_files) return false;
    const long view = view_byte_base + 4 * (tile % tiles_per_art_file);
    if (art_low[number] < 0 || view < art_low[number]) art_low[number] = view;
    if (view + 1 > art_high[number]) art_high[number] = view + 1;
  }
  entry_fill = 0;
  if (!keep_span("SURFACE.DAT", low, high + 1) || !keep_span("VOXEL.DAT", 2 * low, 2 * high + 2)) {
    return false;
  }
  for (int number = 0; number < most_art_files; ++number) {
    if (art_low[number] < 0) continue;
    char art[32];
    std::snprintf(art, sizeof art, "TILES%03d.ART", number);
    if (!keep_span(art, art_low[number], art_high[number])) return false;
  }
  // The old report whole, then the list as it was read.
  if (!keep_span("!SUMMARY.TXT", 0, 1L << 30) || !put_number(list_size) ||
      !put_bytes(list, list_size)) {
    return false;
  }
  const std::uint32_t crc = crc32_of(entry, entry_fill);
  if (!put_number(crc)) return false;

  const int journal =
      open(journal_name, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  struct stat status {};
  if (journal < 0 || fstat(journal, &status) != 0 || !S_ISREG(status.st_mode)) return false;
  const bool is_new = status.st_size == 0;
  const bool kept = write(journal, entry, entry_fill) == static_cast<ssize_t>(entry_fill) &&
                    fdatasync(journal) == 0;
  close(journal);
  if (is_new) {
    const int directory = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    fsync(directory);
    close(directory);
  }
  return kept;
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
  if (count <= 0 || !keep_journal(count)) return 1;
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
