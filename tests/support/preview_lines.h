// Holding a preview's byte lines to what the run then did: every byte the lines say is there
// now was there before, the last line for each byte is the byte the run left, and every byte
// the run changed has a line. For the in-memory platform and for real directories alike.
#pragma once

#include <cstdint>
#include <map>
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

}  // namespace brenthusk::testing
