#include "services/checksum.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace brenthusk
