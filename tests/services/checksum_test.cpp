#include "services/checksum.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace brenthusk {
namespace {

// The check value every CRC-32 implementation publishes, so that a journal can be checked by
// any other tool.
TEST(Checksum, IsTheCommonCrc32) {
  EXPECT_EQ(crc32(""), 0u);
  EXPECT_EQ(crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(crc32(std::string_view("\0\0\0\0", 4)), 0x2144DF1Cu);
}

TEST(Checksum, GoesOnFromTheBytesBefore) {
  EXPECT_EQ(crc32("56789", crc32("1234")), crc32("123456789"));
}

// The CRC from its definition, a bit at a time: what the word-at-a-time tables must give.
std::uint32_t crc32_by_bits(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char c : bytes) {
    crc ^= static_cast<unsigned char>(c);
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1u) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return ~crc;
}

// Bytes of every value, in no simple pattern.
std::string mixed_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  std::uint32_t state = 12345;
  for (char& c : bytes) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 24);
  }
  return bytes;
}

// Every length around the eight-byte steps, from every start within a word, so that the
// bytes before, between and after the steps all count; and a few lengths of real entries.
TEST(Checksum, EqualsTheDefinitionAtEveryLengthAndStart) {
  const std::string bytes = mixed_bytes(5000);
  for (std::size_t start = 0; start < 8; ++start) {
    for (std::size_t length = 0; length <= 40; ++length) {
      const std::string_view piece = std::string_view(bytes).substr(start, length);
      ASSERT_EQ(crc32(piece), crc32_by_bits(piece)) << "start " << start << ", length " << length;
    }
    for (const std::size_t length : {255u, 256u, 4096u, 4991u}) {
      const std::string_view piece = std::string_view(bytes).substr(start, length);
      ASSERT_EQ(crc32(piece), crc32_by_bits(piece)) << "start " << start << ", length " << length;
    }
  }
}

// Split anywhere, the CRC goes on as over the whole, mid-word or not.
TEST(Checksum, GoesOnFromAnySplit) {
  const std::string bytes = mixed_bytes(37);
  const std::uint32_t whole = crc32(bytes);
  for (std::size_t split = 0; split <= bytes.size(); ++split) {
    const std::string_view all(bytes);
    EXPECT_EQ(crc32(all.substr(split), crc32(all.substr(0, split))), whole) << "split " << split;
  }
}

}  // namespace
}  // namespace brenthusk
