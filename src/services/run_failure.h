// The one way a run fails: a numbered failure that ends the run at once. Nothing returns a
// failure to its caller, retries or rolls back.
#pragma once

#include <cstdint>

namespace brenthusk {

// Where in the run sequence a failure arose: the run step of the failing call, and the
// record being read or handled (0 when none).
struct RunLocation {
  std::uint16_t step = 0;
  std::uint16_t record = 0;
};

// Thrown by fail_run; only the entry catches it. The entry adds the location it was keeping.
struct RunFailure {
  std::uint8_t number = 0;
};

[[noreturn]] void fail_run(int number);

}  // namespace brenthusk
