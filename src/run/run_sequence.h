// The tool's entry and its spine: the phases of a run in their fixed order, and both endings.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "services/channels.h"

namespace brenthusk {

// The run steps that a failure report names as the first half of its location.
namespace run_step {
inline constexpr std::uint16_t take_channel = 0x0001;
inline constexpr std::uint16_t clear_screen = 0x0002;
inline constexpr std::uint16_t intake = 0x0003;
inline constexpr std::uint16_t surface_bytes = 0x0004;
inline constexpr std::uint16_t voxel_ids = 0x0005;
inline constexpr std::uint16_t open_report = 0x0006;
inline constexpr std::uint16_t art_file_name = 0x0071;
inline constexpr std::uint16_t report_row = 0x0072;
inline constexpr std::uint16_t art_patch = 0x0073;
inline constexpr std::uint16_t close_report = 0x0008;
inline constexpr std::uint16_t list_disposal = 0x0009;
inline constexpr std::uint16_t normal_end = 0x000A;
}  // namespace run_step

// Runs the whole assignment once in the current directory and gives the exit status: 0 after
// the normal end, the failure's number after the failure ending.
int run_assignment(platform::Platform& system);

// The normal end: closes every channel; the run's settings guard puts the platform's back.
void end_run(ChannelTable& channels);

}  // namespace brenthusk
