#include "run/tile_words.h"

#include "assign/assignment_table.h"
#include "assign/summary_report.h"

namespace brenthusk {

std::int16_t voxel_id_of(std::string_view bytes) {
  const auto byte = [&](std::size_t index) {
    return index < bytes.size() ? static_cast<unsigned char>(bytes[index]) : 0u;
  };
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(byte(0) | byte(1) << 8));
}

std::string surface_words(unsigned char code) {
  std::string name = surface_column(code);
  name.erase(name.find_last_not_of(' ') + 1);
  return std::to_string(code) + ' ' + name;
}

std::string view_words(unsigned char byte) {
  if (byte == still_view) return "still";
  if (byte == spinning_view) return "spinning";
  return std::to_string(byte);
}

}  // namespace brenthusk
