/*
 * Checks the numeric helpers that narrow a double to an integer or a single, floor it, take a
 * remainder or count a loop. Each test runs a table of inputs, and the edges of a range are split
 * over two tests: the last values that still fit, and the first that raise Failure::overflow. The
 * failing calls run inside failure_of, whose result is compared with the expected failure. Ties go
 * to the even neighbour in the integer and single conversions alike, and this decides which edge
 * values still fit.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "services/failures.h"
#include "services/numeric.h"
#include "support/raised_failure.h"

namespace brenthusk {
namespace {

using testing::failure_of;

constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// The expected value is 32 bits wide so that one table type serves both integer widths.
struct RoundCase {
  double value;
  std::int32_t expected;
};

TEST(RoundToInt16, RoundsHalvesToEven) {
  const std::vector<RoundCase> cases = {
      {0.5, 0},         {1.5, 2},           {2.5, 2},           {3.5, 4},    {-0.5, 0},
      {-1.5, -2},       {-2.5, -2},         {2.4999, 2},        {2.5001, 3}, {32767.49, 32767},
      {32766.5, 32766}, {-32768.5, -32768}, {-32767.5, -32768},
  };
  for (const RoundCase& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(round_to_int16(c.value), c.expected);
  }
}

// The rounded result is what must fit. 32767.5 is a tie that goes to the even 32768 and fails,
// while -32768.5 goes to the even -32768 and passes; -32768.500001 is past the tie and would
// become -32769.
TEST(RoundToInt16, FailsWithOverflowOutsideItsRange) {
  for (double value :
       {32767.5, 32768.0, -32769.0, -32768.500001, infinity, -infinity, not_a_number}) {
    SCOPED_TRACE(value);
    EXPECT_EQ(failure_of([&] { round_to_int16(value); }), Failure::overflow);
  }
}

TEST(RoundToInt32, RoundsHalvesToEven) {
  const std::vector<RoundCase> cases = {
      {10.5, 10},
      {11.5, 12},
      {-10.5, -10},
      {2147483647.49, 2147483647},
      {2147483646.5, 2147483646},
      {-2147483648.5, std::numeric_limits<std::int32_t>::min()},
  };
  for (const RoundCase& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(round_to_int32(c.value), c.expected);
  }
}

// Converting 1e300 or a NaN to an integer is undefined in C++, so the range has to be settled on
// the double, before any cast.
TEST(RoundToInt32, FailsWithOverflowOutsideItsRange) {
  for (double value : {2147483647.5, -2147483649.0, 1e300, infinity, not_a_number}) {
    SCOPED_TRACE(value);
    EXPECT_EQ(failure_of([&] { round_to_int32(value); }), Failure::overflow);
  }
}

// Negative fractions tell floor from truncation: -1/256 gives -1, where a cast to an integer would
// give 0.
TEST(FloorValue, RoundsTowardMinusInfinity) {
  const std::vector<std::pair<double, double>> cases = {
      {2.7, 2.0},         {-0.5, -1.0},       {-1.0, -1.0}, {255.99, 255.0},
      {-1.0 / 256, -1.0}, {255.0 / 256, 0.0}, {3.0, 3.0},
  };
  for (const auto& [value, expected] : cases) {
    SCOPED_TRACE(value);
    EXPECT_EQ(floor_value(value), expected);
  }
}

// Singles from 2^24 on are 2 apart, so 16777217 is a tie between 16777216 and 16777218. A value
// too small for a single is no failure: 1e-46 is less than half the smallest subnormal and becomes
// 0.
TEST(ToSingle, RoundsToTheNearestSingle) {
  const std::vector<std::pair<double, float>> cases = {
      {0.1, 0.1f},
      {16777216.0, 16777216.0f},
      {16777217.0, 16777216.0f},  // halfway: to the even neighbour
      {16777219.0, 16777220.0f},
      {-16777217.0, -16777216.0f},
      {static_cast<double>(FLT_MAX), FLT_MAX},
      {0x1.fffffefffffffp127, FLT_MAX},  // just under halfway to 2^128
      {-0x1.fffffefffffffp127, -FLT_MAX},
      {1e-46, 0.0f},
      {0x1p-149, std::numeric_limits<float>::denorm_min()},
  };
  for (const auto& [value, expected] : cases) {
    SCOPED_TRACE(value);
    EXPECT_EQ(to_single(value), expected);
  }
}

// 0x1.ffffffp127 is exactly halfway between FLT_MAX and 2^128. The tie would go to 2^128, which a
// single can't hold, so this is the first magnitude that fails.
TEST(ToSingle, FailsWithOverflowWhereRoundingWouldGiveInfinity) {
  for (double value : {0x1.ffffffp127, -0x1.ffffffp127, 1e39, infinity, -infinity, not_a_number}) {
    SCOPED_TRACE(value);
    EXPECT_EQ(failure_of([&] { to_single(value); }), Failure::overflow);
  }
}

// -1025 is -1 * 1024 - 1, hence -1 and not 1023. The smallest integer with divisor -1 needs care:
// its quotient, 2^31, does not fit 32 bits, so a plain % is undefined there although the remainder
// is 0.
TEST(Remainder32, KeepsTheSignOfTheDividend) {
  struct Case {
    std::int32_t dividend, divisor, expected;
  };
  const std::vector<Case> cases = {
      {1200, 1024, 176}, {-4, 1024, -4},
      {-1024, 1024, 0},  {-1025, 1024, -1},
      {7, -3, 1},        {-7, -3, -1},
      {0, 1024, 0},      {std::numeric_limits<std::int32_t>::min(), -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dividend) + " % " + std::to_string(c.divisor));
    EXPECT_EQ(remainder32(c.dividend, c.divisor), c.expected);
  }
}

// Unreached by a run, but the branch keeps the machine from a remainder by 0, which traps.
TEST(Remainder32, FailsWithDivisionByZero) {
  EXPECT_EQ(failure_of([] { remainder32(5, 0); }), Failure::division_by_zero);
}

TEST(CountedLoop, PassesWhileTheCounterIsAtMostTheLastValue) {
  struct Case {
    float first;
    double last;
    std::vector<float> passes;
  };
  const std::vector<Case> cases = {
      {1.0f, 0.0, {}},
      {0.0f, 14.0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
      {1.0f, 1.0, {1}},
      {1.0f, 2.5, {1, 2}},
      {-1.5f, 0.0, {-1.5f, -0.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + " to " + std::to_string(c.last));
    std::vector<float> passes;
    counted_loop(c.first, c.last, [&](float counter) { passes.push_back(counter); });
    EXPECT_EQ(passes, c.passes);
  }
}

TEST(CountedLoop, FailsBeforeAnyPassWhenTheLastValueIsBeyondTheSingleRange) {
  int passes = 0;
  EXPECT_EQ(failure_of([&] { counted_loop(0.0f, 1e39, [&](float) { ++passes; }); }),
            Failure::overflow);
  // A count of 0 shows that the last value was refused before the body ran, not after some passes.
  EXPECT_EQ(passes, 0);
}

}  // namespace
}  // namespace brenthusk
