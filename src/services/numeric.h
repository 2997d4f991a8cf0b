// Numeric conversions: reading the list's numbers, rounding to integers, and the single
// precision in which the run keeps positions and tile numbers. Every rounding is to nearest
// with ties to even; only floor_value rounds down.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace brenthusk {

// A number read from the front of a text, with how much of the text it took.
struct NumberReading {
  double value = 0;
  bool has_digit = false;  // a mantissa or radix digit; without one the value is 0
  std::size_t end = 0;     // offset of the first character behind the number and its type mark
};

// Reads a number from the front of a text; fails with 6 (too large) or 13 (a type mark the
// number does not fit). Whatever stands behind the number is left to the caller.
NumberReading read_number(std::string_view text);

// The value of read_number: a text without a number gives 0.
double numeric_value(std::string_view text);

// Round to nearest, ties to even; fail with 6 when the result is out of range.
std::int16_t round_to_int16(double value);
std::int32_t round_to_int32(double value);

// The largest whole number not above the value.
double floor_value(double value);

// Rounds to the nearest single; fails with 6 beyond the single range.
float to_single(double value);

// Remainder with the sign of the dividend; fails with 11 for a zero divisor.
std::int32_t remainder32(std::int32_t dividend, std::int32_t divisor);

// A loop whose counter is kept as a single: `last` is stored as a single once, the pass is
// made while counter <= last, and the counter steps by to_single(counter + 1). The counter is
// a single like every number the run works with, so that its steps and its comparison with
// `last` round as the rest of the run's arithmetic does; up to the 500 records a list may
// hold, it counts exactly.
template <typename Body>
void counted_loop(float first, double last, Body&& body) {
  const float last_single = to_single(last);
  for (float counter = first; counter <= last_single;
       counter = to_single(static_cast<double>(counter) + 1.0)) {
    body(counter);
  }
}

}  // namespace brenthusk
