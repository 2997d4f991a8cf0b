// The names of the files a journal record may hold, in any case: the run writes no others. The
// journal keeps its own table, so that it need not reach up into the run's list intake and
// report; a test checks these against the names those write.
#pragma once

#include <string_view>

namespace brenthusk::journal_names {

inline constexpr std::string_view list = "VOXLIST.LST";
inline constexpr std::string_view report = "!summary.txt";
inline constexpr std::string_view surfaces = "SURFACE.DAT";
inline constexpr std::string_view voxels = "VOXEL.DAT";
// An art file: these around three digits, as TILES000.ART.
inline constexpr std::string_view art_before_number = "TILES";
inline constexpr std::string_view art_after_number = ".ART";

}  // namespace brenthusk::journal_names
