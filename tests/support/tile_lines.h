// The lines for a person, held to the files' bytes: the preview's line of each record, and
// the line of --show for a tile, worked out here from the bytes themselves. For the in-memory
// platform and for real directories alike.
#pragma once

#include <cctype>
#include <cstdint>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/preview_lines.h"

namespace brenthusk::testing {

// The file of this name in any case: its name as stored and its bytes.
struct FoundFile {
  std::string name;
  const std::string* bytes = nullptr;
};

inline std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

inline std::optional<FoundFile> file_in(const Directory& files, const std::string& name) {
  for (const auto& [stored, bytes] : files) {
    if (upper(stored) == upper(name)) return FoundFile{stored, &bytes};
  }
  return std::nullopt;
}

inline std::string art_name_of(std::uint32_t tile) {
  std::string digits = std::to_string(tile / 256);
  return "TILES" + std::string(3 - digits.size(), '0') + digits + ".ART";
}

// What a tile holds, in the words of the lines.
struct TileValues {
  std::string art;  // as stored, "--" when missing
  std::string voxel;
  std::string surface;
  std::string view;

  bool operator==(const TileValues&) const = default;
};

// Where a file is missing or too short: 0, as a preview reads it, or "--", as --show says.
enum class Missing : bool { zero, dashes };

inline TileValues tile_values(const Directory& files, std::uint32_t tile, Missing missing) {
  static const char* const names[] = {"none",   "STONE", "METAL", "WOOD", "FLESH",
                                      "WATER",  "DIRT",  "CLAY",  "SNOW", "ICE",
                                      "LEAVES", "CLOTH", "PLANT", "GOO",  "LAVA"};
  // The bytes [offset, offset + size), or none where the file does not hold them all.
  const auto bytes_at = [&](const char* name, std::uint64_t offset,
                            std::size_t size) -> std::optional<std::string> {
    const auto file = file_in(files, name);
    if (!file || offset + size > file->bytes->size()) {
      if (missing == Missing::dashes) return std::nullopt;
      return std::string(size, '\0');
    }
    return file->bytes->substr(offset, size);
  };
  TileValues values;
  const auto art = file_in(files, art_name_of(tile));
  values.art = art ? art->name : "--";
  const auto id = bytes_at("VOXEL.DAT", 2 * std::uint64_t{tile}, 2);
  values.voxel =
      id ? std::to_string(static_cast<std::int16_t>(static_cast<unsigned char>((*id)[0]) |
                                                    static_cast<unsigned char>((*id)[1]) << 8))
         : "--";
  const auto code = bytes_at("SURFACE.DAT", tile, 1);
  if (code) {
    const auto number = static_cast<unsigned char>((*code)[0]);
    values.surface =
        std::to_string(number) + ' ' + (number < 15 ? names[number] : "#" + std::to_string(number));
  } else {
    values.surface = "--";
  }
  const auto view = bytes_at(art_name_of(tile).c_str(), 1043 + 4 * (tile % 256), 1);
  if (!view) {
    values.view = "--";
  } else if ((*view)[0] == 96) {
    values.view = "still";
  } else if ((*view)[0] == 112) {
    values.view = "spinning";
  } else {
    values.view = std::to_string(static_cast<unsigned char>((*view)[0]));
  }
  return values;
}

// The line of --show for a tile.
inline std::string show_line(const Directory& files, std::uint32_t tile) {
  const TileValues values = tile_values(files, tile, Missing::dashes);
  return "tile " + std::to_string(tile) + ' ' + values.art + ": voxel " + values.voxel +
         ", surface " + values.surface + ", view " + values.view + '\n';
}

// The tiles whose voxel id is not 0, in ascending order.
inline std::vector<std::uint32_t> tiles_in_use(const Directory& files) {
  std::vector<std::uint32_t> tiles;
  const auto voxels = file_in(files, "VOXEL.DAT");
  if (!voxels) return tiles;
  for (std::uint32_t tile = 0; 2 * tile + 1 < voxels->bytes->size() && tile < 256000; ++tile) {
    if ((*voxels->bytes)[2 * tile] != 0 || (*voxels->bytes)[2 * tile + 1] != 0) {
      tiles.push_back(tile);
    }
  }
  return tiles;
}

struct RecordLine {
  int record = 0;
  std::uint32_t tile = 0;
  std::string art;
  TileValues now;
  TileValues after;
  int written_over_by = 0;  // the record named behind "; record", 0 for none
};

// The preview's lines of each record: those that name a voxel.
inline std::vector<RecordLine> record_lines_of(const std::string& preview) {
  static const std::regex form(
      "record (\\d+) tile (\\d+) (\\S+): voxel (\\S+) -> (\\S+), surface (\\S+ \\S+) -> "
      "(\\S+ \\S+), view (\\S+) -> (\\S+)(; record (\\d+) writes over it)?");
  std::vector<RecordLine> lines;
  std::istringstream text(preview);
  std::string line;
  std::smatch parts;
  while (std::getline(text, line)) {
    if (!std::regex_match(line, parts, form)) continue;
    RecordLine parsed;
    parsed.record = std::stoi(parts[1]);
    parsed.tile = static_cast<std::uint32_t>(std::stoul(parts[2]));
    parsed.art = parts[3];
    parsed.now = {parsed.art, parts[4], parts[6], parts[8]};
    parsed.after = {parsed.art, parts[5], parts[7], parts[9]};
    if (parts[11].matched) parsed.written_over_by = std::stoi(parts[11]);
    lines.push_back(parsed);
  }
  return lines;
}

// The files a record's byte lines leave, on their own, as a directory.
inline Directory record_bytes(const std::vector<ByteLine>& lines, int record) {
  Directory files;
  for (const ByteLine& line : lines) {
    if (line.record != record) continue;
    std::string& bytes = files[line.file];
    if (bytes.size() < line.offset + line.after.size() / 2) {
      bytes.resize(line.offset + line.after.size() / 2, '\0');
    }
    for (std::size_t index = 0; 2 * index < line.after.size(); ++index) {
      bytes[line.offset + index] =
          static_cast<char>(std::stoi(line.after.substr(2 * index, 2), nullptr, 16));
    }
  }
  return files;
}

// "" when the preview's record lines tell the truth about the run from `before` to `after`:
// one line for each record, in order; "now" what the files held before the run; "after" what
// the record's own byte lines write; and the values the run left on the last record of each
// tile, which every earlier record of that tile names.
inline std::string record_lines_mismatch(const std::string& preview, const Directory& before,
                                         const Directory& after) {
  const std::vector<ByteLine> bytes = byte_lines(preview);
  const std::vector<RecordLine> lines = record_lines_of(preview);
  std::map<std::uint32_t, int> last_record;
  for (const RecordLine& line : lines) last_record[line.tile] = line.record;
  for (std::size_t index = 0; index < lines.size(); ++index) {
    const RecordLine& line = lines[index];
    const std::string where = "record " + std::to_string(line.record) + ": ";
    if (line.record != static_cast<int>(index) + 1) return where + "out of order";
    const auto art = file_in(after, art_name_of(line.tile));
    if (!art || art->name != line.art) return where + "names the art file " + line.art;
    TileValues now = tile_values(before, line.tile, Missing::zero);
    now.art = line.art;
    if (line.now != now) return where + "the values now are not the files' before the run";
    TileValues own = tile_values(record_bytes(bytes, line.record), line.tile, Missing::zero);
    own.art = line.art;
    if (line.after != own) return where + "the values after are not its byte lines'";
    const int last = last_record[line.tile];
    if (line.written_over_by != (last == line.record ? 0 : last)) {
      return where + "names record " + std::to_string(line.written_over_by) +
             " as writing over it, but the last of its tile is " + std::to_string(last);
    }
    if (last == line.record && line.after != tile_values(after, line.tile, Missing::dashes)) {
      return where + "the run left other values";
    }
  }
  if (bytes.empty() || lines.size() != static_cast<std::size_t>(bytes.back().record)) {
    return "not one record line for each record";
  }
  return "";
}

}  // namespace brenthusk::testing
