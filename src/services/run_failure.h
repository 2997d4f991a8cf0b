// The one way a run fails: a numbered failure that ends the run at once. Nothing returns a
// failure to its caller or rolls back what was written before it.
#pragma once

#include <cstdint>

#include "services/failures.h"

namespace brenthusk {

// Where in the run sequence a failure arose: the run step of the failing call, and the
// record being read or handled (0 when none). Each phase keeps it current as it goes.
struct RunLocation {
  std::uint16_t step = 0;
  std::uint16_t record = 0;
};

// Thrown by fail_run. The entry catches it and runs the failure ending; closing every channel
// also catches it per channel, so that one failing close does not keep the others open.
struct RunFailure {
  Failure failure = Failure::illegal_function_call;
};

[[noreturn]] void fail_run(Failure failure);

}  // namespace brenthusk
