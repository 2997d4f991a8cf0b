#include "platform/posix/posix_platform.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>
#include <limits>

#include "platform/file_state.h"
#include "platform/posix/key_wait.h"
#include "platform/posix/posix_errors.h"

namespace brenthusk::platform {

namespace {

using posix::Operation;
using posix::refusal_of;

constexpr int default_display_rows = 25;

// By FileAccess: read_only, write_only, read_write.
constexpr int open_flags[] = {O_RDONLY, O_WRONLY, O_RDWR};

int open_flags_of(FileAccess access) {
  return open_flags[static_cast<std::size_t>(access)];
}

// Brings the descriptor's file to stable storage through `sync`, again after a signal: 0, or
// the errno of the refusal.
int synced(int descriptor, int (*sync)(int)) {
  while (sync(descriptor) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

// Stores all bytes unless the system refuses; a refusal after some bytes went out still
// reports how many did. `store` writes the rest from the given count on, as write or pwrite.
template <typename Store>
TransferResult write_all_by(std::size_t size, Store store) {
  TransferResult result;
  while (result.count < size) {
    const ssize_t stored = store(result.count);
    if (stored < 0) {
      if (errno == EINTR) continue;
      result.error = refusal_of(errno, Operation::write);
      return result;
    }
    if (stored == 0) {
      // A regular file that takes nothing has no room left.
      result.error = IoError::disk_full;
      return result;
    }
    result.count += static_cast<std::size_t>(stored);
  }
  return result;
}

TransferResult write_all(int descriptor, const char* data, std::size_t size) {
  return write_all_by(
      size, [&](std::size_t done) { return ::write(descriptor, data + done, size - done); });
}

int display_rows(int terminal) {
  winsize size{};
  if (::ioctl(terminal, TIOCGWINSZ, &size) != 0 || size.ws_row == 0) return default_display_rows;
  return size.ws_row;
}

// An entry of a kind the run never opens: a directory, refused as the system refuses to write
// one (EISDIR), or a FIFO, socket or device.
Refusal kind_refusal_of(mode_t mode) {
  if (S_ISDIR(mode)) return {IoError::access_refused, EISDIR};
  if (!S_ISREG(mode)) return IoError::not_regular_file;
  return {};
}

// An open refused by the system. Without O_NOFOLLOW ELOOP is only a loop of links; with it, the
// entry itself is a link. ENXIO is a FIFO without a reader, opened to be written.
Refusal open_refusal_of(int error_number, int flags, const std::string& spelling) {
  if (error_number == ELOOP && (flags & O_NOFOLLOW) != 0) return IoError::symbolic_link;
  if (error_number == ENXIO) return IoError::not_regular_file;
  return refusal_of(error_number, Operation::open, spelling);
}

// Opens one spelling without waiting (a FIFO would wait for its other end) and keeps only a
// regular file. The flag stays: it changes nothing in a regular file's reads and writes, and
// clearing it would cost two more calls on every open. A file opened for reading alone is
// looked at first: opening a FIFO, even without waiting, would release a writer blocked on
// it. (The files the run writes are looked at once, before the first write.)
Refusal open_regular_file(const std::string& spelling, int flags, int& descriptor) {
  if ((flags & O_ACCMODE) == O_RDONLY) {
    struct stat entry {};
    if (::stat(spelling.c_str(), &entry) != 0) return open_refusal_of(errno, flags, spelling);
    if (const Refusal refusal = kind_refusal_of(entry.st_mode); refusal != IoError::none) {
      return refusal;
    }
  }
  const int opened = ::open(spelling.c_str(), flags | O_NONBLOCK);
  if (opened < 0) return open_refusal_of(errno, flags, spelling);
  struct stat status {};
  const Refusal refusal = ::fstat(opened, &status) != 0 ? refusal_of(errno, Operation::open)
                                                        : kind_refusal_of(status.st_mode);
  if (refusal != IoError::none) {
    ::close(opened);
    return refusal;
  }
  descriptor = opened;
  return {};
}

// A closed standard stream would lend its number to the next file opened, and the report or
// a failure's text would be written into that file. It is put on the null device, or where
// there is none on the root directory, which can be neither read as a file nor written.
void open_closed_standard_streams() {
  for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream) {
    if (::fcntl(stream, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is this stream's, as every lower one is open by now.
    int holder = ::open("/dev/null", stream == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (holder < 0) holder = ::open("/", O_RDONLY | O_DIRECTORY);
    if (holder >= 0 && holder != stream) {
      ::dup2(holder, stream);
      ::close(holder);
    }
  }
}

constexpr std::int64_t nanoseconds_per_second = 1'000'000'000;

std::int64_t nanoseconds_of(const timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * nanoseconds_per_second + time.tv_nsec;
}

timespec timespec_of(std::int64_t nanoseconds) {
  // Whole seconds rounded down, so that the nanoseconds are never negative.
  std::int64_t seconds = nanoseconds / nanoseconds_per_second;
  std::int64_t rest = nanoseconds % nanoseconds_per_second;
  if (rest < 0) {
    --seconds;
    rest += nanoseconds_per_second;
  }
  timespec time{};
  time.tv_sec = static_cast<time_t>(seconds);
  time.tv_nsec = static_cast<long>(rest);
  return time;
}

std::uint32_t permissions_of(mode_t mode) {
  return static_cast<std::uint32_t>(mode & 07777);
}

FileState state_of(const struct stat& status) {
  FileState state;
  state.volume = static_cast<std::uint64_t>(status.st_dev);
  state.index = static_cast<std::uint64_t>(status.st_ino);
  state.size = static_cast<std::uint64_t>(status.st_size);
  state.change_time = nanoseconds_of(status.st_ctim);
  state.links = static_cast<std::uint64_t>(status.st_nlink);
  state.permissions = permissions_of(status.st_mode);
  state.modified_time = nanoseconds_of(status.st_mtim);
  return state;
}

// Whether the system refused a request as one the file system does not know.
bool unsupported(int error_number) {
  return error_number == EINVAL || error_number == ENOSYS || error_number == EOPNOTSUPP ||
         error_number == ENOTSUP;
}

// Renames without taking the place of an entry of the new name: 0, or the errno value.
int renamed_exclusively(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (!unsupported(errno)) return errno;
  // A second name that the system refuses to give where one stands, then the first one taken
  // away: a stop in between leaves the file under both names, never another file replaced.
  if (::link(from.c_str(), to.c_str()) == 0) {
    if (::unlink(from.c_str()) == 0) return 0;
    const int refusal = errno;
    ::unlink(to.c_str());
    return refusal;
  }
  if (errno == EEXIST || errno == ENOENT || errno == ENOTDIR || errno == ENOSPC || errno == EROFS ||
      errno == EACCES) {
    return errno;
  }
  // A file system with neither (FAT, exFAT): the new name is looked at first, which leaves a
  // moment in which a file made under it would be replaced.
  struct stat status {};
  if (::lstat(to.c_str(), &status) == 0) return EEXIST;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Whether `after` is another file, of another length, or was written since `before` (a rename
// moves the change time, not the time of the last write).
bool written_since(const struct stat& before, const struct stat& after) {
  return before.st_dev != after.st_dev || before.st_ino != after.st_ino ||
         before.st_size != after.st_size || before.st_mtim.tv_sec != after.st_mtim.tv_sec ||
         before.st_mtim.tv_nsec != after.st_mtim.tv_nsec;
}

// A descriptor closed when the object goes.
struct DescriptorHeld {
  explicit DescriptorHeld(int opened) : descriptor(opened) {}
  ~DescriptorHeld() {
    if (descriptor >= 0) ::close(descriptor);
  }
  DescriptorHeld(const DescriptorHeld&) = delete;
  DescriptorHeld& operator=(const DescriptorHeld&) = delete;
  const int descriptor;
};

// A read lease on an open file for as long as the object lives. A program that opens the
// file to write it, or cuts it, waits in its open until the lease is let go, and the lease
// shows that it waits, however the file's times stand. The system tells of it by SIGIO, which
// would end the process by default and is ignored meanwhile. Where no lease is granted (the
// file is open for writing elsewhere, is not the user's, or its file system has none), there
// is nothing to show.
class ReadLease {
 public:
  explicit ReadLease(int file) : file_(file) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    action_saved_ = ::sigaction(SIGIO, &ignore, &previous_action_) == 0;
    held_ = ::fcntl(file_, F_SETLEASE, F_RDLCK) == 0;
  }
  ~ReadLease() {
    if (held_) ::fcntl(file_, F_SETLEASE, F_UNLCK);
    if (action_saved_) ::sigaction(SIGIO, &previous_action_, nullptr);
  }
  ReadLease(const ReadLease&) = delete;
  ReadLease& operator=(const ReadLease&) = delete;

  // False once a program waits to write the file.
  bool undisturbed() const { return !held_ || ::fcntl(file_, F_GETLEASE) == F_RDLCK; }

 private:
  int file_;
  bool held_ = false;
  struct sigaction previous_action_ {};
  bool action_saved_ = false;
};

// A flush refused with this errno value, or none for 0.
Refusal flush_refusal(int error_number) {
  return refusal_of(error_number, Operation::write);
}

// A name that no spelling tried found, in a directory that could not be listed for the
// others, may still mean an entry: the refusal says so, with the listing's own errno, rather
// than that it is missing.
Refusal refusal_of(const posix::NameOutcome& outcome) {
  if (outcome.refusal == IoError::file_missing && outcome.listing_error != 0) {
    return {IoError::listing_refused, outcome.listing_error};
  }
  return outcome.refusal;
}

EntryKind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::regular;
  if (S_ISDIR(mode)) return EntryKind::directory;
  if (S_ISLNK(mode)) return EntryKind::symbolic_link;
  return EntryKind::special;
}

}  // namespace

void PosixPlatform::describe(const struct stat& status, EntryStatus& entry) {
  entry.kind = kind_of(status.st_mode);
  entry.length = static_cast<std::uint64_t>(status.st_size);
  entry.links = static_cast<std::uint32_t>(status.st_nlink);
  entry.writable = permits(status, S_IWUSR, S_IWGRP, S_IWOTH);
  entry.permissions = permissions_of(status.st_mode);
  entry.modified_time = nanoseconds_of(status.st_mtim);
  entry.change_time = nanoseconds_of(status.st_ctim);
  entry.volume = static_cast<std::uint64_t>(status.st_dev);
  entry.index = static_cast<std::uint64_t>(status.st_ino);
}

bool PosixPlatform::permits(const struct stat& status, mode_t user, mode_t group, mode_t others) {
  if (!identity_known_) {
    user_ = ::geteuid();
    group_ = ::getegid();
    const int count = ::getgroups(0, nullptr);
    if (count > 0) {
      groups_.resize(static_cast<std::size_t>(count));
      const int got = ::getgroups(count, groups_.data());
      groups_.resize(static_cast<std::size_t>(got < 0 ? 0 : got));
    }
    identity_known_ = true;
  }
  // The superuser passes every permission check the run meets.
  if (user_ == 0) return true;
  const mode_t mode = status.st_mode;
  if (status.st_uid == user_) return (mode & user) == user;
  const bool member = status.st_gid == group_ ||
                      std::find(groups_.begin(), groups_.end(), status.st_gid) != groups_.end();
  if (member) return (mode & group) == group;
  return (mode & others) == others;
}

PosixPlatform::PosixPlatform() {
  open_closed_standard_streams();
}

PosixPlatform::~PosixPlatform() {
  if (directory_lock_ >= 0) ::close(directory_lock_);
}

// --- Files -------------------------------------------------------------------------------

OpenResult PosixPlatform::open_file(const std::string& name, FileAccess access) {
  // A file the run writes is never reached through a link: it could lie anywhere.
  const bool writing = access != FileAccess::read_only;
  const int flags = open_flags_of(access) | O_CLOEXEC | O_NOCTTY | (writing ? O_NOFOLLOW : 0);
  OpenResult result;
  const posix::NameOutcome outcome =
      posix::attempt_by_name(name, directories_, [&](const std::string& spelling) {
        const Refusal refusal = open_regular_file(spelling, flags, result.handle);
        // An entry that is there but refused is named as stored, so the user can find it.
        if (refusal.code != ENOENT) result.entry = posix::split_name(spelling).entry;
        return refusal;
      });
  result.error = refusal_of(outcome);
  return result;
}

OpenResult PosixPlatform::open_inspected(const std::string& name) {
  // One call: the entry was looked at, a link is refused by the open itself, and a FIFO put in
  // its place since is not waited for, nor read (read_file_at).
  const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK;
  OpenResult result;
  const posix::NameOutcome outcome =
      posix::attempt_by_name(name, directories_, [&](const std::string& spelling) {
        const int opened = ::open(spelling.c_str(), flags);
        const Refusal refusal = opened < 0 ? open_refusal_of(errno, flags, spelling) : Refusal{};
        if (refusal.code != ENOENT) result.entry = posix::split_name(spelling).entry;
        if (opened >= 0) result.handle = opened;
        return refusal;
      });
  result.error = refusal_of(outcome);
  return result;
}

EntryStatus PosixPlatform::inspect_entry(const std::string& name) {
  EntryStatus result;
  struct stat status {};
  const posix::NameOutcome outcome =
      posix::attempt_by_name(name, directories_, [&](const std::string& spelling) {
        if (::fstatat(AT_FDCWD, spelling.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
          return refusal_of(errno, Operation::open, spelling);
        }
        result.entry = posix::split_name(spelling).entry;
        return Refusal{};
      });
  if (outcome.refusal != IoError::none) {
    // A missing entry is no refusal; a missing directory on the way to it is.
    const Refusal refusal = refusal_of(outcome);
    if (refusal != IoError::file_missing) result.error = refusal;
    return result;
  }
  describe(status, result);
  return result;
}

Refusal PosixPlatform::may_create_entries() {
  struct stat status {};
  if (::stat(".", &status) != 0) return refusal_of(errno, Operation::create);
  // An entry is made by writing the directory, which must also be searched.
  if (permits(status, S_IWUSR | S_IXUSR, S_IWGRP | S_IXGRP, S_IWOTH | S_IXOTH)) {
    return IoError::none;
  }
  return {IoError::access_refused, EACCES};
}

Refusal PosixPlatform::create_file(const std::string& name) {
  // The channels create only after the open found nothing, so an entry that appeared in
  // between belongs to someone else and is not taken over.
  const int descriptor =
      ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
  // An entry of the name, found by EEXIST, is refused as any other failure of the create.
  if (descriptor < 0) return refusal_of(errno, Operation::create, name);
  directories_.note_created(name);
  ::close(descriptor);
  return IoError::none;
}

Refusal PosixPlatform::seek_file(FileHandle file, std::uint64_t offset) {
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
    return IoError::other;
  }
  if (::lseek(file, static_cast<off_t>(offset), SEEK_SET) < 0) {
    return refusal_of(errno, Operation::seek);
  }
  return IoError::none;
}

TransferResult PosixPlatform::read_file(FileHandle file, char* data, std::size_t size) {
  TransferResult result;
  while (result.count < size) {
    const ssize_t got = ::read(file, data + result.count, size - result.count);
    if (got < 0) {
      if (errno == EINTR) continue;
      result.error = refusal_of(errno, Operation::read);
      return result;
    }
    if (got == 0) break;  // end of file
    result.count += static_cast<std::size_t>(got);
  }
  return result;
}

TransferResult PosixPlatform::read_file_at(FileHandle file, std::uint64_t offset, char* data,
                                           std::size_t size) {
  // One pread instead of a seek and a read.
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
    return {0, IoError::other};  // as seek_file refuses it
  }
  TransferResult result;
  while (result.count < size) {
    const ssize_t got = ::pread(file, data + result.count, size - result.count,
                                static_cast<off_t>(offset + result.count));
    if (got < 0) {
      if (errno == EINTR) continue;
      result.error = refusal_of(errno, Operation::read);
      return result;
    }
    if (got == 0) break;  // end of file
    result.count += static_cast<std::size_t>(got);
  }
  return result;
}

TransferResult PosixPlatform::write_file(FileHandle file, const char* data, std::size_t size) {
  return write_all(file, data, size);
}

PositionedTransfer PosixPlatform::write_file_at(FileHandle file, std::uint64_t offset,
                                                const char* data, std::size_t size) {
  // One pwrite instead of a seek and a write: the patches write a byte or two at a time.
  PositionedTransfer result;
  const auto largest = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
  if (offset > largest) {
    result.seek_error = IoError::other;  // as seek_file refuses it
    return result;
  }
  if (size > largest - offset) {
    result.written.error = IoError::disk_full;  // the file could not grow that far
    return result;
  }
  result.written = write_all_by(size, [&](std::size_t done) {
    return ::pwrite(file, data + done, size - done, static_cast<off_t>(offset + done));
  });
  return result;
}

LengthResult PosixPlatform::file_length(FileHandle file) {
  struct stat status {};
  if (::fstat(file, &status) != 0) return {0, refusal_of(errno, Operation::read)};
  return {static_cast<std::uint64_t>(status.st_size), IoError::none};
}

Refusal PosixPlatform::resize_file(FileHandle file, std::uint64_t length) {
  if (length > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
    return IoError::disk_full;  // the file could not grow that far
  }
  while (::ftruncate(file, static_cast<off_t>(length)) != 0) {
    if (errno != EINTR) return refusal_of(errno, Operation::write);
  }
  return IoError::none;
}

Refusal PosixPlatform::close_file(FileHandle file) {
  // After EINTR the descriptor is gone on Linux; closing it again could close another's.
  if (::close(file) != 0 && errno != EINTR) return refusal_of(errno, Operation::close);
  return IoError::none;
}

Refusal PosixPlatform::remove_file(const std::string& name) {
  const posix::NameOutcome outcome =
      posix::attempt_by_name(name, directories_, [](const std::string& spelling) {
        if (::unlink(spelling.c_str()) == 0) return Refusal{};
        return refusal_of(errno, Operation::open, spelling);
      });
  // A name too long for the system names no entry it holds.
  if (outcome.refusal.code == ENAMETOOLONG) return IoError::file_missing;
  return refusal_of(outcome);
}

Refusal PosixPlatform::rename_file(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    // As a create: no room is a full directory, and a missing entry is told from a missing
    // directory by `from`.
    return refusal_of(errno, Operation::create, from);
  }
  directories_.resolved().forget(from);
  directories_.note_created(to);
  return IoError::none;
}

FileState PosixPlatform::file_state(FileHandle file) {
  struct stat status {};
  if (::fstat(file, &status) != 0) return FileState{refusal_of(errno, Operation::read)};
  return state_of(status);
}

FileState PosixPlatform::entry_state(const std::string& name) {
  struct stat status {};
  if (::stat(name.c_str(), &status) != 0) {
    return FileState{refusal_of(errno, Operation::open, name)};
  }
  return state_of(status);
}

RemoveResult PosixPlatform::remove_file_if_unchanged(const std::string& name,
                                                     const FileState& expected) {
  // The file itself, held open: whatever the name comes to hold, this is the file looked at.
  const DescriptorHeld file(::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.descriptor < 0) return {refusal_of(errno, Operation::open, name), ""};
  const ReadLease lease(file.descriptor);
  struct stat before {};
  if (::fstat(file.descriptor, &before) != 0 ||
      still_as_read(expected, state_of(before)) != AsRead::as_read) {
    return {IoError::file_changed, ""};
  }
  // Claimed first, under a name of its own: a file saved under the name from now on is a new
  // entry, out of reach of the removal. The claim moves the change time, so from here on the
  // time of the last write shows whether the file was written since it was looked at, and the
  // lease whether a program opened it to write it meanwhile.
  const std::string claimed = name + ".brenthusk-" + std::to_string(expected.index);
  if (const int refusal = renamed_exclusively(name, claimed); refusal != 0) {
    return {refusal_of(refusal, Operation::open, name), ""};
  }
  struct stat entry {};
  struct stat after {};
  const bool claimed_it =
      ::stat(claimed.c_str(), &entry) == 0 && same_file(state_of(entry), state_of(before)) &&
      ::fstat(file.descriptor, &after) == 0 && !written_since(before, after) && lease.undisturbed();
  if (!claimed_it) {
    // Put back as it was found, unless a file saved meanwhile has taken the name.
    if (renamed_exclusively(claimed, name) != 0) return {IoError::file_changed, claimed};
    return {IoError::file_changed, ""};
  }
  if (::unlink(claimed.c_str()) != 0) {
    const Refusal refusal = refusal_of(errno, Operation::open, claimed);
    if (renamed_exclusively(claimed, name) != 0) return {refusal, claimed};
    return {refusal, ""};
  }
  return {};
}

Refusal PosixPlatform::lock_directory() {
  if (directory_lock_ >= 0) return IoError::none;
  // The directory itself stays while its files are replaced. Close-on-exec, so that the
  // interpreter does not hold the lock too.
  const int directory = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) return refusal_of(errno, Operation::open);
  while (::flock(directory, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const Refusal refusal = refusal_of(errno, Operation::lock);
    ::close(directory);
    return refusal;
  }
  directory_lock_ = directory;
  return IoError::none;
}

Refusal PosixPlatform::flush_file(const std::string& entry) {
  int file = -1;
  const Refusal refusal =
      open_regular_file(entry, O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, file);
  if (refusal != IoError::none) return refusal;
  const int sync_refusal = synced(file, ::fdatasync);
  ::close(file);
  return flush_refusal(sync_refusal);
}

Refusal PosixPlatform::flush_directory() {
  const int directory = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) return flush_refusal(errno);
  const int refusal = synced(directory, ::fsync);
  ::close(directory);
  // A file system that cannot sync a directory says so; its entries are kept its own way.
  if (refusal == EINVAL || refusal == ENOTSUP) return IoError::none;
  return flush_refusal(refusal);
}

std::vector<std::string> PosixPlatform::directory_entries() {
  return posix::entry_names(".");
}

// --- Exact entries -----------------------------------------------------------------------

std::int64_t PosixPlatform::file_time_now() {
  // The clock the kernel stamps inodes with; a finer one could run ahead of the stamps.
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return nanoseconds_of(now);
}

EntryStatus PosixPlatform::inspect_exact(const std::string& name) {
  EntryStatus result;
  // Where the directory matches names itself, the entry it matches, as stored.
  const std::string spelling = directories_.stored_spelling(name);
  struct stat status {};
  if (::fstatat(AT_FDCWD, spelling.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    const Refusal refusal = refusal_of(errno, Operation::open, spelling);
    // A missing entry is no refusal; a missing directory on the way to it is.
    if (refusal != IoError::file_missing) result.error = refusal;
    return result;
  }
  result.entry = posix::split_name(spelling).entry;
  describe(status, result);
  return result;
}

OpenResult PosixPlatform::open_exact(const std::string& name, FileAccess access) {
  OpenResult result;
  const std::string spelling = directories_.stored_spelling(name);
  struct stat looked {};
  if (::fstatat(AT_FDCWD, spelling.c_str(), &looked, AT_SYMLINK_NOFOLLOW) != 0) {
    result.error = refusal_of(errno, Operation::open, spelling);
    return result;
  }
  result.entry = posix::split_name(spelling).entry;
  if (S_ISLNK(looked.st_mode)) {
    result.error = IoError::symbolic_link;
    return result;
  }
  if (const Refusal refusal = kind_refusal_of(looked.st_mode); refusal != IoError::none) {
    result.error = refusal;
    return result;
  }
  const int flags = open_flags_of(access) | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW;
  // Without waiting, should a FIFO have taken the name since the look.
  const int opened = ::open(spelling.c_str(), flags | O_NONBLOCK);
  if (opened < 0) {
    result.error = open_refusal_of(errno, flags, spelling);
    return result;
  }
  struct stat status {};
  if (::fstat(opened, &status) != 0) {
    result.error = refusal_of(errno, Operation::open);
  } else if (status.st_dev != looked.st_dev || status.st_ino != looked.st_ino) {
    result.error = IoError::file_changed;
  } else {
    result.error = kind_refusal_of(status.st_mode);
  }
  if (result.error != IoError::none) {
    ::close(opened);
    return result;
  }
  result.handle = opened;
  return result;
}

OpenResult PosixPlatform::create_exact(const std::string& name, std::uint32_t permissions) {
  OpenResult result;
  const auto mode = static_cast<mode_t>(permissions & 07777);
  const int created =
      ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, mode);
  if (created < 0) {
    result.error = refusal_of(errno, Operation::create, name);
    return result;
  }
  directories_.note_created(name);
  result.entry = posix::split_name(name).entry;
  // The umask took bits away; they are given back.
  if (const Refusal refusal = set_permissions(created, permissions); refusal != IoError::none) {
    ::close(created);
    ::unlink(name.c_str());
    result.error = refusal;
    return result;
  }
  result.handle = created;
  return result;
}

Refusal PosixPlatform::flush_handle(FileHandle file) {
  return flush_refusal(synced(file, ::fsync));
}

Refusal PosixPlatform::set_permissions(FileHandle file, std::uint32_t permissions) {
  const auto mode = static_cast<mode_t>(permissions & 07777);
  // A file system that keeps one mode for all its files (FAT, exFAT) refuses every change,
  // even to the mode a file already has.
  struct stat status {};
  if (::fstat(file, &status) == 0 && (status.st_mode & 07777) == mode) return IoError::none;
  if (::fchmod(file, mode) != 0) return refusal_of(errno, Operation::write);
  return IoError::none;
}

Refusal PosixPlatform::set_modified_time(FileHandle file, std::int64_t modified_time) {
  timespec times[2] = {{0, UTIME_OMIT}, timespec_of(modified_time)};
  if (::futimens(file, times) != 0) return refusal_of(errno, Operation::write);
  return IoError::none;
}

Refusal PosixPlatform::rename_exclusively(const std::string& from, const std::string& to) {
  if (const int refusal = renamed_exclusively(from, to); refusal != 0) {
    // As a create: no room is a full directory, and a missing entry is told from a missing
    // directory by `from`.
    return refusal_of(refusal, Operation::create, from);
  }
  directories_.resolved().forget(from);
  directories_.note_created(to);
  return IoError::none;
}

FileSystem::LinkTarget PosixPlatform::read_link(const std::string& name) {
  std::string target(PATH_MAX, '\0');
  for (;;) {
    const ssize_t length = ::readlinkat(AT_FDCWD, name.c_str(), target.data(), target.size());
    if (length < 0) return {refusal_of(errno, Operation::open, name), ""};
    if (static_cast<std::size_t>(length) < target.size()) {
      target.resize(static_cast<std::size_t>(length));
      return {IoError::none, target};
    }
    target.resize(target.size() * 2);  // the target may have been cut; try with more room
  }
}

Refusal PosixPlatform::make_link(const std::string& name, const std::string& target) {
  if (::symlinkat(target.c_str(), AT_FDCWD, name.c_str()) != 0) {
    return refusal_of(errno, Operation::create, name);
  }
  directories_.note_created(name);
  return IoError::none;
}

// --- Console -----------------------------------------------------------------------------

bool PosixPlatform::console_is_interactive() {
  return ::isatty(STDIN_FILENO) == 1 && ::isatty(STDOUT_FILENO) == 1;
}

void PosixPlatform::clear_screen() {
  // Only a terminal on standard output: the clearing bytes in a log or a pipe would be
  // noise, and a terminal reached any other way may belong to someone else's view.
  if (::isatty(STDOUT_FILENO) != 1) return;
  const int rows = display_rows(STDOUT_FILENO);
  std::string commands;
  for (int row = 1; row < rows; ++row) {
    commands += "\x1b[" + std::to_string(row) + ";1H\x1b[2K";
  }
  commands += "\x1b[H";
  write_all(STDOUT_FILENO, commands.data(), commands.size());
}

TransferResult PosixPlatform::write_standard_output(const std::string& bytes) {
  return write_all(STDOUT_FILENO, bytes.data(), bytes.size());
}

void PosixPlatform::write_standard_error(const std::string& bytes) {
  // One request, so that the line is not split among other writers; what it did is ignored.
  if (::write(STDERR_FILENO, bytes.data(), bytes.size()) < 0) return;
}

bool PosixPlatform::standard_error_is_terminal() {
  return ::isatty(STDERR_FILENO) == 1;
}

std::string PosixPlatform::error_text(const Refusal& refusal) {
  return posix::words_of(refusal);
}

void PosixPlatform::await_key() {
  posix::await_terminal_key();
}

// --- Clock, environment, processes ---------------------------------------------------------

ClockReading PosixPlatform::read_clock() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  ClockReading reading;
  if (::localtime_r(&now.tv_sec, &local) == nullptr) return reading;
  reading.year = local.tm_year + 1900;
  reading.month = local.tm_mon + 1;
  reading.day = local.tm_mday;
  reading.hour = local.tm_hour;
  reading.minute = local.tm_min;
  reading.second = local.tm_sec;
  reading.hundredths = static_cast<int>(now.tv_nsec / 10'000'000);
  return reading;
}

ClockReading PosixPlatform::local_time_of(std::int64_t nanoseconds) {
  // Whole seconds, rounded down also before 1970.
  std::int64_t seconds = nanoseconds / 1'000'000'000;
  if (nanoseconds % 1'000'000'000 < 0) --seconds;
  const auto since_1970 = static_cast<time_t>(seconds);
  tm local{};
  ClockReading reading;
  if (::localtime_r(&since_1970, &local) == nullptr) return reading;
  reading.year = local.tm_year + 1900;
  reading.month = local.tm_mon + 1;
  reading.day = local.tm_mday;
  reading.hour = local.tm_hour;
  reading.minute = local.tm_min;
  reading.second = local.tm_sec;
  return reading;
}

std::vector<std::string> PosixPlatform::environment() {
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    entries.emplace_back(*entry);
  }
  return entries;
}

Refusal PosixPlatform::check_program(const std::string& path) {
  // As run_program: a relative path is never looked up, so the system has no words for it.
  if (!path.starts_with('/')) return IoError::file_missing;
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return refusal_of(errno, Operation::start, path);
  // As the system refuses to start a directory or a file of another kind.
  if (S_ISDIR(status.st_mode)) return {IoError::access_refused, EISDIR};
  if (!S_ISREG(status.st_mode)) return {IoError::access_refused, EACCES};
  if (::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) != 0) {
    return refusal_of(errno, Operation::start, path);
  }
  return IoError::none;
}

OwnDirectory PosixPlatform::own_directory() {
  constexpr const char* own_link = "/proc/self/exe";
  std::string path(PATH_MAX, '\0');
  for (;;) {
    const ssize_t length = ::readlink(own_link, path.data(), path.size());
    if (length < 0) return {"", std::string(own_link) + ": " + std::strerror(errno)};
    if (static_cast<std::size_t>(length) < path.size()) {
      path.resize(static_cast<std::size_t>(length));
      break;
    }
    path.resize(path.size() * 2);  // the link may have been cut; try with more room
  }
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {"", std::string(own_link) + " names no directory"};
  return {slash == 0 ? "/" : path.substr(0, slash), ""};
}

StartResult PosixPlatform::run_program(const std::string& path,
                                       const std::vector<std::string>& arguments,
                                       const std::vector<std::string>& added) {
  // The path as given, no search and no shell: nothing of the arguments is interpreted. A
  // relative path would start a program of the game directory, which is never wanted.
  if (!path.starts_with('/')) {
    return StartResult{false, IoError::file_missing};
  }
  std::vector<std::string> words;
  words.reserve(arguments.size() + 1);
  words.push_back(path);
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<std::string> entries = environment();
  for (const std::string& entry : added) {
    const std::size_t equals = entry.find('=');
    if (equals == std::string::npos) continue;
    const std::string_view name = std::string_view(entry).substr(0, equals + 1);
    std::erase_if(entries, [&](const std::string& kept) { return kept.starts_with(name); });
    entries.push_back(entry);
  }
  std::vector<char*> envp;
  envp.reserve(entries.size() + 1);
  for (std::string& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);

  // The signals the tool ignores go back to the system's default in the child.
  posix_spawnattr_t attributes;
  if (const int refusal = ::posix_spawnattr_init(&attributes); refusal != 0) {
    return StartResult{false, {IoError::out_of_memory, refusal}};
  }
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const int signal_number : run_ignored_signals) sigaddset(&defaults, signal_number);
  ::posix_spawnattr_setsigdefault(&attributes, &defaults);
  ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

  pid_t child = 0;
  // posix_spawn reports a failed exec as its own result, so a program that could not be
  // started is never mistaken for one that ran and exited 127.
  const int refusal =
      ::posix_spawn(&child, path.c_str(), nullptr, &attributes, argv.data(), envp.data());
  ::posix_spawnattr_destroy(&attributes);
  if (refusal != 0) return StartResult{false, refusal_of(refusal, Operation::start, path)};

  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return StartResult{true, IoError::none};
}

// --- Settings ------------------------------------------------------------------------------

void PosixPlatform::set_signal_action(std::size_t index, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  SavedAction& saved = saved_actions_[index];
  if (!saved.saved && ::sigaction(run_ignored_signals[index], &action, &saved.action) == 0) {
    saved.saved = true;
  }
}

void PosixPlatform::install_run_settings() {
  for (std::size_t index = 0; index < std::size(run_ignored_signals); ++index) {
    set_signal_action(index, SIG_IGN);
  }
}

void PosixPlatform::install_read_only_settings() {
  // Whatever the caller left it at, ignored among them: `brenthusk --preview | head` ends
  // without a word once head has read enough.
  static_assert(run_ignored_signals[0] == SIGPIPE);
  set_signal_action(0, SIG_DFL);
}

void PosixPlatform::restore_settings() {
  for (std::size_t index = 0; index < std::size(run_ignored_signals); ++index) {
    SavedAction& saved = saved_actions_[index];
    if (!saved.saved) continue;
    ::sigaction(run_ignored_signals[index], &saved.action, nullptr);
    saved.saved = false;
  }
}

}  // namespace brenthusk::platform
