/*
 * Works a byte at a time with one table lookup per byte; the table is a constant expression, so no
 * start-up order matters.
 */
#include "services/checksum.h"

#include <array>

namespace brenthusk {

namespace {

constexpr std::uint32_t polynomial = 0xEDB88320u;

constexpr std::array<std::uint32_t, 256> crc_table() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t byte = 0; byte < 256; ++byte) {
    std::uint32_t value = byte;
    for (int bit = 0; bit < 8; ++bit) value = (value & 1u) ? (value >> 1) ^ polynomial : value >> 1;
    table[byte] = value;
  }
  return table;
}

constexpr std::array<std::uint32_t, 256> table = crc_table();

}  // namespace

std::uint32_t crc32(std::string_view bytes, std::uint32_t before) {
  // Undoes the closing inversion of an earlier result so that it can continue; the default 0
  // becomes 0xFFFFFFFF.
  std::uint32_t crc = ~before;
  for (const char c : bytes)
    crc = table[(crc ^ static_cast<unsigned char>(c)) & 0xFFu] ^ (crc >> 8);
  return ~crc;
}

}  // namespace brenthusk
