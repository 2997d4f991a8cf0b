#include "platform/windows/windows_errors.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/error_table.h"

namespace brenthusk::platform::windows {

namespace {

// Why a program could not be started.
constexpr CodeRefusal start_errors[] = {{ERROR_NOT_ENOUGH_MEMORY, IoError::out_of_memory},
                                        {ERROR_OUTOFMEMORY, IoError::out_of_memory},
                                        {ERROR_FILE_NOT_FOUND, IoError::file_missing},
                                        {ERROR_PATH_NOT_FOUND, IoError::directory_missing},
                                        {ERROR_ACCESS_DENIED, IoError::access_refused},
                                        {ERROR_BAD_EXE_FORMAT, IoError::access_refused}};

// The codes that mean one refusal whatever the request was.
constexpr CodeRefusal fixed_refusals[] = {
    {ERROR_SUCCESS, IoError::none},
    {ERROR_FILE_NOT_FOUND, IoError::file_missing},
    {ERROR_PATH_NOT_FOUND, IoError::directory_missing},
    {ERROR_DIRECTORY, IoError::directory_missing},
    {ERROR_SHARING_VIOLATION, IoError::sharing_conflict},
    {ERROR_LOCK_VIOLATION, IoError::sharing_conflict},
    {ERROR_WRITE_PROTECT, IoError::write_protected},
    {ERROR_NOT_READY, IoError::not_ready},
    {ERROR_NOT_DOS_DISK, IoError::medium_unknown},
    {ERROR_UNRECOGNIZED_MEDIA, IoError::medium_unknown},
    {ERROR_INVALID_DRIVE, IoError::device_unavailable},
    {ERROR_BAD_UNIT, IoError::device_unavailable},
    {ERROR_DEV_NOT_EXIST, IoError::device_unavailable},
    {ERROR_WRITE_FAULT, IoError::write_fault},
    {ERROR_CRC, IoError::device_failure},
    {ERROR_SECTOR_NOT_FOUND, IoError::device_failure},
    {ERROR_READ_FAULT, IoError::device_failure},
    {ERROR_GEN_FAILURE, IoError::device_failure},
    {ERROR_IO_DEVICE, IoError::device_failure},
    {ERROR_NOT_ENOUGH_MEMORY, IoError::out_of_memory},
    {ERROR_OUTOFMEMORY, IoError::out_of_memory},
    {ERROR_TOO_MANY_OPEN_FILES, IoError::too_many_open},
};

// The codes that mean a refusal for one kind of request alone (no room on the disk is a full
// disk on a write but a full directory on a create), and nothing of the kind for any other.
constexpr RequestRefusal<Operation> request_refusals[] = {
    {ERROR_CANNOT_MAKE, Operation::create, IoError::directory_full},
    {ERROR_DISK_FULL, Operation::write, IoError::disk_full},
    {ERROR_DISK_FULL, Operation::create, IoError::directory_full},
    {ERROR_HANDLE_DISK_FULL, Operation::write, IoError::disk_full},
    {ERROR_HANDLE_DISK_FULL, Operation::create, IoError::directory_full},
    {ERROR_FILE_TOO_LARGE, Operation::write, IoError::disk_full}};

IoError classified(std::uint32_t error_code, Operation operation) {
  if (operation == Operation::start) {
    return refusal_in(start_errors, error_code).value_or(IoError::other);
  }
  if (const auto fixed = refusal_in(fixed_refusals, error_code)) return *fixed;
  // A write through a handle opened for reading only is refused this way.
  if (error_code == ERROR_ACCESS_DENIED) {
    return operation == Operation::write ? IoError::not_writable : IoError::access_refused;
  }
  return refusal_in(request_refusals, error_code, operation).value_or(IoError::other);
}

}  // namespace

Refusal refusal_of(std::uint32_t error_code, Operation operation) {
  return {classified(error_code, operation), error_code};
}

std::string words_of(const Refusal& refusal) {
  if (refusal.code == ERROR_SUCCESS) return "";
  char text[512];
  const DWORD length =
      ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       static_cast<DWORD>(refusal.code), 0, text, sizeof text, nullptr);
  std::string words(text, length);
  // The system's text ends with its own line end and often a full stop.
  while (!words.empty() && (words.back() == '\r' || words.back() == '\n' || words.back() == ' ' ||
                            words.back() == '.')) {
    words.pop_back();
  }
  return words;
}

}  // namespace brenthusk::platform::windows
