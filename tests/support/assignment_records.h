// The assignment record of a tile, built as intake builds it, for the tests of the phases
// that come after intake.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "assign/assignment_table.h"

namespace brenthusk::testing {

// The record of a whole tile number, derived as intake derives it.
inline VoxelAssignment assignment_for_tile(int tile, std::int16_t voxel_id = 1,
                                           int surface_code = 1, bool spins = false,
                                           std::string kvx_name = "MODEL.KVX") {
  VoxelAssignment record;
  record.kvx_name = std::move(kvx_name);
  record.voxel_pos = static_cast<float>(2 * tile);
  record.surface_pos = static_cast<float>(tile + 1);
  record.art_number = static_cast<float>(tile / 256);
  record.art_pos = static_cast<float>(1043 + 4 * (tile % 256));
  record.voxel_id = voxel_id;
  record.surface_code = std::string(1, static_cast<char>(surface_code));
  record.view_byte = spins ? spinning_view : still_view;
  return record;
}

}  // namespace brenthusk::testing
