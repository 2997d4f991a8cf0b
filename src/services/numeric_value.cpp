// Reading a number from the front of a text: decimal numbers in their blank-tolerant window,
// radix numbers behind "&", and the type marks that may follow either.
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

#include "services/failures.h"
#include "services/numeric.h"
#include "services/run_failure.h"

namespace brenthusk {

namespace {

// Counted from where decimal reading starts, with the blanks between digits included; characters
// behind the window are not read as part of the number.
constexpr std::size_t decimal_window_length = 255;
constexpr std::size_t significant_digit_limit = 18;
constexpr int exponent_digits_cap = 32767;
// Lies outside 0 to 255, the range in which real characters are returned, so the two cannot be
// confused.
constexpr int no_character = -1;

// The largest finite double is 1.797693134862315708145...e308: an 18-digit mantissa with
// its leading digit at 10^308 reaches it only when it exceeds these digits.
constexpr std::string_view largest_double_digits = "179769313486231570";
constexpr int largest_double_leading_power = 308;

bool is_ignored_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool is_decimal_digit(int c) {
  return c >= '0' && c <= '9';
}

// A decimal number's window, read past the blanks that it ignores.
struct DecimalCursor {
  std::string_view window;
  std::size_t position = 0;
};

// Moves the cursor past blanks but not past the character it returns; the caller steps over that
// once it accepts it. "1 2 3" therefore reads as 123, and blanks behind a number count towards its
// end.
int peek_decimal(DecimalCursor& cursor) {
  while (cursor.position < cursor.window.size() &&
         is_ignored_blank(cursor.window[cursor.position])) {
    ++cursor.position;
  }
  if (cursor.position == cursor.window.size()) return no_character;
  return static_cast<unsigned char>(cursor.window[cursor.position]);
}

// What a decimal number was written with: its value is digits × 10^power_of_ten.
struct WrittenDecimal {
  // At most 18 digits without leading zeros; empty when the value is zero.
  std::string significant_digits;
  int power_of_ten = 0;
  bool negative = false;
  bool has_digit = false;
  bool has_point = false;
  bool has_exponent_letter = false;
};

// Keeps digits × 10^power_of_ten equal to what was read so far. For "0.0125" the first zero
// changes nothing, the zero behind the point makes the power -1, and 1, 2 and 5 bring it to -4:
// 125 × 10^-4. Leading zeros do not use up the digit limit, and digits past the limit behind the
// point are dropped.
void add_mantissa_digit(WrittenDecimal& number, char digit) {
  number.has_digit = true;
  if (number.significant_digits.empty() && digit == '0') {
    if (number.has_point) --number.power_of_ten;
  } else if (number.significant_digits.size() < significant_digit_limit) {
    number.significant_digits.push_back(digit);
    if (number.has_point) --number.power_of_ten;
  } else if (!number.has_point) {
    // Digits past the limit are taken as zeros but still move the point.
    ++number.power_of_ten;
  }
}

// An exponent letter without digits behind it counts as an exponent of 0, so "5E" reads as 5.
int read_exponent(DecimalCursor& cursor) {
  bool negative = false;
  const int sign = peek_decimal(cursor);
  if (sign == '+' || sign == '-') {
    negative = sign == '-';
    ++cursor.position;
  }
  int exponent = 0;
  for (int c = peek_decimal(cursor); is_decimal_digit(c); c = peek_decimal(cursor)) {
    ++cursor.position;
    exponent = exponent * 10 + (c - '0');
    // Holding the value at the cap on each pass keeps the next multiplication by ten within int,
    // however many digits follow.
    if (exponent > exponent_digits_cap) exponent = exponent_digits_cap;
  }
  return negative ? -exponent : exponent;
}

WrittenDecimal read_written_decimal(DecimalCursor& cursor) {
  WrittenDecimal number;
  const int sign = peek_decimal(cursor);
  if (sign == '+' || sign == '-') {
    number.negative = sign == '-';
    ++cursor.position;
  }
  for (int c = peek_decimal(cursor);; c = peek_decimal(cursor)) {
    if (is_decimal_digit(c)) {
      add_mantissa_digit(number, static_cast<char>(c));
    } else if (c == '.' && !number.has_point) {
      number.has_point = true;
    } else {
      // A second point ends the mantissa like any other character: "1.2.3" gives 1.2 with the
      // cursor on the second point.
      break;
    }
    ++cursor.position;
  }
  const int letter = peek_decimal(cursor);
  if (letter == 'E' || letter == 'e' || letter == 'D' || letter == 'd') {
    ++cursor.position;
    number.has_exponent_letter = true;
    // Added, because the mantissa may have moved the power already: "1.25E3" has -2 from its two
    // decimals, and 3 more makes 125 × 10^1.
    number.power_of_ten += read_exponent(cursor);
  }
  return number;
}

bool reaches_largest_double(const std::string& digits, int leading_power) {
  if (leading_power != largest_double_leading_power) {
    return leading_power > largest_double_leading_power;
  }
  std::string padded = digits;
  // With equal lengths and a non-zero first digit, comparing the strings compares the numbers:
  // "18" becomes 18 followed by 16 zeros, which is above the limit's 1797...
  padded.resize(largest_double_digits.size(), '0');
  return padded > largest_double_digits;
}

// Correctly rounded: the kept digits go through the standard conversion as one exact text.
double decimal_magnitude(const WrittenDecimal& number) {
  const std::string& digits = number.significant_digits;
  if (digits.empty()) return 0.0;
  // The power of ten of the first digit: "125" with power -2 gives -2 + 3 - 1 = 0, as in 1.25.
  const int leading_power = number.power_of_ten + static_cast<int>(digits.size()) - 1;
  if (reaches_largest_double(digits, leading_power)) fail_run(Failure::overflow);

  // Needs at most 18 digits, the "e" and a signed five-digit exponent, 25 characters in all, so
  // the unchecked writes below stay inside.
  std::array<char, 48> text{};
  char* end = text.data();
  for (char digit : digits) *end++ = digit;
  *end++ = 'e';
  end = std::to_chars(end, text.data() + text.size(), number.power_of_ten).ptr;

  double magnitude = 0.0;
  const auto result = std::from_chars(text.data(), end, magnitude, std::chars_format::scientific);
  if (result.ec == std::errc::result_out_of_range) {
    // Too small for even the least subnormal; too large was ruled out above.
    if (leading_power < 0) return 0.0;
    fail_run(Failure::overflow);
  }
  return magnitude;
}

bool is_type_mark(int c) {
  return c == '#' || c == '!' || c == '%' || c == '&';
}

// "#", "!" and no mark accept every value. "%" and "&" want a number written whole as well as one
// in range: "12%" passes, "1.0%" and "1E2%" fail although their values are whole, and "40000" fits
// "&" but not "%".
void check_decimal_type_mark(int mark, const WrittenDecimal& number, double value) {
  if (mark != '%' && mark != '&') return;
  const bool written_whole = number.has_digit && !number.has_point && !number.has_exponent_letter;
  const double lowest = mark == '%' ? -32768.0 : -2147483648.0;
  const double highest = mark == '%' ? 32767.0 : 2147483647.0;
  if (!written_whole || value < lowest || value > highest) fail_run(Failure::type_mismatch);
}

NumberReading decimal_reading(std::string_view from_first_character) {
  DecimalCursor cursor{from_first_character.substr(0, decimal_window_length)};
  const WrittenDecimal number = read_written_decimal(cursor);
  const double magnitude = decimal_magnitude(number);
  // Zero is always positive zero, whatever sign was written.
  const double value = number.negative && magnitude != 0.0 ? -magnitude : magnitude;
  // Blanks are skipped here too, so the mark in "12 %" belongs to the number.
  const int mark = peek_decimal(cursor);
  check_decimal_type_mark(mark, number, value);
  if (is_type_mark(mark)) ++cursor.position;
  return {value, number.has_digit, cursor.position};
}

int radix_digit_value(char c, unsigned radix) {
  int digit = -1;
  if (c >= '0' && c <= '9') digit = c - '0';
  if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
  if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
  // A digit too large for the radix ends the number: "&18" is octal 1, with the 8 left unread.
  return digit >= 0 && static_cast<unsigned>(digit) < radix ? digit : -1;
}

// `text` begins with the "&". Nothing inside a radix number is skipped.
NumberReading radix_reading(std::string_view text) {
  std::size_t position = 1;
  // Octal unless an H follows: "&17" and "&O17" are both 15, "&H1F" is 31.
  unsigned radix = 8;
  if (position < text.size()) {
    const char prefix = text[position];
    if (prefix == 'H' || prefix == 'h') {
      radix = 16;
      ++position;
    } else if (prefix == 'O' || prefix == 'o') {
      ++position;
    }
  }
  bool negative = false;
  if (position < text.size() && (text[position] == '+' || text[position] == '-')) {
    negative = text[position] == '-';
    ++position;
  }

  // The digits' low 32 bits make the value; the true magnitude, held up to just past 32
  // bits, decides whether an "&" mark fits.
  constexpr std::uint64_t beyond_32_bits = std::uint64_t{1} << 33;
  std::uint32_t low_bits = 0;
  std::uint64_t magnitude = 0;
  bool has_digit = false;
  for (; position < text.size(); ++position) {
    const int digit = radix_digit_value(text[position], radix);
    if (digit < 0) break;
    has_digit = true;
    // Unsigned arithmetic wraps, so only the low 32 bits remain however many digits there are.
    low_bits = low_bits * radix + static_cast<std::uint32_t>(digit);
    magnitude = magnitude * radix + static_cast<std::uint64_t>(digit);
    // The cap keeps the product from overflowing 64 bits and stays above both limits tested for
    // "&", so a number once too large remains so.
    if (magnitude > beyond_32_bits) magnitude = beyond_32_bits;
  }
  // Negates in two's complement: "&H-1" gives 32 one bits, which read as -1.
  const std::uint32_t bits = negative ? 0u - low_bits : low_bits;
  const auto as_int32 = static_cast<std::int32_t>(bits);

  const int mark =
      position < text.size() ? static_cast<unsigned char>(text[position]) : no_character;
  // Tested on the 32-bit value, before the 16-bit reading below: "&HFFFF%" is 65535 here and
  // fails, while "&HFFFF" without a mark gives -1.
  if (mark == '%' && (!has_digit || as_int32 < -32768 || as_int32 > 32767)) {
    fail_run(Failure::type_mismatch);
  }
  if (mark == '&') {
    // A minus sign allows one more, down to -2147483648. The true magnitude is tested, so
    // "&HFFFFFFFF&" fails, although without the mark it gives -1.
    const std::uint64_t most = negative ? std::uint64_t{1} << 31 : (std::uint64_t{1} << 31) - 1;
    if (!has_digit || magnitude > most) fail_run(Failure::type_mismatch);
  }

  if (is_type_mark(mark)) ++position;
  // Bits that fit in 16 are read as a signed 16-bit number unless "&" asks for 32: "&HFFFF" is -1,
  // "&HFFFF&" is 65535, and "&H10000" is 65536 either way.
  if ((bits >> 16) == 0 && mark != '&') {
    const auto low_half = static_cast<std::int16_t>(static_cast<std::uint16_t>(bits));
    return {static_cast<double>(low_half), has_digit, position};
  }
  return {static_cast<double>(as_int32), has_digit, position};
}

}  // namespace

NumberReading read_number(std::string_view text) {
  std::size_t first = 0;
  while (first < text.size() &&
         (text[first] == ' ' || text[first] == '\t' || text[first] == '\n')) {
    ++first;
  }
  const std::string_view rest = text.substr(first);
  NumberReading number =
      !rest.empty() && rest.front() == '&' ? radix_reading(rest) : decimal_reading(rest);
  // Both readers count from the first character behind the leading blanks: for "  12," they report
  // 2, and the caller gets 4.
  number.end += first;
  return number;
}

// Drops has_digit, so a written 0 and a text without a number look alike; overflow and type mark
// failures still end the run.
double numeric_value(std::string_view text) {
  return read_number(text).value;
}

}  // namespace brenthusk
