/*
 * Checks how numeric_value turns text into a double and how read_number reports where the number
 * ends. Leading blanks are skipped, then comes a decimal number, or a hexadecimal or octal one
 * behind an ampersand, then perhaps a type mark that the number must fit. Text without a number
 * reads as 0 and is no failure; what fails is a value too large, or a mark that does not fit. Rows
 * go through expect_reads when a value is due and through expect_fails when a failure is due.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "services/failures.h"
#include "services/numeric.h"
#include "support/raised_failure.h"

namespace brenthusk {
namespace {

using testing::failure_of;

struct ReadCase {
  std::string text;
  double expected;
};

void expect_reads(const std::vector<ReadCase>& cases) {
  for (const ReadCase& c : cases) {
    SCOPED_TRACE("text: \"" + c.text + "\"");
    double value = -1.0;
    // A failure raised here ends the helper, because value would still hold its starting -1.0 and
    // the comparisons below would mean nothing.
    ASSERT_EQ(failure_of([&] { value = numeric_value(c.text); }), std::nullopt);
    EXPECT_EQ(value, c.expected);
    // 0.0 and -0.0 compare equal, so the sign needs a check of its own.
    EXPECT_EQ(std::signbit(value), std::signbit(c.expected));
  }
}

struct FailCase {
  std::string text;
  Failure failure;
};

void expect_fails(const std::vector<FailCase>& cases) {
  for (const FailCase& c : cases) {
    SCOPED_TRACE("text: \"" + c.text + "\"");
    EXPECT_EQ(failure_of([&] { numeric_value(c.text); }), c.failure);
  }
}

// Blanks inside a decimal number are skipped, so "1 2" is 12 and "1 E - 2" is 0.01. An exponent
// without digits counts as 0: in "1e+-2" the second sign fits nothing, which leaves 1. In "12x%"
// the x ends the reading before the mark is reached.
TEST(NumericValue, ReadsDecimalNumbersAndStopsAtTheFirstCharacterThatFitsNothing) {
  expect_reads({
      {"", 0.0},         {"abc", 0.0},      {"  -3", -3.0},   {"\t\n 7", 7.0}, {"12abc", 12.0},
      {"1 2", 12.0},     {"1 000", 1000.0}, {"1\r\n2", 12.0}, {".5", 0.5},     {"5.", 5.0},
      {"-.5E1", -5.0},   {"1.5E2", 150.0},  {"1D2", 100.0},   {"1d2", 100.0},  {"1e-2", 0.01},
      {"1 E - 2", 0.01}, {"1.2.3", 1.2},    {"1e", 1.0},      {"1e+", 1.0},    {"1e+-2", 1.0},
      {"+-3", 0.0},      {"1,5", 1.0},      {"+42", 42.0},    {"007", 7.0},    {"0.001", 0.001},
      {"12x%", 12.0},
  });
}

// The minus is dropped even when the zero comes from underflow, as with -1E-400.
TEST(NumericValue, ZeroIsAlwaysPositive) {
  expect_reads({
      {"-0", 0.0},
      {"-0.000", 0.0},
      {"-", 0.0},
      {"-E5", 0.0},
      {"-1E-400", 0.0},
  });
}

// Underflow is no failure. Half the smallest subnormal is about 2.47E-324, so 2.5E-324 rounds up
// to that subnormal and 2E-324 falls to 0.
TEST(NumericValue, RoundsTheWrittenDigitsCorrectlyWithTiesToEven) {
  expect_reads({
      {"0.1", 0.1},
      {"9007199254740993", 9007199254740992.0},  // halfway: to the even neighbour
      {"9007199254740995", 9007199254740996.0},
      {"123456789012345678", 123456789012345678.0},
      // Only 18 significant digits count: the 19th digit, 1, is taken as 0, leaving an
      // exact tie between 2^53 and 2^53 + 2.
      {"9007199254740993.001", 9007199254740992.0},
      // Digits past the 18th still move the point.
      {"1234567890123456789012", 1.23456789012345678e21},
      {"4.9406564584124654E-324", std::numeric_limits<double>::denorm_min()},
      {"2.5E-324", std::numeric_limits<double>::denorm_min()},
      {"2E-324", 0.0},
      {"1E-400", 0.0},
      {"1E-99999", 0.0},
  });
}

// The largest double is 1.79769313486231570814...E308, so among 18-digit numbers the one ending in
// 570 is just below it and the one ending in 571 just above.
TEST(NumericValue, FailsWithOverflowAtTheLargestDoubleAndBeyond) {
  expect_reads({
      {"1.7976931348623157E308", DBL_MAX},
      {"179769313486231570E291", DBL_MAX},
      {"-1.7976931348623157E308", -DBL_MAX},
  });
  expect_fails({
      {"1E400", Failure::overflow},
      {"-1E400", Failure::overflow},
      {"1E99999", Failure::overflow},
      {"1.8E308", Failure::overflow},
      // Above the largest double, though it would round to it.
      {"179769313486231571E291", Failure::overflow},
      // The mark is looked at only once the value stands.
      {"1E400%", Failure::overflow},
  });
}

// The % mark asks for a whole number of 16 bits and & for one of 32 bits, both signed; # and !
// also take a fraction or an exponent. Blanks may stand before the mark.
TEST(NumericValue, AcceptsTypeMarksThatTheNumberFits) {
  expect_reads({
      {"12%", 12.0},
      {"12 %", 12.0},
      {"12#", 12.0},
      {"12!", 12.0},
      {"1.5#", 1.5},
      {"1E2!", 100.0},
      {"12&", 12.0},
      {"32767%", 32767.0},
      {"-32768%", -32768.0},
      {"3 2 7 6 7 %", 32767.0},
      {"2147483647&", 2147483647.0},
      {"-2147483648&", -2147483648.0},
  });
}

// A point or an exponent rules out % and & even when the value is whole: 12% is accepted and 12.0%
// is not. A mark without any digit before it fails too, though the same text without the mark
// reads as 0.
TEST(NumericValue, FailsWithTypeMismatchForAMarkTheNumberDoesNotFit) {
  expect_fails({
      {"12.0%", Failure::type_mismatch},
      {"12.%", Failure::type_mismatch},
      {"1E2%", Failure::type_mismatch},
      {"1E2&", Failure::type_mismatch},
      {"32768%", Failure::type_mismatch},
      {"-32769%", Failure::type_mismatch},
      {"2147483648&", Failure::type_mismatch},
      {"-2147483649&", Failure::type_mismatch},
      {"%", Failure::type_mismatch},
      {"-&", Failure::type_mismatch},
      {"E%", Failure::type_mismatch},
  });
}

TEST(NumericValue, ReadsADecimalNumberOnlyWithinItsWindow) {
  // The lengths put the last character of interest on the window's edge at 255: 1 + 254 zeros, 1 +
  // 253 returns + 1 digit, and 3 + 251 blanks + 1 mark.
  const std::string zeros_254(254, '0');
  const std::string carriage_returns_253(253, '\r');
  const std::string spaces_251(251, ' ');
  expect_reads({
      // The window starts behind the skipped leading blanks.
      {"   1" + zeros_254, 1e254},
      {"1" + zeros_254 + "0", 1e254},
      {"1" + carriage_returns_253 + "2", 12.0},
      {"1" + carriage_returns_253 + "\r2", 1.0},
      // A mark beyond the window is not seen.
      {"1.5" + spaces_251 + "#", 1.5},
      {"1.5" + spaces_251 + " %", 1.5},
  });
  // Here the mark is the 255th character, so it is still seen, and 1.5 does not fit it. One more
  // blank, as in the row above, hides it.
  expect_fails({{"1.5" + spaces_251 + "%", Failure::type_mismatch}});
}

// Without a mark, values from &H8000 to &HFFFF are read as signed 16-bit: 65535 - 65536 = -1. The
// & mark lifts this, so &HFFFF& is 65535. Larger values are read as signed 32-bit instead, which
// leaves &H10000 at 65536 but makes &HFFFFFFFF -1.
TEST(NumericValue, ReadsRadixNumbersWithTheSixteenBitRule) {
  expect_reads({
      {"&H1F", 31.0},
      {"&h1f", 31.0},
      {"&17", 15.0},
      {"&O17", 15.0},
      {"&o17", 15.0},
      {" \t&H10", 16.0},
      {"&HFFFF", -1.0},
      {"&H8000", -32768.0},
      {"&H7FFF", 32767.0},
      {"&HFFFF&", 65535.0},
      {"&H10000", 65536.0},
      {"&HFFFFFFFF", -1.0},
      {"&H80000000", -2147483648.0},
      {"&H-1", -1.0},
      {"&H+F", 15.0},
      {"&O-10", -8.0},
      {"&", 0.0},
      {"&H", 0.0},
      {"&HG", 0.0},
      {"&H1 F", 1.0},
      {"&18", 1.0},
      {"&H1.5", 1.0},
  });
}

TEST(NumericValue, AppliesTypeMarksToRadixNumbers) {
  expect_reads({
      {"&HFFFF#", -1.0},
      {"&H-1%", -1.0},
      {"&H7FFF%", 32767.0},
      {"&HFFFFFFFF%", -1.0},  // read as a signed 32-bit number: -1
      {"&H7FFFFFFF&", 2147483647.0},
      {"&H-80000000&", -2147483648.0},
      {"&H1 %", 1.0},  // nothing is skipped, so the blank ends the number
  });
  // The fit is tested before the 16-bit rule applies: &HFFFF% is refused as 65535, although it
  // reads as -1 without the mark. For & the digits are taken without wrapping, so &H80000000& is
  // 2147483648, one too many, while the same digits behind a minus fit.
  expect_fails({
      {"&HFFFF%", Failure::type_mismatch},
      {"&H8000%", Failure::type_mismatch},
      {"&HFFFFFFFF&", Failure::type_mismatch},
      {"&H80000000&", Failure::type_mismatch},
      {"&H-80000001&", Failure::type_mismatch},
      {"&H1FFFFFFFF&", Failure::type_mismatch},
      {"&H%", Failure::type_mismatch},
      {"&&", Failure::type_mismatch},
  });
}

struct ExtentCase {
  std::string text;
  // Tells a written 0 from text that holds no number, since numeric_value gives 0 for both.
  bool has_digit;
  std::size_t end;  // where what stands behind the number begins
};

// The end also covers characters that were taken but added nothing: "12E-" ends at 4, behind its
// unfinished exponent, and "1 000 " at 6, behind its last blank. In "+-3" the first sign is taken
// and the second stops the reading at 1.
TEST(ReadNumber, TellsWhereTheNumberAndItsMarkEnd) {
  const std::string zeros_300(300, '0');
  const std::vector<ExtentCase> cases = {
      {"12", true, 2},
      {"  12abc", true, 4},
      {"12 %x", true, 4},
      {"1 000 ", true, 6},
      {"1.2.3", true, 3},
      {"12E-", true, 4},
      {"7#x", true, 2},
      {"+-3", false, 1},
      {"", false, 0},
      {" . ", false, 3},
      {"&HFFZ", true, 4},
      {"&H1 F", true, 3},
      {"&HFFFF!", true, 7},
      {"&H", false, 2},
      {"\t&O", false, 3},
      // The window of a decimal number ends 255 characters behind its first character.
      {" " + zeros_300 + "450", true, 256},
  };
  for (const ExtentCase& c : cases) {
    // The text is cut to 20 characters to keep the trace of the 304-character row short.
    SCOPED_TRACE("text: \"" + c.text.substr(0, 20) + "\"");
    const NumberReading number = read_number(c.text);
    EXPECT_EQ(number.has_digit, c.has_digit);
    EXPECT_EQ(number.end, c.end);
  }
}

}  // namespace
}  // namespace brenthusk
