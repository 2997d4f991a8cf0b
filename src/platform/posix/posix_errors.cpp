#include "platform/posix/posix_errors.h"

#include <sys/stat.h>

#include <cerrno>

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

IoError start_error_of(int error_number) {
  switch (error_number) {
    case ENOMEM:
      return IoError::out_of_memory;
    case ENOENT:
      return IoError::file_missing;
    case ENOTDIR:
      return IoError::directory_missing;
    case EACCES:
    case EPERM:
    case ENOEXEC:
    case EISDIR:
      return IoError::access_refused;
    default:
      return IoError::other;
  }
}

}  // namespace

IoError io_error_of(int error_number, Operation operation, const std::string& name) {
  if (operation == Operation::start) return start_error_of(error_number);
  const bool opening = operation == Operation::open || operation == Operation::create;
  switch (error_number) {
    case 0:
      return IoError::none;
    case ENOENT:
      return opening ? missing_entry_of(name) : IoError::other;
    case ENOTDIR:
      return IoError::directory_missing;
    case EACCES:
    case EPERM:
    case EISDIR:
      return IoError::access_refused;
    case EROFS:
      return IoError::write_protected;
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EBUSY:
    case ETXTBSY:
      return IoError::sharing_conflict;
    case ENOSPC:
      if (operation == Operation::write) return IoError::disk_full;
      if (operation == Operation::create) return IoError::directory_full;
      return IoError::other;
    case EDQUOT:
    case EFBIG:
      return operation == Operation::write ? IoError::disk_full : IoError::other;
    case EMFILE:
    case ENFILE:
      return operation == Operation::create ? IoError::directory_full : IoError::other;
    case EIO:
      return IoError::device_failure;
    case ENXIO:
    case ENODEV:
      return IoError::device_unavailable;
    case EBADF:
      return operation == Operation::write ? IoError::not_writable : IoError::other;
    default:
      return IoError::other;
  }
}

}  // namespace brenthusk::platform::posix
