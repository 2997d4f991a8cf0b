// The table of assignments read from the list, and the surface names the report shows.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace brenthusk {

// The numbers derived from the list are kept in single precision, as the run computes every
// number it derives: a tile's positions and art file number are rounded and compared as
// singles, and the report prints them as singles, so a wider type would write other bytes
// and other text for a tile that the list gives with a fraction or more digits than a
// single holds.
struct VoxelAssignment {
  std::string kvx_name;
  float voxel_pos = 0;    // 2 x tile: the base of the voxel id's position in VOXEL.DAT
  float surface_pos = 0;  // tile + 1: the 1-based position in SURFACE.DAT
  float art_pos = 0;      // the 0-based offset of the view byte in the art file
  float art_number = 0;   // which art file holds the tile
  std::int16_t voxel_id = 0;
  std::string surface_code;    // one character, whose code is the surface type
  std::int16_t view_byte = 0;  // 96 still, 112 spinning
};

inline constexpr int max_records = 500;
inline constexpr std::int16_t still_view = 96;
inline constexpr std::int16_t spinning_view = 112;

// Record k of the list in slot k; slot 0 is never used. Filled once by intake, only read
// afterwards. While intake runs, record_count is the number of slots already filled.
struct AssignmentTable {
  std::array<VoxelAssignment, max_records + 1> slots;  // each slot by its members' initializers
  int record_count = 0;
  // The list's entry as the directory stores it, so that its disposal names that very file;
  // "" where the system matches names itself.
  std::string list_entry;
};

inline constexpr int surface_name_count = 15;
// "none" for code 0, six-character names for codes 1 to 14.
extern const std::array<std::string_view, surface_name_count> surface_names;

}  // namespace brenthusk
