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
constexpr std::string_view directory_not_enterable =
    "the current directory may not be entered (its execute permission is missing), so none of "
    "its files can be reached; allow entering it (for example: chmod u+x .)";
constexpr std::string_view no_locks =
    "the file system cannot lock, and brenthusk runs only where it can keep a second run out of "
    "the directory; run it on a local disk";
}  // namespace help_text

using platform::IoError;
using platform::Refusal;

// Refusals that give one failure wherever they arise: the device's own in every channel
// step, the rest in every open.
enum class Where : bool { every_step, opens };

struct SharedRefusal {
  IoError error;
  Failure failure;
  Where where;
};

constexpr SharedRefusal shared_refusals[] = {
    {IoError::not_ready, Failure::disk_not_ready, Where::every_step},
    {IoError::medium_unknown, Failure::disk_media_error, Where::every_step},
    {IoError::device_unavailable, Failure::device_unavailable, Where::every_step},
    {IoError::write_fault, Failure::device_fault, Where::every_step},
    {IoError::device_failure, Failure::device_io_error, Where::every_step},
    {IoError::write_protected, Failure::permission_denied, Where::every_step},
    // The limit of open files, met by whatever asked for one more.
    {IoError::too_many_open, Failure::too_many_files, Where::every_step},
    // No name in the directory can be reached, whatever the step.
    {IoError::directory_not_enterable, Failure::path_file_access_error, Where::every_step},
    {IoError::directory_missing, Failure::path_not_found, Where::opens},
    {IoError::access_refused, Failure::path_file_access_error, Where::opens},
    {IoError::sharing_conflict, Failure::permission_denied, Where::opens},
    {IoError::symbolic_link, Failure::path_file_access_error, Where::opens},
    {IoError::not_regular_file, Failure::device_unavailable, Where::opens},
    {IoError::listing_refused, Failure::path_file_access_error, Where::opens},
};

// The shared failure of a refusal met in a step of this kind, if it has one.
std::optional<Failure> shared_failure(IoError error, Where step) {
  for (const SharedRefusal& refusal : shared_refusals) {
    const bool applies = step == Where::opens || refusal.where == Where::every_step;
    if (refusal.error == error && applies) return refusal.failure;
  }
  return std::nullopt;
}

std::optional<Failure> device_failure(IoError error) {
  return shared_failure(error, Where::every_step);
}

// What an open or a create refused otherwise gives: writing anew and positioned update differ
// only in this.
Failure unlisted_open_failure(ChannelMode mode) {
  return mode == ChannelMode::writing_anew ? Failure::too_many_files
                                           : Failure::path_file_access_error;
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
  if (refusal == IoError::directory_not_enterable)
    context.help = help_text::directory_not_enterable;
  return context;
}

Failure open_failure(const Refusal& refusal, ChannelMode mode) {
  if (const auto shared = shared_failure(refusal.kind, Where::opens)) return *shared;
  // The only open for writing that can still miss its file is the one right after the create.
  if (mode == ChannelMode::reading || refusal == IoError::file_missing) {
    return Failure::file_not_found;
  }
  return unlisted_open_failure(mode);
}

Failure create_failure(const Refusal& refusal, ChannelMode mode) {
  if (const auto shared = shared_failure(refusal.kind, Where::opens)) return *shared;
  if (mode == ChannelMode::reading) return Failure::file_not_found;
  if (refusal == IoError::directory_full) return Failure::too_many_files;
  return unlisted_open_failure(mode);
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
