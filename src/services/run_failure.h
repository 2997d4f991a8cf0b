// The one way a run fails: a numbered failure that ends the run at once. Nothing returns a
// failure to its caller, retries or rolls back.
#pragma once

#include <cstdint>

#include "services/failures.h"

namespace brenthusk {

// Where in the run sequence a failure arose: the run step of the failing call, and the
// record being read or handled (0 when none).
struct RunLocation {
  std::uint16_t step = 0;
  std::uint16_t record = 0;
};

// Thrown by fail_run; only the entry catches it. The entry adds the location it was keeping.
struct RunFailure {
  Failure failure = Failure::illegal_function_call;
};

[[noreturn]] void fail_run(Failure failure);

}  // namespace brenthusk
