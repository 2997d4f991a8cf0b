// Where a tile lies in the game's files, for the run that writes it and for what reads it back.
#pragma once

#include <cstdint>

namespace brenthusk {

inline constexpr std::uint32_t highest_tile = 255999;  // TILES000 to TILES999, 256 tiles each
inline constexpr std::uint32_t tiles_per_art_file = 256;
// An art file holds one entry of 4 bytes for each of its tiles; the view byte of its first
// tile's entry is at this 0-based offset.
inline constexpr std::uint32_t view_byte_base = 1043;
inline constexpr std::uint32_t art_entry_bytes = 4;

}  // namespace brenthusk
