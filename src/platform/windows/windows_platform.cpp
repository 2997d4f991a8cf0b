#include "platform/windows/windows_platform.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>

#include "platform/file_state.h"
#include "platform/name_match.h"
#include "platform/windows/windows_errors.h"

namespace brenthusk::platform {

namespace {

using windows::Operation;
using windows::refusal_of;

// The sharing a program gets when it asks for none in particular, as the C runtime's own
// open gives it: others may read and write the file meanwhile, but not delete or rename it.
// The tool takes no lock on a file (its one lock is the directory's, lock_directory); another
// holder's stricter sharing or lock shows as a refusal.
constexpr DWORD default_sharing = FILE_SHARE_READ | FILE_SHARE_WRITE;

// A file the run only reads may be deleted or saved over meanwhile, as an editor saves it.
constexpr DWORD reading_sharing = default_sharing | FILE_SHARE_DELETE;

// Looking at an entry stops no one.
constexpr DWORD looking_sharing = reading_sharing;

// ReadFile and WriteFile take a 32-bit count; larger transfers go in pieces.
constexpr std::size_t largest_transfer = 1U << 30;

// The request just refused, by the code the system keeps for the thread, read at once.
Refusal system_refusal(Operation operation) {
  return refusal_of(static_cast<std::uint32_t>(::GetLastError()), operation);
}

// By FileAccess: read_only, write_only, read_write.
constexpr DWORD desired_accesses[] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE};

DWORD desired_access_of(FileAccess access) {
  return desired_accesses[static_cast<std::size_t>(access)];
}

// Moves `size` bytes in pieces that a 32-bit count can hold, until all are moved, the system
// refuses (the count so far still reported) or a piece moves nothing, which `when_none` then
// names. `move` moves one piece from the given count on, as ReadFile or WriteFile does.
template <typename Move>
TransferResult in_pieces(std::size_t size, Operation operation, Refusal when_none, Move move) {
  TransferResult result;
  while (result.count < size) {
    const DWORD asked = static_cast<DWORD>(std::min(size - result.count, largest_transfer));
    DWORD moved = 0;
    if (move(result.count, asked, &moved) == 0) {
      result.error = system_refusal(operation);
      return result;
    }
    if (moved == 0) {
      result.error = when_none;
      return result;
    }
    result.count += moved;
  }
  return result;
}

// Stores all bytes unless the system refuses. A file that takes nothing has no room left.
TransferResult write_all(HANDLE handle, const char* data, std::size_t size) {
  return in_pieces(size, Operation::write, IoError::disk_full,
                   [&](std::size_t done, DWORD asked, DWORD* stored) {
                     return ::WriteFile(handle, data + done, asked, stored, nullptr);
                   });
}

// Only a file on a disk is the run's to read or write, and one it writes must not be a link
// or other reparse point, which could lead anywhere.
Refusal kind_refusal_of(HANDLE handle, bool writing) {
  if (::GetFileType(handle) != FILE_TYPE_DISK) return IoError::not_regular_file;
  BY_HANDLE_FILE_INFORMATION information{};
  if (::GetFileInformationByHandle(handle, &information) == 0) {
    return system_refusal(Operation::open);
  }
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return IoError::access_refused;
  }
  if (writing && (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return IoError::symbolic_link;
  }
  return IoError::none;
}

// Opens an existing file of the disk, not following a link when it is opened for writing.
HANDLE open_disk_file(const std::string& name, FileAccess access, Refusal& refusal) {
  const bool writing = access != FileAccess::read_only;
  const DWORD flags = FILE_ATTRIBUTE_NORMAL | (writing ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  const HANDLE handle = ::CreateFileA(name.c_str(), desired_access_of(access),
                                      writing ? default_sharing : reading_sharing, nullptr,
                                      OPEN_EXISTING, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    refusal = system_refusal(Operation::open);
    return nullptr;
  }
  refusal = kind_refusal_of(handle, writing);
  if (refusal == IoError::none) return handle;
  ::CloseHandle(handle);
  return nullptr;
}

std::uint64_t joined(DWORD high, DWORD low) {
  return (static_cast<std::uint64_t>(high) << 32) | low;
}

// The system counts file times in 100-nanosecond steps since 1601; every platform speaks
// nanoseconds since 1970.
constexpr std::int64_t steps_before_1970 = 116'444'736'000'000'000;
constexpr std::int64_t nanoseconds_per_step = 100;

std::int64_t nanoseconds_of(const FILETIME& time) {
  const auto steps = static_cast<std::int64_t>(joined(time.dwHighDateTime, time.dwLowDateTime));
  return (steps - steps_before_1970) * nanoseconds_per_step;
}

FILETIME file_time_of(std::int64_t nanoseconds) {
  // Rounded down to a whole step, also before 1970.
  std::int64_t steps = nanoseconds / nanoseconds_per_step;
  if (nanoseconds % nanoseconds_per_step < 0) --steps;
  const auto since_1601 = static_cast<std::uint64_t>(steps + steps_before_1970);
  FILETIME time{};
  time.dwLowDateTime = static_cast<DWORD>(since_1601 & 0xFFFFFFFFu);
  time.dwHighDateTime = static_cast<DWORD>(since_1601 >> 32);
  return time;
}

// The system keeps whether a file may be written, not permission bits.
std::uint32_t permissions_of(DWORD attributes) {
  return (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
}

// The state of an open handle: the last-write time stands for the change time, which this
// system does not keep; a rename leaves it as it was, a write or a cut moves it.
FileState state_of_handle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (::GetFileInformationByHandle(handle, &information) == 0) {
    return FileState{system_refusal(Operation::read)};
  }
  FileState state;
  state.volume = information.dwVolumeSerialNumber;
  state.index = joined(information.nFileIndexHigh, information.nFileIndexLow);
  state.size = joined(information.nFileSizeHigh, information.nFileSizeLow);
  state.change_time = nanoseconds_of(information.ftLastWriteTime);
  state.links = information.nNumberOfLinks;
  state.permissions = permissions_of(information.dwFileAttributes);
  state.modified_time = state.change_time;
  FILE_STANDARD_INFO standard{};
  if (::GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard) != 0 &&
      standard.DeletePending != FALSE) {
    state.links = 0;  // deleted, and gone once the last handle closes
  }
  return state;
}

// The state of what the name leads to, through a link; a directory too.
FileState state_of_entry(const std::string& name) {
  const HANDLE handle = ::CreateFileA(name.c_str(), FILE_READ_ATTRIBUTES, looking_sharing, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return FileState{system_refusal(Operation::open)};
  const FileState state = state_of_handle(handle);
  ::CloseHandle(handle);
  return state;
}

// The spelling the directory keeps, for what the preview shows; the run's names hold no
// wildcard, so this finds the one entry. "" when there is none.
std::string stored_spelling(const std::string& name) {
  WIN32_FIND_DATAA found{};
  const HANDLE search = ::FindFirstFileA(name.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return "";
  ::FindClose(search);
  return found.cFileName;
}

// Sets an environment variable for as long as the object lives, then puts back what it was.
class EnvironmentEntrySet {
 public:
  explicit EnvironmentEntrySet(const std::string& entry) {
    const std::size_t equals = entry.find('=', 1);
    if (equals == std::string::npos) return;
    name_ = entry.substr(0, equals);
    const DWORD length = ::GetEnvironmentVariableA(name_.c_str(), nullptr, 0);
    if (length > 0) {
      std::string value(length, '\0');
      const DWORD got = ::GetEnvironmentVariableA(name_.c_str(), value.data(), length);
      value.resize(got);
      previous_ = std::move(value);
    }
    ::SetEnvironmentVariableA(name_.c_str(), entry.c_str() + equals + 1);
  }
  ~EnvironmentEntrySet() {
    if (name_.empty()) return;
    ::SetEnvironmentVariableA(name_.c_str(), previous_ ? previous_->c_str() : nullptr);
  }
  EnvironmentEntrySet(const EnvironmentEntrySet&) = delete;
  EnvironmentEntrySet& operator=(const EnvironmentEntrySet&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

bool is_ordinary_file(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The file to start for `path`. A name without an extension means the program of that name,
// as it does to the system's own command line; the run names its stand-in interpreter so.
std::string program_file_of(const std::string& path) {
  if (is_ordinary_file(path)) return path;
  const std::size_t separator = path.find_last_of("\\/:");
  const std::size_t last_part = separator == std::string::npos ? 0 : separator + 1;
  const bool has_extension = path.find('.', last_part) != std::string::npos;
  if (!has_extension && is_ordinary_file(path + ".exe")) return path + ".exe";
  return path;
}

bool is_modifier_key(WORD virtual_key) {
  switch (virtual_key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
    case VK_LWIN:
    case VK_RWIN:
      return true;
    default:
      return false;
  }
}

// The system matches variable names without regard to case and spells its own in mixed
// case ("ComSpec"); the run looks for them in upper case, as its names were always written.
// A name may begin with '=' ("=C:=C:\\GAMES"), so its end is the first '=' after that.
std::string with_upper_case_name(std::string entry) {
  const std::size_t name_end = entry.find('=', 1);
  const std::size_t length = name_end == std::string::npos ? entry.size() : name_end;
  return upper_case(std::string_view(entry).substr(0, length)) + entry.substr(length);
}

}  // namespace

bool is_absolute_path(const std::string& path) {
  const auto separator = [](char c) { return c == '\\' || c == '/'; };
  // "\\server\share\..." and "\COMMAND.COM" in the current drive's root; "C:\..." and "C:/...".
  if (!path.empty() && separator(path[0])) return true;
  return path.size() >= 3 && path[1] == ':' && separator(path[2]);
}

std::string command_line_of(const std::string& path, const std::vector<std::string>& arguments) {
  std::string line = "\"" + path + "\"";
  for (const std::string& argument : arguments) line += " " + argument;
  return line;
}

WindowsPlatform::~WindowsPlatform() {
  for (void* handle : handles_) {
    if (handle != nullptr) ::CloseHandle(handle);
  }
  if (directory_lock_ != nullptr) {
    ::ReleaseSemaphore(directory_lock_, 1, nullptr);
    ::CloseHandle(directory_lock_);
  }
}

void* WindowsPlatform::handle_of(FileHandle file) const {
  if (file < 0 || static_cast<std::size_t>(file) >= handles_.size()) return nullptr;
  return handles_[static_cast<std::size_t>(file)];
}

// --- Files -------------------------------------------------------------------------------

FileHandle WindowsPlatform::adopt(void* handle) {
  const auto free_slot = std::find(handles_.begin(), handles_.end(), nullptr);
  if (free_slot != handles_.end()) {
    *free_slot = handle;
    return static_cast<FileHandle>(free_slot - handles_.begin());
  }
  handles_.push_back(handle);
  return static_cast<FileHandle>(handles_.size() - 1);
}

OpenResult WindowsPlatform::open_file(const std::string& name, FileAccess access) {
  // The system matches the name without regard to case itself.
  Refusal refusal;
  const HANDLE handle = open_disk_file(name, access, refusal);
  if (handle == nullptr) return OpenResult{-1, refusal, {}};
  return OpenResult{adopt(handle), IoError::none, {}};
}

EntryStatus WindowsPlatform::inspect_entry(const std::string& name) {
  // Opened for its attributes alone, which touches no content and waits for no device: a
  // link is looked at itself, not followed.
  EntryStatus result;
  const HANDLE handle =
      ::CreateFileA(name.c_str(), FILE_READ_ATTRIBUTES, looking_sharing, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const Refusal refusal = system_refusal(Operation::open);
    if (refusal != IoError::file_missing) result.error = refusal;
    return result;
  }
  BY_HANDLE_FILE_INFORMATION information{};
  if (::GetFileType(handle) != FILE_TYPE_DISK) {
    result.kind = EntryKind::special;
  } else if (::GetFileInformationByHandle(handle, &information) == 0) {
    result.error = system_refusal(Operation::open);
  } else {
    const DWORD attributes = information.dwFileAttributes;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      result.kind = EntryKind::symbolic_link;
    } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      result.kind = EntryKind::directory;
    } else {
      result.kind = EntryKind::regular;
    }
    result.length = joined(information.nFileSizeHigh, information.nFileSizeLow);
    result.links = information.nNumberOfLinks;
    result.writable = (attributes & FILE_ATTRIBUTE_READONLY) == 0;
    result.permissions = permissions_of(attributes);
    result.modified_time = nanoseconds_of(information.ftLastWriteTime);
    result.change_time = result.modified_time;
    result.volume = information.dwVolumeSerialNumber;
    result.index = joined(information.nFileIndexHigh, information.nFileIndexLow);
  }
  ::CloseHandle(handle);
  result.entry = stored_spelling(name);
  return result;
}

Refusal WindowsPlatform::may_create_entries() {
  // A directory's access list decides, which only the create itself reads for certain.
  return IoError::none;
}

Refusal WindowsPlatform::create_file(const std::string& name) {
  // The channels create only after the open found nothing, so an entry that appeared in
  // between belongs to someone else and is not taken over.
  const HANDLE handle = ::CreateFileA(name.c_str(), GENERIC_WRITE, default_sharing, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  // An entry of the name is refused as any other failure of the create.
  if (handle == INVALID_HANDLE_VALUE) return system_refusal(Operation::create);
  ::CloseHandle(handle);
  return IoError::none;
}

Refusal WindowsPlatform::seek_file(FileHandle file, std::uint64_t offset) {
  const HANDLE handle = handle_of(file);
  if (handle == nullptr) return IoError::other;
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<LONGLONG>::max())) {
    return IoError::other;
  }
  LARGE_INTEGER position{};
  position.QuadPart = static_cast<LONGLONG>(offset);
  if (::SetFilePointerEx(handle, position, nullptr, FILE_BEGIN) == 0) {
    return system_refusal(Operation::seek);
  }
  return IoError::none;
}

TransferResult WindowsPlatform::read_file(FileHandle file, char* data, std::size_t size) {
  const HANDLE handle = handle_of(file);
  if (handle == nullptr) return TransferResult{0, IoError::other};
  // A piece that reads nothing is the end of the file.
  return in_pieces(size, Operation::read, IoError::none,
                   [&](std::size_t done, DWORD asked, DWORD* got) {
                     return ::ReadFile(handle, data + done, asked, got, nullptr);
                   });
}

TransferResult WindowsPlatform::read_file_at(FileHandle file, std::uint64_t offset, char* data,
                                             std::size_t size) {
  const HANDLE handle = handle_of(file);
  if (handle == nullptr) return TransferResult{0, IoError::other};
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<LONGLONG>::max())) {
    return TransferResult{0, IoError::other};  // as seek_file refuses it
  }
  // Each piece names its offset, so no seek goes before it. A piece that starts at the end of
  // the file is refused with ERROR_HANDLE_EOF: the end, as a read that reads nothing.
  TransferResult result;
  while (result.count < size) {
    const std::uint64_t at = offset + result.count;
    OVERLAPPED place{};
    place.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
    place.OffsetHigh = static_cast<DWORD>(at >> 32);
    const DWORD asked = static_cast<DWORD>(std::min(size - result.count, largest_transfer));
    DWORD got = 0;
    if (::ReadFile(handle, data + result.count, asked, &got, &place) == 0) {
      if (::GetLastError() == ERROR_HANDLE_EOF) break;
      result.error = system_refusal(Operation::read);
      return result;
    }
    if (got == 0) break;
    result.count += got;
  }
  return result;
}

TransferResult WindowsPlatform::write_file(FileHandle file, const char* data, std::size_t size) {
  const HANDLE handle = handle_of(file);
  if (handle == nullptr) return TransferResult{0, IoError::other};
  return write_all(handle, data, size);
}

LengthResult WindowsPlatform::file_length(FileHandle file) {
  const HANDLE handle = handle_of(file);
  if (handle == nullptr) return LengthResult{0, IoError::other};
  LARGE_INTEGER size{};
  if (::GetFileSizeEx(handle, &size) == 0) return LengthResult{0, system_refusal(Operation::read)};
  return LengthResult{static_cast<std::uint64_t>(size.QuadPart), IoError::none};
}

Refusal WindowsPlatform::resize_file(FileHandle file, std::uint64_t length) {
  const HANDLE handle = handle_of(file);
  if (handle == nullptr) return IoError::other;
  if (length > static_cast<std::uint64_t>(std::numeric_limits<LONGLONG>::max())) {
    return IoError::disk_full;  // the file could not grow that far
  }
  // The end of a file is set at its pointer; the pointer itself is put back afterwards, so
  // that a new length leaves the position alone as it does elsewhere.
  LARGE_INTEGER here{};
  LARGE_INTEGER kept{};
  LARGE_INTEGER end{};
  end.QuadPart = static_cast<LONGLONG>(length);
  if (::SetFilePointerEx(handle, here, &kept, FILE_CURRENT) == 0 ||
      ::SetFilePointerEx(handle, end, nullptr, FILE_BEGIN) == 0) {
    return system_refusal(Operation::seek);
  }
  const bool set = ::SetEndOfFile(handle) != 0;
  const Refusal error = set ? Refusal{} : system_refusal(Operation::write);
  ::SetFilePointerEx(handle, kept, nullptr, FILE_BEGIN);
  return error;
}

Refusal WindowsPlatform::close_file(FileHandle file) {
  const HANDLE handle = handle_of(file);
  if (handle == nullptr) return IoError::other;
  // The handle is gone whatever CloseHandle reports.
  handles_[static_cast<std::size_t>(file)] = nullptr;
  if (::CloseHandle(handle) == 0) return system_refusal(Operation::close);
  return IoError::none;
}

Refusal WindowsPlatform::remove_file(const std::string& name) {
  // The system matches the name without regard to case, and refuses a directory itself.
  if (::DeleteFileA(name.c_str()) != 0) return IoError::none;
  const DWORD error = ::GetLastError();
  // A name the system cannot hold names no entry it holds.
  if (error == ERROR_INVALID_NAME || error == ERROR_FILENAME_EXCED_RANGE) {
    return IoError::file_missing;
  }
  return refusal_of(static_cast<std::uint32_t>(error), Operation::open);
}

Refusal WindowsPlatform::rename_file(const std::string& from, const std::string& to) {
  // Written through, so that the new name is on the disk when the call returns.
  if (::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) !=
      0) {
    return IoError::none;
  }
  return system_refusal(Operation::create);
}

FileState WindowsPlatform::file_state(FileHandle file) {
  const HANDLE handle = handle_of(file);
  if (handle == nullptr) return FileState{IoError::other};
  return state_of_handle(handle);
}

FileState WindowsPlatform::entry_state(const std::string& name) {
  return state_of_entry(name);
}

RemoveResult WindowsPlatform::remove_file_if_unchanged(const std::string& name,
                                                       const FileState& expected) {
  // Opened to be deleted, the entry itself and not a link's target, with no one let in to
  // write, rename or delete it meanwhile: the file looked at is the file deleted.
  const HANDLE handle =
      ::CreateFileA(name.c_str(), DELETE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {system_refusal(Operation::open), ""};
  BY_HANDLE_FILE_INFORMATION information{};
  const bool link = ::GetFileInformationByHandle(handle, &information) != 0 &&
                    (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  // A link is the list read through it: what it leads to is what is compared.
  const FileState now = link ? state_of_entry(name) : state_of_handle(handle);
  Refusal outcome = now.error;
  if (outcome == IoError::none && still_as_read(expected, now) != AsRead::as_read) {
    outcome = IoError::file_changed;
  }
  if (outcome == IoError::none) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    if (::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                     sizeof disposition) == 0) {
      outcome = system_refusal(Operation::open);
    }
  }
  ::CloseHandle(handle);
  return {outcome, ""};
}

Refusal WindowsPlatform::lock_directory() {
  if (directory_lock_ != nullptr) return IoError::none;
  // A named semaphore of the system with room for one, for each directory by its volume and
  // file index: it stays whatever is done to the files, it asks nothing of the file system,
  // and it goes with the last handle, so a run that ends however it ends gives it back. Unlike
  // a mutex it is no one's twice, not even a second taker in the same thread. It holds off the
  // runs of this machine alone.
  const FileState directory = state_of_entry(".");
  if (directory.error != IoError::none) return directory.error;
  char name[64];
  std::snprintf(name, sizeof name, "Global\\brenthusk-%08llx-%016llx",
                static_cast<unsigned long long>(directory.volume),
                static_cast<unsigned long long>(directory.index));
  const HANDLE semaphore = ::CreateSemaphoreA(nullptr, 1, 1, name);
  if (semaphore == nullptr) {
    // One made by a run of another user, which this user may not take.
    if (::GetLastError() == ERROR_ACCESS_DENIED) return IoError::sharing_conflict;
    return system_refusal(Operation::open);
  }
  const DWORD waited = ::WaitForSingleObject(semaphore, 0);
  if (waited == WAIT_OBJECT_0) {
    directory_lock_ = semaphore;
    return IoError::none;
  }
  ::CloseHandle(semaphore);
  return waited == WAIT_TIMEOUT ? IoError::sharing_conflict : IoError::locks_unavailable;
}

Refusal WindowsPlatform::flush_file(const std::string& entry) {
  Refusal refusal;
  const HANDLE handle = open_disk_file(entry, FileAccess::write_only, refusal);
  if (handle == nullptr) return refusal;
  const bool flushed = ::FlushFileBuffers(handle) != 0;
  const Refusal error = flushed ? Refusal{} : system_refusal(Operation::write);
  ::CloseHandle(handle);
  return error;
}

Refusal WindowsPlatform::flush_directory() {
  // A file's flush carries its directory entry with it on this system's file systems.
  return IoError::none;
}

std::vector<std::string> WindowsPlatform::directory_entries() {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found{};
  const HANDLE search = ::FindFirstFileA("*", &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = found.cFileName;
    if (name != "." && name != "..") names.push_back(name);
  } while (::FindNextFileA(search, &found) != 0);
  ::FindClose(search);
  return names;
}

// --- Exact entries -----------------------------------------------------------------------

std::int64_t WindowsPlatform::file_time_now() {
  // The clock the file systems stamp with; the precise one could run ahead of the stamps.
  FILETIME now{};
  ::GetSystemTimeAsFileTime(&now);
  return nanoseconds_of(now);
}

EntryStatus WindowsPlatform::inspect_exact(const std::string& name) {
  // The system's own match is the only one there is, and the look already tells the spelling
  // stored.
  return inspect_entry(name);
}

OpenResult WindowsPlatform::open_exact(const std::string& name, FileAccess access) {
  // The entry itself, never what a link leads to: opening it so reads nothing of any file,
  // and the kind is looked at on the handle before anything is read or written.
  const bool writing = access != FileAccess::read_only;
  const HANDLE handle = ::CreateFileA(
      name.c_str(), desired_access_of(access), writing ? default_sharing : reading_sharing, nullptr,
      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const Refusal refusal = system_refusal(Operation::open);
    return OpenResult{-1, refusal, refusal == IoError::file_missing ? "" : stored_spelling(name)};
  }
  Refusal refusal = kind_refusal_of(handle, true);
  if (refusal == IoError::none)
    return OpenResult{adopt(handle), IoError::none, stored_spelling(name)};
  ::CloseHandle(handle);
  return OpenResult{-1, refusal, stored_spelling(name)};
}

OpenResult WindowsPlatform::create_exact(const std::string& name, std::uint32_t) {
  // Writable until set_permissions: a read-only file could not be written through others'
  // handles, and the caller writes it first.
  const HANDLE handle = ::CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, default_sharing,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return OpenResult{-1, system_refusal(Operation::create), {}};
  return OpenResult{adopt(handle), IoError::none, stored_spelling(name)};
}

Refusal WindowsPlatform::flush_handle(FileHandle file) {
  const HANDLE handle = handle_of(file);
  if (handle == nullptr) return IoError::other;
  if (::FlushFileBuffers(handle) == 0) return system_refusal(Operation::write);
  return IoError::none;
}

Refusal WindowsPlatform::set_permissions(FileHandle file, std::uint32_t permissions) {
  const HANDLE handle = handle_of(file);
  if (handle == nullptr) return IoError::other;
  FILE_BASIC_INFO basic{};
  if (::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) == 0) {
    return system_refusal(Operation::read);
  }
  const bool read_only = (permissions & 0200) == 0;
  DWORD attributes = basic.FileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
  if (read_only) attributes |= FILE_ATTRIBUTE_READONLY;
  if (attributes == basic.FileAttributes) return IoError::none;
  // Times of 0 are left as they are.
  FILE_BASIC_INFO changed{};
  changed.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
  if (::SetFileInformationByHandle(handle, FileBasicInfo, &changed, sizeof changed) == 0) {
    return system_refusal(Operation::create);
  }
  return IoError::none;
}

Refusal WindowsPlatform::set_modified_time(FileHandle file, std::int64_t modified_time) {
  const HANDLE handle = handle_of(file);
  if (handle == nullptr) return IoError::other;
  const FILETIME time = file_time_of(modified_time);
  if (::SetFileTime(handle, nullptr, nullptr, &time) == 0) return system_refusal(Operation::create);
  return IoError::none;
}

Refusal WindowsPlatform::rename_exclusively(const std::string& from, const std::string& to) {
  // Without leave to replace, the system refuses a name it matches to an entry.
  if (::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) != 0) return IoError::none;
  return system_refusal(Operation::create);
}

FileSystem::LinkTarget WindowsPlatform::read_link(const std::string&) {
  // The links of this system need rights a person seldom has; the tool restores none.
  return {IoError::other, ""};
}

Refusal WindowsPlatform::make_link(const std::string&, const std::string&) {
  return IoError::other;
}

// --- Console -----------------------------------------------------------------------------

bool WindowsPlatform::console_is_interactive() {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode) != 0 &&
         ::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

void WindowsPlatform::clear_screen() {
  // Only a console on standard output: a redirected run leaves the display alone.
  const HANDLE display = ::GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (display == nullptr || display == INVALID_HANDLE_VALUE ||
      ::GetConsoleMode(display, &mode) == 0) {
    return;
  }
  CONSOLE_SCREEN_BUFFER_INFO screen{};
  if (::GetConsoleScreenBufferInfo(display, &screen) != 0) {
    const SHORT rows = static_cast<SHORT>(screen.srWindow.Bottom - screen.srWindow.Top + 1);
    const DWORD width = static_cast<DWORD>(std::max<SHORT>(screen.dwSize.X, 0));
    // Every visible row but the bottom one, whole, in the colours now in use.
    for (SHORT row = 1; row < rows; ++row) {
      const COORD start{0, static_cast<SHORT>(screen.srWindow.Top + row - 1)};
      DWORD done = 0;
      ::FillConsoleOutputCharacterA(display, ' ', width, start, &done);
      ::FillConsoleOutputAttribute(display, screen.wAttributes, width, start, &done);
    }
    ::SetConsoleCursorPosition(display, COORD{screen.srWindow.Left, screen.srWindow.Top});
  }
}

TransferResult WindowsPlatform::write_standard_output(const std::string& bytes) {
  const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (output == nullptr || output == INVALID_HANDLE_VALUE) {
    if (bytes.empty()) return {};
    return {0, {IoError::device_failure, ERROR_INVALID_HANDLE}};
  }
  return write_all(output, bytes.data(), bytes.size());
}

void WindowsPlatform::write_standard_error(const std::string& bytes) {
  // One request, so that the line is not split among other writers; what it did is ignored.
  const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
  if (error == nullptr || error == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  ::WriteFile(error, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

bool WindowsPlatform::standard_error_is_terminal() {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

std::string WindowsPlatform::error_text(const Refusal& refusal) {
  return windows::words_of(refusal);
}

void WindowsPlatform::await_key() {
  ::Sleep(100);
  const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  ::FlushConsoleInputBuffer(input);
  // Console input records are never echoed; a key is one going down that is not a shift.
  for (;;) {
    INPUT_RECORD record{};
    DWORD count = 0;
    if (::ReadConsoleInputA(input, &record, 1, &count) == 0) return;
    if (count == 1 && record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown != 0 &&
        !is_modifier_key(record.Event.KeyEvent.wVirtualKeyCode)) {
      // The key's release and anything typed with it stay out of the shell's input.
      ::FlushConsoleInputBuffer(input);
      return;
    }
  }
}

// --- Clock, environment, processes ---------------------------------------------------------

ClockReading WindowsPlatform::read_clock() {
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  return ClockReading{
      now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds / 10};
}

ClockReading WindowsPlatform::local_time_of(std::int64_t nanoseconds) {
  const FILETIME time = file_time_of(nanoseconds);
  SYSTEMTIME universal{};
  SYSTEMTIME local{};
  if (::FileTimeToSystemTime(&time, &universal) == 0 ||
      ::SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local) == 0) {
    return ClockReading{};
  }
  return ClockReading{local.wYear,   local.wMonth,  local.wDay, local.wHour,
                      local.wMinute, local.wSecond, 0};
}

std::vector<std::string> WindowsPlatform::environment() {
  std::vector<std::string> entries;
  char* block = ::GetEnvironmentStringsA();
  if (block == nullptr) return entries;
  // "NAME=value" entries, each ended by a NUL, the block by an empty one.
  for (const char* entry = block; *entry != '\0';) {
    std::string text(entry);
    entry += text.size() + 1;
    entries.push_back(with_upper_case_name(std::move(text)));
  }
  ::FreeEnvironmentStringsA(block);
  return entries;
}

Refusal WindowsPlatform::check_program(const std::string& path) {
  // As run_program: a relative path is never looked up, so the system has no words for it.
  if (!is_absolute_path(path)) return IoError::file_missing;
  const DWORD attributes = ::GetFileAttributesA(program_file_of(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return system_refusal(Operation::start);
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return IoError::access_refused;
  return IoError::none;
}

OwnDirectory WindowsPlatform::own_directory() {
  std::string path(MAX_PATH, '\0');
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {"", windows::words_of(system_refusal(Operation::open))};
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);  // the name was cut; try with more room
  }
  const std::size_t separator = path.find_last_of("\\/");
  if (separator == std::string::npos) return {"", "the program's own path names no directory"};
  // A program in a drive's root keeps its backslash: "C:\".
  const bool root = separator == 0 || (separator == 2 && path[1] == ':');
  return {path.substr(0, root ? separator + 1 : separator), ""};
}

StartResult WindowsPlatform::run_program(const std::string& path,
                                         const std::vector<std::string>& arguments,
                                         const std::vector<std::string>& added) {
  // The file as found, with no search of other directories. A path that is not absolute
  // would start a program of the game directory, which is never wanted.
  if (!is_absolute_path(path)) {
    return StartResult{false, IoError::file_missing};
  }
  const std::string program = program_file_of(path);
  std::string command_line = command_line_of(path, arguments);
  // The child inherits the tool's environment, with these entries in it while it starts.
  std::vector<std::unique_ptr<EnvironmentEntrySet>> entries;
  for (const std::string& entry : added) {
    entries.push_back(std::make_unique<EnvironmentEntrySet>(entry));
  }
  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION child{};
  // The child inherits the standard handles, so that its output goes where the tool's does;
  // the tool's own files are never inheritable.
  if (::CreateProcessA(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                       nullptr, &startup, &child) == 0) {
    return StartResult{false, system_refusal(Operation::start)};
  }
  ::CloseHandle(child.hThread);
  ::WaitForSingleObject(child.hProcess, INFINITE);
  ::CloseHandle(child.hProcess);
  return StartResult{true, IoError::none};
}

// --- Settings ------------------------------------------------------------------------------

void WindowsPlatform::install_run_settings() {
  // A drive that is not ready must become a failure of the run, never a dialog that asks the
  // user what to do.
  saved_error_mode_ = ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  error_mode_saved_ = true;
}

void WindowsPlatform::install_read_only_settings() {
  // A preview reads the game's files: the same holds for them.
  install_run_settings();
}

void WindowsPlatform::restore_settings() {
  if (!error_mode_saved_) return;
  ::SetErrorMode(saved_error_mode_);
  error_mode_saved_ = false;
}

}  // namespace brenthusk::platform
