// Any text must read as a finite, never negative-zero number, or fail as too large (6) or
// with a type mark the number does not fit (13).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "services/failures.h"
#include "services/numeric.h"
#include "services/run_failure.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const double value = brenthusk::numeric_value(text);
    if (!std::isfinite(value)) std::abort();
    if (value == 0.0 && std::signbit(value)) std::abort();
  } catch (const brenthusk::RunFailure& failure) {
    if (failure.failure != brenthusk::Failure::overflow &&
        failure.failure != brenthusk::Failure::type_mismatch) {
      std::abort();
    }
  }
  return 0;
}
