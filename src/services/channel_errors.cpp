#include "services/channel_errors.h"

#include <optional>

#include "services/failures.h"

namespace brenthusk {

namespace {

using platform::IoError;

// Failures of the device itself give the same number in every channel step.
std::optional<Failure> device_failure(IoError error) {
  switch (error) {
    case IoError::not_ready:
      return Failure::disk_not_ready;
    case IoError::medium_unknown:
      return Failure::disk_media_error;
    case IoError::device_unavailable:
      return Failure::device_unavailable;
    case IoError::write_fault:
      return Failure::device_fault;
    case IoError::device_failure:
      return Failure::device_io_error;
    case IoError::write_protected:
      return Failure::permission_denied;
    default:
      return std::nullopt;
  }
}

// The refusals that every open reports the same way.
std::optional<Failure> refusal_of_any_open(IoError error) {
  switch (error) {
    case IoError::directory_missing:
      return Failure::path_not_found;
    case IoError::access_refused:
      return Failure::path_file_access_error;
    case IoError::sharing_conflict:
      return Failure::permission_denied;
    case IoError::symbolic_link:
      return Failure::path_file_access_error;
    case IoError::not_regular_file:
      return Failure::device_unavailable;
    default:
      return std::nullopt;
  }
}

// Writing anew and positioned update differ only in what an unlisted refusal gives.
Failure writing_open_failure(IoError error, bool creating, Failure unlisted) {
  switch (error) {
    case IoError::directory_full:
      return creating ? Failure::too_many_files : unlisted;
    case IoError::file_missing:
      // The only open that can still miss its file is the one right after the create.
      return creating ? unlisted : Failure::file_not_found;
    default:
      return unlisted;
  }
}

}  // namespace

Failure open_failure(IoError error, ChannelMode mode, bool creating) {
  if (const auto device = device_failure(error)) return *device;
  if (const auto refusal = refusal_of_any_open(error)) return *refusal;
  switch (mode) {
    case ChannelMode::reading:
      return Failure::file_not_found;
    case ChannelMode::writing_anew:
      return writing_open_failure(error, creating, Failure::too_many_files);
    case ChannelMode::positioned_update:
      return writing_open_failure(error, creating, Failure::path_file_access_error);
  }
  return Failure::path_file_access_error;
}

Failure read_failure(IoError error) {
  if (const auto device = device_failure(error)) return *device;
  if (error == IoError::sharing_conflict) return Failure::permission_denied;
  return Failure::path_file_access_error;
}

Failure write_failure(IoError error) {
  if (const auto device = device_failure(error)) return *device;
  switch (error) {
    case IoError::disk_full:
      return Failure::disk_full;
    case IoError::sharing_conflict:
      return Failure::permission_denied;
    default:
      return Failure::path_file_access_error;
  }
}

Failure seek_failure(IoError error) {
  if (const auto device = device_failure(error)) return *device;
  return Failure::bad_record_number;
}

Failure close_failure(IoError error) {
  // A close writes out what the system still holds, so it fails the way a write does.
  return write_failure(error);
}

Failure lock_failure(IoError error) {
  if (error == IoError::file_missing) return Failure::file_not_found;
  return read_failure(error);
}

Failure flush_failure(IoError error) {
  return error == IoError::disk_full ? Failure::disk_full : Failure::device_io_error;
}

}  // namespace brenthusk
