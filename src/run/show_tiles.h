// brenthusk --show: what the game's files hold now, one line per tile:
//   tile 300 TILES001.ART: voxel 12, surface 4 FLESH, view spinning
// the art file as the directory stores it, and "--" for a value (or the art file) that is
// not there because its file is missing or too short. Files are found as a run finds them,
// each read once, over the span the tiles cover; nothing is written, locked or cleared.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"
#include "run/tile_arguments.h"

namespace brenthusk {

struct TileListing {
  // 0, or the number of the failure that stopped it, whose help line is on standard error.
  int status = 0;
  std::string text;  // the lines, for standard output
};

// The tiles of `ranges` in their order, or with none every tile from 0 to 255999 whose voxel
// id is not 0, in ascending order.
TileListing list_tiles(platform::Platform& system, const std::vector<TileRange>& ranges);

}  // namespace brenthusk
