// The tiles `brenthusk --show` is given: whole numbers from 0 to 255999, each alone or as a
// range A-B from A to B.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace brenthusk {

inline constexpr std::uint32_t highest_tile = 255999;  // TILES000 to TILES999, 256 tiles each

struct TileRange {
  std::uint32_t first = 0;
  std::uint32_t last = 0;  // first for a tile alone; never below first

  friend bool operator==(const TileRange&, const TileRange&) = default;
};

struct TileArguments {
  std::vector<TileRange> ranges;  // in the order given
  // Why the first argument that is no tile or range was refused, without a line end; "" when
  // every one was read.
  std::string refusal;
};

TileArguments read_tile_arguments(std::span<const std::string> arguments);

}  // namespace brenthusk
