// Conversions of floating values to integers and to single precision, the floor and the
// integer remainder. The run never changes the rounding mode, so nearbyint rounds to
// nearest with ties to even.
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "services/failures.h"
#include "services/numeric.h"
#include "services/run_failure.h"

namespace brenthusk {

namespace {

// Halfway between the largest finite single and 2^128: from here on (ties go to the even
// 2^128) rounding gives infinity.
constexpr double single_overflow_threshold = 0x1.ffffffp127;

double rounded_within(double value, double lowest, double highest) {
  const double rounded = std::nearbyint(value);
  // A NaN fails both comparisons, so it is caught here as well.
  if (!(rounded >= lowest && rounded <= highest)) fail_run(Failure::overflow);
  return rounded;
}

}  // namespace

std::int16_t round_to_int16(double value) {
  return static_cast<std::int16_t>(rounded_within(value, -32768.0, 32767.0));
}

std::int32_t round_to_int32(double value) {
  return static_cast<std::int32_t>(rounded_within(value, -2147483648.0, 2147483647.0));
}

double floor_value(double value) {
  return std::floor(value);
}

float to_single(double value) {
  const double magnitude = std::fabs(value);
  if (!(magnitude < single_overflow_threshold)) fail_run(Failure::overflow);
  // Above the largest single but below the threshold still rounds down to it; said
  // outright so that no conversion ever meets a value outside the single range.
  if (magnitude > FLT_MAX) return value < 0 ? -FLT_MAX : FLT_MAX;
  return static_cast<float>(value);
}

std::int32_t remainder32(std::int32_t dividend, std::int32_t divisor) {
  // The machine's remainder by 0 is undefined and traps.
  if (divisor == 0) fail_run(Failure::division_by_zero);
  // Every remainder by -1 is 0; asking the machine for INT32_MIN % -1 would trap.
  if (divisor == -1) return 0;
  return dividend % divisor;
}

}  // namespace brenthusk
