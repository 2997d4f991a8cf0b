/*
 * Reads the arguments in order into ranges and stops at the first one it cannot take, so ranges
 * read before it stay in the result beside the refusal.
 */
#include "run/tile_arguments.h"

#include <optional>
#include <string_view>

#include "services/shown_text.h"

namespace brenthusk {

namespace {

// A whole number written in digits alone, at most highest_tile; no sign, no blank.
std::optional<std::uint32_t> tile_of(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint32_t tile = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    tile = tile * 10 + static_cast<std::uint32_t>(c - '0');
    // Stopped here, long before a longer number could overflow.
    if (tile > highest_tile) return std::nullopt;
  }
  return tile;
}

}  // namespace

TileArguments read_tile_arguments(std::span<const std::string> arguments) {
  TileArguments read;
  for (const std::string& argument : arguments) {
    const std::string_view text = argument;
    // Only the first dash splits: "256-511" gives "256" and "511", while "1-2-3" leaves "2-3",
    // which tile_of refuses. Without a dash, npos makes the first part the whole text. "-5" and
    // "5-" each leave an empty part, refused too.
    const std::size_t dash = text.find('-');
    const std::optional<std::uint32_t> first = tile_of(text.substr(0, dash));
    const std::optional<std::uint32_t> last =
        dash == std::string_view::npos ? first : tile_of(text.substr(dash + 1));
    if (!first || !last) {
      read.refusal = "--show takes tiles from 0 to " + std::to_string(highest_tile) +
                     ", alone or as a range such as 256-511, but was given " +
                     shown_item_text(argument);
      return read;
    }
    // Equal ends pass, so "7-7" reads the same as "7".
    if (*first > *last) {
      read.refusal = "--show was given the range " + shown_item_text(argument) +
                     ", which ends before it begins";
      return read;
    }
    read.ranges.push_back(TileRange{*first, *last});
  }
  return read;
}

}  // namespace brenthusk
