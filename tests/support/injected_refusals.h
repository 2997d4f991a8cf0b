// One refusal to inject for each kind of file operation, with the failure the file channels
// turn it into, for the tests that make every operation fail in turn.
#pragma once

#include "platform/faults/fault_injecting_platform.h"
#include "services/failures.h"

namespace brenthusk::testing {

// Holds a constant table of refusals and two stateless helpers for working from a list of
// operations. The kind of an operation selects its row through injected_refusal_for, which gives
// both the error to inject and the failure to expect. occurrence_of turns a position in the whole
// list into a position among operations of the same kind.
struct InjectedRefusal {
  platform::FaultInjectingPlatform::Fault::Kind kind;
  platform::IoError error;
  // Follows from the error alone in this table: rows that share an error share the failure too, as
  // write and flush do with disk_full.
  Failure failure;
};

// Holds one row per kind. The lookup stops at the first match, so a second row for a kind would
// never be reached.
inline constexpr InjectedRefusal injected_refusals[] = {
    {platform::FaultInjectingPlatform::Fault::Kind::open, platform::IoError::access_refused,
     Failure::path_file_access_error},
    {platform::FaultInjectingPlatform::Fault::Kind::create, platform::IoError::directory_full,
     Failure::too_many_files},
    {platform::FaultInjectingPlatform::Fault::Kind::length, platform::IoError::device_failure,
     Failure::device_io_error},
    {platform::FaultInjectingPlatform::Fault::Kind::seek, platform::IoError::device_failure,
     Failure::device_io_error},
    {platform::FaultInjectingPlatform::Fault::Kind::read, platform::IoError::device_failure,
     Failure::device_io_error},
    {platform::FaultInjectingPlatform::Fault::Kind::write, platform::IoError::disk_full,
     Failure::disk_full},
    {platform::FaultInjectingPlatform::Fault::Kind::resize, platform::IoError::access_refused,
     Failure::path_file_access_error},
    {platform::FaultInjectingPlatform::Fault::Kind::close, platform::IoError::device_failure,
     Failure::device_io_error},
    {platform::FaultInjectingPlatform::Fault::Kind::flush, platform::IoError::disk_full,
     Failure::disk_full},
    {platform::FaultInjectingPlatform::Fault::Kind::remove, platform::IoError::access_refused,
     Failure::path_file_access_error},
    {platform::FaultInjectingPlatform::Fault::Kind::rename, platform::IoError::access_refused,
     Failure::path_file_access_error},
    {platform::FaultInjectingPlatform::Fault::Kind::lock, platform::IoError::sharing_conflict,
     Failure::permission_denied},
    {platform::FaultInjectingPlatform::Fault::Kind::inspect, platform::IoError::device_failure,
     Failure::device_io_error},
    {platform::FaultInjectingPlatform::Fault::Kind::state, platform::IoError::device_failure,
     Failure::device_io_error},
    {platform::FaultInjectingPlatform::Fault::Kind::examine, platform::IoError::device_failure,
     Failure::device_io_error},
    {platform::FaultInjectingPlatform::Fault::Kind::chmod, platform::IoError::device_failure,
     Failure::device_io_error},
    {platform::FaultInjectingPlatform::Fault::Kind::touch, platform::IoError::device_failure,
     Failure::device_io_error},
    {platform::FaultInjectingPlatform::Fault::Kind::readlink, platform::IoError::device_failure,
     Failure::device_io_error},
    {platform::FaultInjectingPlatform::Fault::Kind::symlink, platform::IoError::device_failure,
     Failure::device_io_error},
};

// Scans the table in order. The pointer refers to the table itself, so it stays valid for the
// whole program and the caller must not free it.
inline const InjectedRefusal* injected_refusal_for(
    platform::FaultInjectingPlatform::Fault::Kind kind) {
  // Bound by reference, because the address of a loop copy would dangle after the return.
  for (const InjectedRefusal& refusal : injected_refusals) {
    if (refusal.kind == kind) return &refusal;
  }
  // A kind without a row gives null, so check before dereferencing.
  return nullptr;
}

// Which of the operations of that kind the one at `index` is, counting from 1.
template <typename Operations>
int occurrence_of(const Operations& operations, std::size_t index) {
  int count = 0;
  // The bound includes `index`, so the operation counts itself and the result is at least 1. For
  // the kinds open, read, write, read, index 3 gives 2. `index` must be below the list's size.
  for (std::size_t earlier = 0; earlier <= index; ++earlier) {
    count += operations[earlier].kind == operations[index].kind ? 1 : 0;
  }
  return count;
}

}  // namespace brenthusk::testing
