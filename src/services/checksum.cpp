#include "services/checksum.h"

#include <array>
#include <cstddef>

namespace brenthusk {

namespace {

constexpr std::uint32_t polynomial = 0xEDB88320u;

// Eight bytes at a time ("slicing by 8"): table k gives the CRC of a byte followed by k zero
// bytes, so that the eight bytes of a word are looked up independently and folded in one
// step. Plain table lookups on every machine; no instructions of a particular CPU.
constexpr std::size_t slices = 8;
using SliceTables = std::array<std::array<std::uint32_t, 256>, slices>;

constexpr SliceTables crc_tables() {
  SliceTables tables{};
  for (std::uint32_t byte = 0; byte < 256; ++byte) {
    std::uint32_t value = byte;
    for (int bit = 0; bit < 8; ++bit) value = (value & 1u) ? (value >> 1) ^ polynomial : value >> 1;
    tables[0][byte] = value;
  }
  for (std::size_t slice = 1; slice < slices; ++slice) {
    for (std::size_t byte = 0; byte < 256; ++byte) {
      const std::uint32_t before = tables[slice - 1][byte];
      tables[slice][byte] = (before >> 8) ^ tables[0][before & 0xFFu];
    }
  }
  return tables;
}

constexpr SliceTables tables = crc_tables();

// Four bytes as the CRC takes them, first byte lowest, whatever the machine's byte order.
std::uint32_t low_first(const unsigned char* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

std::uint32_t folded_byte(std::uint32_t crc, unsigned char byte) {
  return tables[0][(crc ^ byte) & 0xFFu] ^ (crc >> 8);
}

}  // namespace

std::uint32_t crc32(std::string_view bytes, std::uint32_t before) {
  std::uint32_t crc = ~before;
  const auto* next = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t left = bytes.size();
  for (; left >= slices; left -= slices, next += slices) {
    const std::uint32_t low = crc ^ low_first(next);
    const std::uint32_t high = low_first(next + 4);
    crc = tables[7][low & 0xFFu] ^ tables[6][(low >> 8) & 0xFFu] ^ tables[5][(low >> 16) & 0xFFu] ^
          tables[4][low >> 24] ^ tables[3][high & 0xFFu] ^ tables[2][(high >> 8) & 0xFFu] ^
          tables[1][(high >> 16) & 0xFFu] ^ tables[0][high >> 24];
  }
  for (; left > 0; --left, ++next) crc = folded_byte(crc, *next);
  return ~crc;
}

}  // namespace brenthusk
