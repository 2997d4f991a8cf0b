#include "services/channel_errors.h"

#include <optional>

#include "services/failure_numbers.h"

namespace brenthusk {

namespace {

using platform::IoError;

// Failures of the device itself give the same number in every channel step.
std::optional<int> device_failure(IoError error) {
  switch (error) {
    case IoError::not_ready:
      return failure::disk_not_ready;
    case IoError::medium_unknown:
      return failure::disk_media_error;
    case IoError::device_unavailable:
      return failure::device_unavailable;
    case IoError::write_fault:
      return failure::device_fault;
    case IoError::device_failure:
      return failure::device_io_error;
    case IoError::write_protected:
      return failure::permission_denied;
    default:
      return std::nullopt;
  }
}

// The refusals that every open reports the same way.
std::optional<int> refusal_of_any_open(IoError error) {
  switch (error) {
    case IoError::directory_missing:
      return failure::path_not_found;
    case IoError::access_refused:
      return failure::path_file_access_error;
    case IoError::sharing_conflict:
      return failure::permission_denied;
    default:
      return std::nullopt;
  }
}

// Writing anew and positioned update differ only in what an unlisted refusal gives.
int writing_open_failure(IoError error, bool creating, int unlisted) {
  switch (error) {
    case IoError::directory_full:
      return creating ? failure::too_many_files : unlisted;
    case IoError::file_missing:
      // The only open that can still miss its file is the one right after the create.
      return creating ? unlisted : failure::file_not_found;
    default:
      return unlisted;
  }
}

}  // namespace

int open_failure(IoError error, ChannelMode mode, bool creating) {
  if (const auto device = device_failure(error)) return *device;
  if (const auto refusal = refusal_of_any_open(error)) return *refusal;
  switch (mode) {
    case ChannelMode::reading:
      return failure::file_not_found;
    case ChannelMode::writing_anew:
      return writing_open_failure(error, creating, failure::too_many_files);
    case ChannelMode::positioned_update:
      return writing_open_failure(error, creating, failure::path_file_access_error);
  }
  return failure::path_file_access_error;
}

int read_failure(IoError error) {
  if (const auto device = device_failure(error)) return *device;
  if (error == IoError::sharing_conflict) return failure::permission_denied;
  return failure::path_file_access_error;
}

int write_failure(IoError error) {
  if (const auto device = device_failure(error)) return *device;
  switch (error) {
    case IoError::disk_full:
      return failure::disk_full;
    case IoError::sharing_conflict:
      return failure::permission_denied;
    default:
      return failure::path_file_access_error;
  }
}

int seek_failure(IoError error) {
  if (const auto device = device_failure(error)) return *device;
  return failure::bad_record_number;
}

int close_failure(IoError error) {
  // A close writes out what the system still holds, so it fails the way a write does.
  return write_failure(error);
}

}  // namespace brenthusk
