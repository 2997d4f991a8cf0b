// The steps of a run, as a failure's location names them.
#pragma once

#include <cstdint>

namespace brenthusk {

// The run steps that a failure report names as the first half of its location. They are
// fixed numbers because the manual page lists them and a user reads them off a report to see
// where the run stopped: the phases in their order, and the seventh phase, which writes a
// report row and patches an art file for each record, a step for each of its three parts.
// An unscoped enumeration, so that a step is a plain number wherever it is kept.
namespace run_step {
enum : std::uint16_t {
  take_channel = 0x0001,
  clear_screen = 0x0002,
  intake = 0x0003,
  surface_bytes = 0x0004,
  voxel_ids = 0x0005,
  open_report = 0x0006,
  art_file_name = 0x0071,
  report_row = 0x0072,
  art_patch = 0x0073,
  close_report = 0x0008,
  list_disposal = 0x0009,
  normal_end = 0x000A,
};
}  // namespace run_step

}  // namespace brenthusk
