// Holding a preview's byte lines to what the run then did: every byte the lines say is there
// now was there before, the last line for each byte is the byte the run left, and every byte
// the run changed has a line. For the in-memory platform and for real directories alike.
#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace brenthusk::testing {

struct ByteLine {
  int record = 0;
  long tile = 0;
  std::string file;
  std::uint64_t offset = 0;
  std::string now;    // hexadecimal, "--" for a byte not there
  std::string after;  // hexadecimal
};

// The byte lines of a preview, between its header and the first empty line.
inline std::vector<ByteLine> byte_lines(const std::string& preview) {
  std::vector<ByteLine> lines;
  std::istringstream text(preview);
  std::string line;
  std::getline(text, line);  // the header
  while (std::getline(text, line) && !line.empty()) {
    std::istringstream fields(line);
    ByteLine parsed;
    fields >> parsed.record >> parsed.tile >> parsed.file >> parsed.offset >> parsed.now >>
        parsed.after;
    lines.push_back(parsed);
  }
  return lines;
}

inline std::string hex_of(unsigned char byte) {
  static constexpr char digits[] = "0123456789ABCDEF";
  return {digits[byte >> 4], digits[byte & 0xF]};
}

using Directory = std::map<std::string, std::string>;  // name as stored to bytes

// "" when the lines tell the truth about the run from `before` to `after`, else what is wrong.
inline std::string preview_mismatch(const std::vector<ByteLine>& lines, const Directory& before,
                                    const Directory& after) {
  std::map<std::pair<std::string, std::uint64_t>, std::string> last;  // the byte each line leaves
  for (const ByteLine& line : lines) {
    const auto old_file = before.find(line.file);
    for (std::size_t index = 0; 2 * index < line.after.size(); ++index) {
      const std::uint64_t offset = line.offset + index;
      std::string now = "--";
      if (old_file != before.end() && offset < old_file->second.size()) {
        now = hex_of(static_cast<unsigned char>(old_file->second[offset]));
      }
      if (line.now.substr(2 * index, 2) != now) {
        return line.file + " offset " + std::to_string(offset) + ": the preview says " +
               line.now.substr(2 * index, 2) + " now, the file held " + now;
      }
      last[{line.file, offset}] = line.after.substr(2 * index, 2);
    }
  }
  for (const auto& [place, byte] : last) {
    const auto file = after.find(place.first);
    if (file == after.end() || place.second >= file->second.size() ||
        hex_of(static_cast<unsigned char>(file->second[place.second])) != byte) {
      return place.first + " offset " + std::to_string(place.second) +
             ": the preview's last line leaves " + byte + ", the run left something else";
    }
  }
  // Every byte the run changed, or added other than as a zero a longer file is padded with.
  for (const auto& [name, bytes] : after) {
    const auto old_file = before.find(name);
    const std::string old_bytes = old_file == before.end() ? "" : old_file->second;
    for (std::size_t offset = 0; offset < bytes.size(); ++offset) {
      const bool existed = offset < old_bytes.size();
      const bool changed = existed ? old_bytes[offset] != bytes[offset] : bytes[offset] != '\0';
      if (changed && last.count({name, offset}) == 0) {
        return name + " offset " + std::to_string(offset) + " changed without a line";
      }
    }
  }
  return "";
}

// The directories in which a preview is held to the run after it: the game's files not there
// yet, stored in lower or mixed case, a tile written by several records, files the run makes
// longer.
struct PreviewDirectory {
  const char* name;
  std::string list;
  Directory files;
};

inline void PrintTo(const PreviewDirectory& directory, std::ostream* out) {
  *out << directory.name;
}

inline const PreviewDirectory preview_directories[] = {
    {"NothingThereYet", "A,1,0,10,1\r\nB,2,1,300,2\r\nC,-3,0,1000,3\r\n", {}},
    {"LowerCaseFiles",
     "A,1,0,10,1\r\nB,2,1,300,2\r\n",
     {{"surface.dat", std::string(600, 'S')},
      {"voxel.dat", std::string(1200, 'V')},
      {"tiles000.art", std::string(2064, 'a')},
      {"tiles001.art", std::string(2064, 'b')}}},
    {"DuplicatesOfATile",
     "A,1,0,7,1\r\nB,2,1,7,2\r\nC,3,0,7,3\r\nD,4,1,8,4\r\n",
     {{"SURFACE.DAT", std::string(8, 'x')}}},
    {"AFileToBeLengthened",
     "A,258,1,255,14\r\n",
     {{"SURFACE.DAT", "short"},
      {"Voxel.Dat", std::string(10, '\xEE')},
      {"TILES000.ART", std::string(1100, 'z')}}},
};

}  // namespace brenthusk::testing
