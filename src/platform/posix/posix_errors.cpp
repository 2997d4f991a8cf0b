#include "platform/posix/posix_errors.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/error_table.h"
#include "platform/posix/posix_directory.h"

namespace brenthusk::platform::posix {

namespace {

// ENOENT names either the entry itself or a directory on the way to it. Only a name with a
// directory part can have the latter; for such a name the directory is looked at once.
IoError missing_entry_of(const std::string& name) {
  const NameParts parts = split_name(name);
  if (!parts.has_directory) return IoError::file_missing;
  struct stat status {};
  if (::stat(parts.directory.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    return IoError::directory_missing;
  }
  return IoError::file_missing;
}

// Why a program could not be started.
constexpr CodeRefusal start_errors[] = {
    {ENOMEM, IoError::out_of_memory},      {ENOENT, IoError::file_missing},
    {ENOTDIR, IoError::directory_missing}, {EACCES, IoError::access_refused},
    {EPERM, IoError::access_refused},      {ENOEXEC, IoError::access_refused},
    {EISDIR, IoError::access_refused}};

// The numbers that mean one refusal whatever the request was.
constexpr CodeRefusal fixed_refusals[] = {
    {0, IoError::none},
    {ENOTDIR, IoError::directory_missing},
    {EACCES, IoError::access_refused},
    {EPERM, IoError::access_refused},
    {EISDIR, IoError::access_refused},
    {EROFS, IoError::write_protected},
    {EAGAIN, IoError::sharing_conflict},
#if EWOULDBLOCK != EAGAIN
    {EWOULDBLOCK, IoError::sharing_conflict},
#endif
    {EBUSY, IoError::sharing_conflict},
    {ETXTBSY, IoError::sharing_conflict},
    {EIO, IoError::device_failure},
    {ENXIO, IoError::device_unavailable},
    {ENODEV, IoError::device_unavailable},
    {EMFILE, IoError::too_many_open},
    {ENFILE, IoError::too_many_open},
};

// The numbers that mean a refusal for one kind of request alone (ENOSPC is a full disk on a
// write but a full directory on a create), and nothing of the kind for any other.
constexpr RequestRefusal<Operation> request_refusals[] = {
    {ENOSPC, Operation::write, IoError::disk_full},
    {ENOSPC, Operation::create, IoError::directory_full},
    {EDQUOT, Operation::write, IoError::disk_full},
    {EFBIG, Operation::write, IoError::disk_full},
    {EBADF, Operation::write, IoError::not_writable},
    // A read at an offset of what has none: a FIFO or socket opened in a regular file's place.
    {ESPIPE, Operation::read, IoError::not_regular_file},
    // A lock the system keeps no room for, or a file system that cannot lock at all: NFS
    // refuses flock on a descriptor that is not open for writing, as a directory's never is.
    {ENOLCK, Operation::lock, IoError::locks_unavailable},
    {EINVAL, Operation::lock, IoError::locks_unavailable},
    {EOPNOTSUPP, Operation::lock, IoError::locks_unavailable},
    {EBADF, Operation::lock, IoError::locks_unavailable}};

// EACCES for a name in the current directory says nothing of the entry itself when the
// directory may not be entered: then not even "." can be looked at.
bool in_unenterable_directory(int error_number, const std::string& name) {
  if (error_number != EACCES || split_name(name).has_directory) return false;
  struct stat status {};
  return ::stat(".", &status) != 0 && errno == EACCES;
}

IoError classified(int error_number, Operation operation, const std::string& name) {
  if (operation == Operation::start) {
    return refusal_in(start_errors, error_number).value_or(IoError::other);
  }
  if (in_unenterable_directory(error_number, name)) return IoError::directory_not_enterable;
  if (const auto fixed = refusal_in(fixed_refusals, error_number)) return *fixed;
  if (error_number == ENOENT) {
    const bool opening = operation == Operation::open || operation == Operation::create;
    return opening ? missing_entry_of(name) : IoError::other;
  }
  return refusal_in(request_refusals, error_number, operation).value_or(IoError::other);
}

}  // namespace

Refusal refusal_of(int error_number, Operation operation, const std::string& name) {
  return {classified(error_number, operation, name), error_number};
}

std::string words_of(const Refusal& refusal) {
  if (refusal.kind == IoError::symbolic_link) return "it is a symbolic link, which is not followed";
  if (refusal.kind == IoError::not_regular_file) return "it is not an ordinary file";
  if (refusal.code == 0) return "";
  return std::strerror(static_cast<int>(refusal.code));
}

}  // namespace brenthusk::platform::posix
