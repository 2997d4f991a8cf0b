// The one interface between the run and the operating system, in two parts: the files of the
// current directory (FileSystem), and the console, the clock, the environment, child processes
// and the run's settings (Host). Everything the tool needs of the system goes through here, so
// that a test can stand an in-memory or failing platform in its place; a wrapper that changes
// some requests forwards the rest (platform_wrapper.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace brenthusk::platform {

// What kind of refusal the system (or the platform itself) gave a request. Each platform
// classifies its system's codes by its own tables (posix_errors.cpp, windows_errors.cpp);
// the file channels alone turn a kind into a failure number.
enum class IoError : std::uint8_t {
  none,
  file_missing,             // no entry of that name
  directory_missing,        // a directory part of the name does not exist
  access_refused,           // permissions, a read-only file, a directory where a file was meant
  sharing_conflict,         // another holder's share mode or lock
  write_protected,          // the medium itself refuses writes
  directory_full,           // the directory (or the system) can take no further entry
  too_many_open,            // the tool, or the system, has as many files open as it may
  disk_full,                // no room for the bytes
  not_ready,                // the drive is not ready
  medium_unknown,           // a medium of a type the drive does not recognise
  device_unavailable,       // a drive or device that does not exist
  write_fault,              // the device failed while writing
  device_failure,           // any other failure of the device
  not_writable,             // a write through a handle that was opened for reading only
  out_of_memory,            // too little memory (starting a child process)
  symbolic_link,            // the entry is a symbolic link, where the run would write a file
  not_regular_file,         // a FIFO, socket or device where a file was meant
  listing_refused,          // the name is not there as spelled, nor in upper or lower case, and
                            // the directory may not be read to look for its other spellings
  directory_not_enterable,  // the current directory may not be entered (no search permission), so
                            // no entry in it can be reached, whatever the entry's own permissions
  locks_unavailable,        // the system or the file system cannot lock
  file_changed,             // the entry names another file, or the file changed, since it was seen
  other,
};

// A refusal as a request reports it: its kind, and the system's own code for it (an errno
// value or a Win32 error code), 0 where the system gave none because the platform refused by
// itself or a test injected the refusal. The code travels with the refusal, so the words shown
// for it are always its own (Platform::error_text), never those of an earlier one. It compares
// with a kind, so a caller asks `refusal == IoError::none` as of a kind; a kind converts to a
// refusal without a code.
struct Refusal {
  IoError kind = IoError::none;
  std::int64_t code = 0;

  constexpr Refusal() = default;
  constexpr Refusal(IoError refused, std::int64_t system_code = 0)
      : kind(refused), code(system_code) {}

  friend constexpr bool operator==(const Refusal& refusal, IoError kind) {
    return refusal.kind == kind;
  }
};

using FileHandle = int;

enum class FileAccess : std::uint8_t { read_only, write_only, read_write };

struct OpenResult {
  FileHandle handle = -1;
  Refusal error;
  // The entry that was opened, or that was there but refused, spelled as the directory
  // stores it; "" where the system matches names itself and the spelling does not matter.
  std::string entry;
};

struct TransferResult {
  std::size_t count = 0;  // bytes read or stored
  Refusal error;
};

struct LengthResult {
  std::uint64_t length = 0;
  Refusal error;
};

// A write at a given offset: the seek's refusal, if any, apart from the write's outcome.
struct PositionedTransfer {
  Refusal seek_error;
  TransferResult written;  // nothing was written when the seek was refused
};

// What an entry is, as its directory holds it: looked at without opening it, so that no FIFO
// or device is ever opened to find out.
enum class EntryKind : std::uint8_t { missing, regular, directory, symbolic_link, special };

struct EntryStatus {
  Refusal error;  // the look itself was refused; kind is then missing
  EntryKind kind = EntryKind::missing;
  // Spelled as the directory stores it; "" for a missing entry.
  std::string entry;
  std::uint64_t length = 0;
  std::uint32_t links = 1;  // names the file has, this one included
  bool writable = true;     // as far as its permissions or attributes tell
  // POSIX: st_mode & 07777. Windows: 0444 for a read-only file, else 0666.
  std::uint32_t permissions = 0;
  // The entry's own times (a link's, not its target's), in nanoseconds since 1970 UTC: its last
  // write, and its change as change_time in FileState means it.
  std::int64_t modified_time = 0;
  std::int64_t change_time = 0;
  std::uint64_t volume = 0;  // identity, as in FileState
  std::uint64_t index = 0;
};

// What identifies a file and what shows that it changed (see file_state.h): the same volume and
// index are the same file; a write or a cut (on POSIX a new name too) moves its change time.
struct FileState {
  Refusal error;             // why the file could not be looked at; the rest is then 0
  std::uint64_t volume = 0;  // the device (POSIX) or volume serial number (Windows)
  std::uint64_t index = 0;   // the inode, or the file index on the volume
  std::uint64_t size = 0;
  // In nanoseconds since 1970 UTC. POSIX: st_ctim. Windows: the time of the last write, since
  // the system keeps no change time of its own that a rename moves.
  std::int64_t change_time = 0;
  std::uint64_t links = 0;         // the entries that name the file; 0 once it is deleted
  std::uint32_t permissions = 0;   // as in EntryStatus
  std::int64_t modified_time = 0;  // the last write, in nanoseconds since 1970 UTC
};

struct RemoveResult {
  Refusal error;
  // Where the file now lies when it had to be put back and its name had been taken meanwhile;
  // "" otherwise.
  std::string kept_as;
};

// The directory of the running program's own executable, or "" and the system's words for why
// it is not known.
struct OwnDirectory {
  std::string path;
  std::string system_text;
};

struct ClockReading {
  int year = 1980;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;
};

struct StartResult {
  bool started = false;
  Refusal error;  // why it could not be started
};

// The files of the current directory.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens an existing entry, its name matched without regard to letter case. Each platform
  // gets there its own way:
  // - POSIX, whose file systems tell case apart: the name as spelled, then in upper case,
  //   then in lower case, then the byte-wise smallest case-insensitive match among the
  //   directory's entries (listed at most once per run). The entry a name resolved to is
  //   kept for the run and tried first by every later open of that name in any spelling;
  //   only when it has gone is the name looked up again.
  // - Windows: the system itself, which ignores case; a directory there holds no two names
  //   that differ in case alone.
  // - Memory: as POSIX, over the names as the test stored them, in its one directory (a
  //   name with a directory part is directory_missing).
  // Only the last part of a name is matched so; directory parts are used as spelled.
  // Only regular files are opened, and never by waiting: a FIFO, socket or device gives
  // not_regular_file, a directory access_refused. An open for writing does not follow a
  // symbolic link (symbolic_link); one for reading does.
  virtual OpenResult open_file(const std::string& name, FileAccess access) = 0;
  // Looks at the entry a name means, found as open_file finds it and remembered as an open
  // remembers it, without opening it and without following a symbolic link.
  virtual EntryStatus inspect_entry(const std::string& name) = 0;
  // Opens for reading an entry that inspect_entry has found to be a regular file, without
  // looking at it again. POSIX and memory: the looks before and after an open for reading
  // (a stat, so as never to open a FIFO, and an fstat) are left out; a link found in the
  // entry's place since is refused (symbolic_link), as an open for writing refuses one, and a
  // FIFO or directory is opened but refused by read_file_at. Windows opens it as open_file
  // does for reading.
  virtual OpenResult open_inspected(const std::string& name) {
    return open_file(name, FileAccess::read_only);
  }
  // Whether a new entry may be made in the current directory, as far as its permissions tell:
  // none, or access_refused. Where the system cannot tell beforehand, none.
  virtual Refusal may_create_entries() = 0;
  // Creates an empty ordinary file of exactly this name and closes it again, exclusively:
  // an existing entry of the name is refused (other) and left as it was. Where the system
  // tells case apart, an entry spelled otherwise is no obstacle. The name resolves to the
  // new file from then on.
  virtual Refusal create_file(const std::string& name) = 0;
  virtual Refusal seek_file(FileHandle file, std::uint64_t offset) = 0;
  virtual TransferResult read_file(FileHandle file, char* data, std::size_t size) = 0;
  // Reads at an offset: up to `size` bytes, fewer where the file ends first. One call where
  // the system has it (POSIX pread, Windows a read that names its offset); the handle's
  // position afterwards is not defined, as after write_file_at. A refused seek is the read's
  // refusal.
  virtual TransferResult read_file_at(FileHandle file, std::uint64_t offset, char* data,
                                      std::size_t size) {
    const Refusal sought = seek_file(file, offset);
    if (sought != IoError::none) return {0, sought};
    return read_file(file, data, size);
  }
  virtual TransferResult write_file(FileHandle file, const char* data, std::size_t size) = 0;
  // Seeks, then writes. A system that can write at an offset in one call does so (POSIX
  // and memory); the handle's position afterwards is then not defined, so the channels
  // never mix these writes with plain ones on one handle.
  virtual PositionedTransfer write_file_at(FileHandle file, std::uint64_t offset, const char* data,
                                           std::size_t size) {
    PositionedTransfer result;
    result.seek_error = seek_file(file, offset);
    if (result.seek_error == IoError::none) result.written = write_file(file, data, size);
    return result;
  }
  // Cuts the file to length zero; the position stays where it was.
  virtual Refusal truncate_file(FileHandle file) { return resize_file(file, 0); }
  // The open file's length in bytes.
  virtual LengthResult file_length(FileHandle file) = 0;
  // Sets the open file's length: cut to `length`, or lengthened with zero bytes; the position
  // stays where it was.
  virtual Refusal resize_file(FileHandle file, std::uint64_t length) = 0;
  virtual Refusal close_file(FileHandle file) = 0;
  // Removes an entry, its name found as open_file finds it; a symbolic link is removed
  // itself, never its target. file_missing or directory_missing when there is none,
  // access_refused for a directory or an entry the system keeps.
  virtual Refusal remove_file(const std::string& name) = 0;
  // Gives the entry `from` the name `to` in one step that a crash cannot split, replacing the
  // file `to` names if there is one. Both names are used exactly as spelled, not matched: the
  // caller names entries it has made or found. file_missing when there is no `from`; neither
  // may be open (Windows refuses to rename an open file).
  virtual Refusal rename_file(const std::string& from, const std::string& to) = 0;
  // The state of an open file.
  virtual FileState file_state(FileHandle file) = 0;
  // The state of the file that the entry names, the name exactly as spelled and followed
  // through a link: file_missing when there is no entry of that name.
  virtual FileState entry_state(const std::string& name) = 0;
  // Removes the entry, its name exactly as spelled, only when it still names the file of
  // `expected`, as it was read (see still_as_read() in file_state.h); a link is removed itself,
  // never its target. No other file can take the entry's place between the check and the
  // removal: on POSIX the entry is first renamed to a name of its own, on Windows the file is
  // held open against writers and renamers until it is gone. file_changed when it is another
  // file or it changed, and the entry is left as it was found; file_missing when there is none.
  virtual RemoveResult remove_file_if_unchanged(const std::string& name,
                                                const FileState& expected) = 0;
  // Takes the lock that keeps every other run out of the current directory, without waiting,
  // and holds it until the platform is destroyed; it stays whatever is done to the files in
  // the directory. sharing_conflict when another run holds it; locks_unavailable when the
  // system cannot lock there. POSIX: flock on the directory itself; Windows: a named
  // semaphore of the system, named after the directory's volume and file index; memory: a
  // flag.
  virtual Refusal lock_directory() = 0;
  // Brings the file of this entry (as open_file reported it, else as the file was opened) to
  // stable storage. The run flushes each file it wrote once, after its last write.
  virtual Refusal flush_file(const std::string& entry) = 0;
  // Brings the current directory's entries to stable storage.
  virtual Refusal flush_directory() = 0;
  // The names of the current directory's entries as stored, "." and ".." left out, in no
  // particular order; none when the directory cannot be read. The help line of a missing
  // file names an entry of nearly its name.
  virtual std::vector<std::string> directory_entries() = 0;

  // --- Exact entries: the undo's requests, which name entries as stored -----------------
  // The time a change made now would be stamped with, in the unit of change_time, never later
  // than the stamp of any change made after the call returns (POSIX: the coarse real-time
  // clock the kernel stamps inodes with; Windows: the system time; memory: its tick). A file
  // system that stamps in coarser steps (exFAT, FAT) may stamp a change within the same step
  // earlier.
  virtual std::int64_t file_time_now() = 0;
  // Looks at exactly this entry, as inspect_entry does, but tries no other spelling. Where the
  // directory matches names without regard to case, the system's own match is taken, and
  // `entry` then names it as stored. Never opens it.
  virtual EntryStatus inspect_exact(const std::string& name) = 0;
  // Opens exactly this entry (no other spelling), after looking at it without opening it: a
  // FIFO, socket or device (not_regular_file), a directory (access_refused) or a link
  // (symbolic_link, for reading too) is refused unopened. The file opened must be the one
  // looked at, else file_changed and it is closed again. Windows opens the entry itself, never
  // what a link leads to, and refuses it on the handle.
  virtual OpenResult open_exact(const std::string& name, FileAccess access) = 0;
  // Creates exactly this name, exclusively (an existing entry in any spelling the directory
  // matches: other), with exactly these permission bits whatever the umask, and keeps it open
  // for reading and writing. On Windows the read-only attribute waits for set_permissions,
  // after the writes.
  virtual OpenResult create_exact(const std::string& name, std::uint32_t permissions) = 0;
  // Brings the open file's bytes, length and metadata to stable storage.
  virtual Refusal flush_handle(FileHandle file) = 0;
  // Sets the open file's permission bits (Windows: only whether it is read-only).
  virtual Refusal set_permissions(FileHandle file, std::uint32_t permissions) = 0;
  // Sets the open file's time of last write (nanoseconds since 1970 UTC), its access time left.
  virtual Refusal set_modified_time(FileHandle file, std::int64_t modified_time) = 0;
  // Gives `from` the name `to` unless an entry of that name, in any spelling the directory
  // matches, exists: then `other` with the system's own code for it, and nothing changed.
  // Both names exactly as spelled.
  virtual Refusal rename_exclusively(const std::string& from, const std::string& to) = 0;
  // A symbolic link's target, read without following it. Where the system keeps no links the
  // tool could restore (Windows): other.
  struct LinkTarget {
    Refusal error;
    std::string target;
  };
  virtual LinkTarget read_link(const std::string& name) = 0;
  // Makes exactly `name` a symbolic link to `target`, exclusively. Windows: other.
  virtual Refusal make_link(const std::string& name, const std::string& target) = 0;
};

// The console, the clock, the environment, child processes and the settings the run changes.
class Host {
 public:
  virtual ~Host() = default;

  // --- Console --------------------------------------------------------------------------
  // True when both standard input and standard output are the console.
  virtual bool console_is_interactive() = 0;
  // Blanks every row of the display but the bottom one and homes the cursor, when standard
  // output is the display; otherwise it does nothing.
  virtual void clear_screen() = 0;
  // Writes straight to standard output, unbuffered: how many bytes went out, and the refusal
  // that stopped the rest.
  virtual TransferResult write_standard_output(const std::string& bytes) = 0;
  // Discards keys already typed, then waits for one key, without echo, and discards what
  // that key sent beyond its first byte. A signal that ends or stops the tool meanwhile
  // finds the console's mode put back first.
  virtual void await_key() = 0;
  // Writes the bytes to standard error in one request; whether they went out is not looked at.
  virtual void write_standard_error(const std::string& bytes) = 0;
  // True when standard error is a terminal, where a person reads what the tool says there.
  virtual bool standard_error_is_terminal() = 0;

  // --- Clock, environment, processes ------------------------------------------------------
  virtual ClockReading read_clock() = 0;
  // A time the file system's clock gave (file_time_now, ns since 1970 UTC) as the local date
  // and time (the in-memory platform: UTC).
  virtual ClockReading local_time_of(std::int64_t nanoseconds) = 0;
  // The process environment, "NAME=value" entries in their order.
  virtual std::vector<std::string> environment() = 0;
  // Whether run_program could start the program, as far as its entry tells: none;
  // file_missing when it is not there or the path is not absolute; access_refused when it is
  // no ordinary file that may be run.
  virtual Refusal check_program(const std::string& path) = 0;
  // The directory that holds the running tool's own executable.
  virtual OwnDirectory own_directory() = 0;
  // Starts the program with these arguments and the environment unchanged but for the
  // "NAME=value" entries of `added`, each in the place of any entry of its name, and waits for
  // it to end. Its exit status and output are not looked at. A path that is not absolute is
  // refused (file_missing): no program is ever found in the current directory.
  virtual StartResult run_program(const std::string& path,
                                  const std::vector<std::string>& arguments,
                                  const std::vector<std::string>& added) = 0;

  // --- Settings changed while the tool runs -------------------------------------------------
  // For a run that changes files: nothing may stop it half-way, so a closed pipe or a file
  // grown past its limit becomes a refusal of the write instead (POSIX: SIGPIPE and SIGXFSZ
  // ignored), and a drive that is not ready never asks the user (Windows).
  virtual void install_run_settings() = 0;
  // For a command that only reads and shows: a reader that went away ends it quietly, as it
  // ends other tools (POSIX: SIGPIPE at its default action); a drive that is not ready never
  // asks the user (Windows).
  virtual void install_read_only_settings() = 0;
  // The system's own again, after either.
  virtual void restore_settings() = 0;
};

// Both parts, as the run uses them, and the words for any refusal either gave.
class Platform : public FileSystem, public Host {
 public:
  // The system's own words for a refusal this platform reported, for the help line behind a
  // failure report, found from the refusal alone; "" when it has none.
  virtual std::string error_text(const Refusal& refusal) = 0;
};

}  // namespace brenthusk::platform
