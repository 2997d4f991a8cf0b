#include "run/show_tiles.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <variant>

#include "assign/art_patch.h"
#include "assign/tile_layout.h"
#include "run/tile_words.h"
#include "services/channel_errors.h"
#include "services/failure_place.h"
#include "services/file_steps.h"
#include "services/help_line.h"

namespace brenthusk {

namespace {

using platform::EntryKind;
using platform::IoError;

constexpr std::size_t art_file_count = highest_tile / tiles_per_art_file + 1;

std::uint64_t view_offset(std::uint32_t tile) {
  return view_byte_base + art_entry_bytes * (tile % tiles_per_art_file);
}

// A file's bytes over one span, read once.
struct FileSpan {
  bool exists = false;
  std::string entry;  // as the directory stores it
  std::uint64_t first = 0;
  std::string bytes;  // from `first`, cut where the file ends

  // The bytes at [offset, offset + size) when the file holds all of them.
  std::optional<std::string_view> at(std::uint64_t offset, std::size_t size) const {
    if (offset < first || offset - first + size > bytes.size()) return std::nullopt;
    return std::string_view(bytes).substr(static_cast<std::size_t>(offset - first), size);
  }
};

// The file found as a run finds it, and its bytes over [first, end) as far as it holds them;
// nothing read when it is missing. A look or read the system refuses fails as a channel's.
FileSpan span_of(platform::Platform& system, const std::string& name, std::uint64_t first,
                 std::uint64_t end) {
  FileSpan span;
  span.first = first;
  const platform::EntryStatus status = system.inspect_entry(name);
  if (status.error != IoError::none) {
    fail_run(open_failure(status.error, ChannelMode::reading),
             file_context(system, name, FileStep::opening, status.error));
  }
  if (status.kind == EntryKind::missing) return span;
  span.exists = true;
  span.entry = status.entry.empty() ? name : status.entry;
  // A link's own length is not its file's: only a regular file's says where it ends.
  if (status.kind == EntryKind::regular) end = std::min(end, status.length);
  if (first >= end) return span;
  // A directory or a special file is refused by the open, which never waits.
  OpenedFile file(system, span.entry, platform::FileAccess::read_only, ChannelMode::reading);
  span.bytes =
      read_or_fail(system, file.handle(), span.entry, first, static_cast<std::size_t>(end - first));
  file.close();
  return span;
}

// The same, its failure told as that of a file only read: writing is no cure for it.
FileSpan read_span(platform::Platform& system, const std::string& name, std::uint64_t first,
                   std::uint64_t end) {
  try {
    return span_of(system, name, first, end);
  } catch (RunFailure& failure) {
    if (auto* scene = std::get_if<FileScene>(&failure.context)) scene->only_read = true;
    throw;
  }
}

// Every tile from 0 to highest_tile whose whole voxel id is there and not 0, tiles in a row
// as one range.
std::vector<TileRange> tiles_in_use(const FileSpan& voxels) {
  std::vector<TileRange> tiles;
  for (std::uint32_t tile = 0; tile <= highest_tile; ++tile) {
    const std::optional<std::string_view> id = voxels.at(2 * std::uint64_t{tile}, 2);
    if (!id) break;
    if (voxel_id_of(*id) == 0) continue;
    if (!tiles.empty() && tiles.back().last + 1 == tile) {
      tiles.back().last = tile;
    } else {
      tiles.push_back({tile, tile});
    }
  }
  return tiles;
}

// The lowest and highest tile asked for within one art file.
struct TileSpan {
  std::uint32_t first = std::numeric_limits<std::uint32_t>::max();
  std::uint32_t last = 0;

  bool empty() const { return first > last; }
  void add(std::uint32_t tile) {
    first = std::min(first, tile);
    last = std::max(last, tile);
  }
};

// What the tiles reach: over all of them, and within each art file.
struct TilesReached {
  TileSpan all;
  std::array<TileSpan, art_file_count> by_art_file;

  void add(std::uint32_t first, std::uint32_t last) {
    all.add(first);
    all.add(last);
    for (std::uint32_t file = first / tiles_per_art_file; file <= last / tiles_per_art_file;
         ++file) {
      by_art_file[file].add(std::max(first, file * tiles_per_art_file));
      by_art_file[file].add(std::min(last, file * tiles_per_art_file + tiles_per_art_file - 1));
    }
  }
};

// The value's words, or "--" where its file does not hold it.
void append_value(std::string& line, std::optional<std::string_view> bytes, auto append_words) {
  if (bytes) {
    append_words(line, *bytes);
  } else {
    line += "--";
  }
}

// The files the lines are read from, each read once over what the tiles reach.
struct ShownFiles {
  FileSpan surfaces;
  FileSpan voxels;
  std::array<std::optional<FileSpan>, art_file_count> art_files;
};

void append_tile_line(std::string& text, const ShownFiles& files, std::uint32_t tile) {
  const FileSpan& art = *files.art_files[tile / tiles_per_art_file];
  text += "tile ";
  text += std::to_string(tile);
  text += ' ';
  text += art.exists ? art.entry : "--";
  text += ": voxel ";
  append_value(
      text, files.voxels.at(2 * std::uint64_t{tile}, 2),
      [](std::string& line, std::string_view id) { append_voxel_words(line, voxel_id_of(id)); });
  text += ", surface ";
  append_value(text, files.surfaces.at(tile, 1), [](std::string& line, std::string_view code) {
    append_surface_words(line, static_cast<unsigned char>(code.front()));
  });
  text += ", view ";
  append_value(text, art.at(view_offset(tile), 1), [](std::string& line, std::string_view view) {
    append_view_words(line, static_cast<unsigned char>(view.front()));
  });
  text += '\n';
}

std::string tile_lines(platform::Platform& system, const std::vector<TileRange>& ranges) {
  ShownFiles files;
  std::vector<TileRange> shown = ranges;
  if (ranges.empty()) {
    // Which tiles are in use only VOXEL.DAT says, read whole as far as tiles go.
    files.voxels = read_span(system, "VOXEL.dat", 0, 2 * (std::uint64_t{highest_tile} + 1));
    shown = tiles_in_use(files.voxels);
  }
  TilesReached reached;
  for (const TileRange& range : shown) reached.add(range.first, range.last);
  if (reached.all.empty()) return "";
  if (!ranges.empty()) {
    files.voxels = read_span(system, "VOXEL.dat", 2 * std::uint64_t{reached.all.first},
                             2 * (std::uint64_t{reached.all.last} + 1));
  }
  files.surfaces = read_span(system, "SURFACE.dat", reached.all.first, reached.all.last + 1);
  for (std::size_t file = 0; file < art_file_count; ++file) {
    const TileSpan& span = reached.by_art_file[file];
    if (span.empty()) continue;
    files.art_files[file] = read_span(system, art_file_name(static_cast<float>(file)),
                                      view_offset(span.first), view_offset(span.last) + 1);
  }
  std::string text;
  for (const TileRange& range : shown) {
    for (std::uint32_t tile = range.first; tile <= range.last; ++tile) {
      append_tile_line(text, files, tile);
    }
  }
  return text;
}

}  // namespace

TileListing list_tiles(platform::Platform& system, const std::vector<TileRange>& ranges) {
  try {
    // Memory running short and a fault of the tool itself are told as every failure is.
    return with_place({}, [&] {
      TileListing listing{0, tile_lines(system, ranges)};
      // Nothing at all on standard output could leave a person wondering what went wrong.
      if (listing.text.empty() && system.standard_error_is_terminal()) {
        system.write_standard_error("brenthusk: no tile has a voxel id other than 0\n");
      }
      return listing;
    });
  } catch (const RunFailure& failure) {
    system.write_standard_error(help_line(failure));
    return TileListing{failure_number(failure.failure), ""};
  }
}

}  // namespace brenthusk
