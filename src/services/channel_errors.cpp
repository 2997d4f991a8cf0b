#include "services/channel_errors.h"

#include <optional>

#include "services/failures.h"

namespace brenthusk {

namespace {

// What the help line says to do about these causes, in place of the failure's own help.
namespace help_text {
constexpr std::string_view open_file_limit =
    "too many files are open at once; close other programs or raise the limit of open files "
    "(ulimit -n), and run brenthusk again";
constexpr std::string_view no_locks =
    "the file system cannot lock, and brenthusk runs only where it can keep a second run out of "
    "the directory; run it on a local disk";
}  // namespace help_text

using platform::IoError;
using platform::Refusal;

// Refusals that give one failure wherever they arise: the device's own in every channel
// step, the rest in every open.
struct SharedRefusal {
  IoError error;
  Failure failure;
  bool in_every_step;
};

constexpr SharedRefusal shared_refusals[] = {
    {IoError::not_ready, Failure::disk_not_ready, true},
    {IoError::medium_unknown, Failure::disk_media_error, true},
    {IoError::device_unavailable, Failure::device_unavailable, true},
    {IoError::write_fault, Failure::device_fault, true},
    {IoError::device_failure, Failure::device_io_error, true},
    {IoError::write_protected, Failure::permission_denied, true},
    // The limit of open files, met by whatever asked for one more.
    {IoError::too_many_open, Failure::too_many_files, true},
    {IoError::directory_missing, Failure::path_not_found, false},
    {IoError::access_refused, Failure::path_file_access_error, false},
    {IoError::sharing_conflict, Failure::permission_denied, false},
    {IoError::symbolic_link, Failure::path_file_access_error, false},
    {IoError::not_regular_file, Failure::device_unavailable, false},
    {IoError::listing_refused, Failure::path_file_access_error, false},
};

std::optional<Failure> shared_failure(IoError error, bool opening) {
  for (const SharedRefusal& refusal : shared_refusals) {
    if (refusal.error == error && (opening || refusal.in_every_step)) return refusal.failure;
  }
  return std::nullopt;
}

std::optional<Failure> device_failure(IoError error) {
  return shared_failure(error, false);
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

FileScene file_context(platform::Platform& system, const std::string& name, FileStep step,
                       const Refusal& refusal, std::uint64_t offset) {
  FileScene context;
  context.name = name;
  context.step = refusal == IoError::listing_refused ? FileStep::listing : step;
  context.offset = offset;
  if (refusal != IoError::none) context.system_text = system.error_text(refusal);
  // These say nothing of the file itself; their help says what to do about the cause.
  if (refusal == IoError::too_many_open) context.help = help_text::open_file_limit;
  if (refusal == IoError::locks_unavailable) context.help = help_text::no_locks;
  return context;
}

Failure open_failure(const Refusal& refusal, ChannelMode mode, bool creating) {
  if (const auto shared = shared_failure(refusal.kind, true)) return *shared;
  switch (mode) {
    case ChannelMode::reading:
      return Failure::file_not_found;
    case ChannelMode::writing_anew:
      return writing_open_failure(refusal.kind, creating, Failure::too_many_files);
    case ChannelMode::positioned_update:
      return writing_open_failure(refusal.kind, creating, Failure::path_file_access_error);
  }
  return Failure::path_file_access_error;
}

Failure read_failure(const Refusal& refusal) {
  if (const auto device = device_failure(refusal.kind)) return *device;
  if (refusal.kind == IoError::sharing_conflict) return Failure::permission_denied;
  return Failure::path_file_access_error;
}

Failure write_failure(const Refusal& refusal) {
  if (const auto device = device_failure(refusal.kind)) return *device;
  switch (refusal.kind) {
    case IoError::disk_full:
      return Failure::disk_full;
    case IoError::sharing_conflict:
      return Failure::permission_denied;
    default:
      return Failure::path_file_access_error;
  }
}

Failure seek_failure(const Refusal& refusal) {
  if (const auto device = device_failure(refusal.kind)) return *device;
  return Failure::bad_record_number;
}

Failure close_failure(const Refusal& refusal) {
  // A close writes out what the system still holds, so it fails the way a write does.
  return write_failure(refusal);
}

Failure lock_failure(const Refusal& refusal) {
  if (refusal.kind == IoError::file_missing) return Failure::file_not_found;
  return read_failure(refusal);
}

Failure flush_failure(const Refusal& refusal) {
  if (refusal.kind == IoError::too_many_open) return Failure::too_many_files;
  return refusal.kind == IoError::disk_full ? Failure::disk_full : Failure::device_io_error;
}

}  // namespace brenthusk
