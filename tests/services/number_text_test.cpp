/*
 * Checks the text number_text gives for singles and 16-bit integers, with a blank in the sign's
 * place where no minus is due. Finite singles go through expect_texts as rows of value and text;
 * integers and non-finite values have loops of their own. The rows for singles pin down seven
 * significant digits at most, the choice of fixed or exponent form, and the rounding of the last
 * digit.
 */
#include <bit>
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "services/text.h"

namespace brenthusk {
namespace {

struct FloatCase {
  float value;
  const char* text;
};

float from_bits(std::uint32_t bits) {
  return std::bit_cast<float>(bits);
}

void expect_texts(std::initializer_list<FloatCase> cases) {
  for (const FloatCase& c : cases) {
    // The bits identify the single exactly, -0 and subnormals included. std::hex comes after the
    // value so that it acts on the bits alone.
    SCOPED_TRACE(::testing::Message() << "value " << c.value << " (bits 0x" << std::hex
                                      << std::bit_cast<std::uint32_t>(c.value) << ")");
    EXPECT_EQ(number_text(c.value), c.text);
  }
}

// 9999999 fills seven digits and stays fixed; 10000000 needs eight and takes an exponent. Below
// one the decimals count: .0123456 has seven and stays fixed, .01234567 would have eight and
// becomes 1.234567E-02.
TEST(NumberTextOfSingle, FixedAndExponentForms) {
  expect_texts({
      {0.0f, " 0"},
      {0.5f, " .5"},
      {-0.5f, "-.5"},
      {1.5f, " 1.5"},
      {4.0f, " 4"},
      {300.0f, " 300"},
      {1234.5678f, " 1234.568"},
      {1234567.0f, " 1234567"},
      {9999999.0f, " 9999999"},
      {10000000.0f, " 1E+07"},
      {12345678.0f, " 1.234568E+07"},
      {15000000.0f, " 1.5E+07"},
      {2.0f / 3.0f, " .6666667"},
      {0.1234567f, " .1234567"},
      {0.0123456f, " .0123456"},
      {0.01234567f, " 1.234567E-02"},
      {0.0000001f, " .0000001"},
      {0.00000012f, " 1.2E-07"},
      {0.00000005f, " 5E-08"},
      {std::numeric_limits<float>::max(), " 3.402823E+38"},
      // The single nearest 0.1 is a little above it; its 8th digit is 0.
      {0.1f, " .1"},
      {100000000.0f, " 1E+08"},
  });
}

TEST(NumberTextOfSingle, NegativeValuesCarryTheSign) {
  expect_texts({
      {-0.0f, " 0"},
      {-1234.5678f, "-1234.568"},
      {-12345678.0f, "-1.234568E+07"},
      {-0.0123456f, "-.0123456"},
      {std::numeric_limits<float>::lowest(), "-3.402823E+38"},
  });
}

// Half to even would leave 1234568.5 at 1234568; the expected text is 1234569.
TEST(NumberTextOfSingle, EighthDigitOfExactlyFiveRoundsUp) {
  // Exact values of eight digits ending in 5: always up, whatever the 7th digit.
  expect_texts({
      {1234567.5f, " 1234568"},
      {1234568.5f, " 1234569"},
      {123456.75f, " 123456.8"},
      {16777215.0f, " 1.677722E+07"},
  });
}

TEST(NumberTextOfSingle, OnlyTheEighthDigitDecides) {
  // 1.0000154972...: rounding to eight digits first would make the 8th digit a 5.
  expect_texts({{from_bits(0x3f800082u), " 1.000015"}});
}

// The carry turns 9999999 into 10000000, so the exponent rises by one and the zeros drop off:
// 99999997952 gives 1E+11.
TEST(NumberTextOfSingle, CarryAddsADigit) {
  // Each exact value begins 9999999 with an 8th digit of 5 or more.
  expect_texts({
      {from_bits(0x3c23d70au), " .01"},      // 0.0099999997764...
      {from_bits(0x358637bdu), " .000001"},  // 9.9999999747...E-07
      {from_bits(0x51ba43b7u), " 1E+11"},    // 99999997952
      {from_bits(0x02081ceau), " 1E-37"},    // 9.9999999109...E-38
  });
}

// The largest subnormal and the smallest normal differ from the eighth digit on, so they share one
// text.
TEST(NumberTextOfSingle, SubnormalsAndSmallestNormal) {
  expect_texts({
      {from_bits(0x00000001u), " 1.401298E-45"},
      {from_bits(0x00000002u), " 2.802597E-45"},
      {from_bits(0x007fffffu), " 1.175494E-38"},
      {std::numeric_limits<float>::min(), " 1.175494E-38"},
      {-from_bits(0x00000001u), "-1.401298E-45"},
  });
}

TEST(NumberTextOfSingle, NonFiniteValuesGiveAShortText) {
  for (const float value :
       {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
        std::numeric_limits<float>::quiet_NaN()}) {
    SCOPED_TRACE(value);
    const std::string text = number_text(value);
    EXPECT_GE(text.size(), 2u);
    // Thirteen characters is the length of the longest finite form, such as -1.234568E+07.
    EXPECT_LE(text.size(), 13u);
  }
}

TEST(NumberTextOfInteger, SignPositionAndDigits) {
  const struct {
    // The 16-bit type makes the call pass an integer, not a single. -32768 has no positive
    // counterpart in this type.
    std::int16_t value;
    const char* text;
  } cases[] = {{0, " 0"}, {7, " 7"}, {32767, " 32767"}, {-1, "-1"}, {-32768, "-32768"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(number_text(c.value), c.text);
  }
}

}  // namespace
}  // namespace brenthusk
