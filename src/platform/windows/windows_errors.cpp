#include "platform/windows/windows_errors.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace brenthusk::platform::windows {

namespace {

IoError start_error_of(std::uint32_t error_code) {
  switch (error_code) {
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return IoError::out_of_memory;
    case ERROR_FILE_NOT_FOUND:
      return IoError::file_missing;
    case ERROR_PATH_NOT_FOUND:
      return IoError::directory_missing;
    case ERROR_ACCESS_DENIED:
    case ERROR_BAD_EXE_FORMAT:
      return IoError::access_refused;
    default:
      return IoError::other;
  }
}

// No room on the disk: the bytes of a write do not fit, or a create cannot make its entry.
IoError no_room_of(Operation operation) {
  if (operation == Operation::write) return IoError::disk_full;
  if (operation == Operation::create) return IoError::directory_full;
  return IoError::other;
}

}  // namespace

IoError io_error_of(std::uint32_t error_code, Operation operation) {
  if (operation == Operation::start) return start_error_of(error_code);
  switch (error_code) {
    case ERROR_SUCCESS:
      return IoError::none;
    case ERROR_FILE_NOT_FOUND:
      return IoError::file_missing;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY:
      return IoError::directory_missing;
    case ERROR_ACCESS_DENIED:
      // A write through a handle opened for reading only is refused this way.
      return operation == Operation::write ? IoError::not_writable : IoError::access_refused;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return IoError::sharing_conflict;
    case ERROR_WRITE_PROTECT:
      return IoError::write_protected;
    case ERROR_CANNOT_MAKE:
      return operation == Operation::create ? IoError::directory_full : IoError::other;
    case ERROR_TOO_MANY_OPEN_FILES:
      return operation == Operation::create ? IoError::directory_full : IoError::other;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return no_room_of(operation);
    case ERROR_FILE_TOO_LARGE:
      return operation == Operation::write ? IoError::disk_full : IoError::other;
    case ERROR_NOT_READY:
      return IoError::not_ready;
    case ERROR_NOT_DOS_DISK:
    case ERROR_UNRECOGNIZED_MEDIA:
      return IoError::medium_unknown;
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_UNIT:
    case ERROR_DEV_NOT_EXIST:
      return IoError::device_unavailable;
    case ERROR_WRITE_FAULT:
      return IoError::write_fault;
    case ERROR_CRC:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
      return IoError::device_failure;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return IoError::out_of_memory;
    default:
      return IoError::other;
  }
}

}  // namespace brenthusk::platform::windows
