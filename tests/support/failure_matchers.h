// Asserting a failure by its number.
#pragma once

#include "services/run_failure.h"

namespace brenthusk::testing {

// Runs `action` and gives the number of the failure it raised, or -1 when it raised none.
template <typename Action>
int failure_of(Action&& action) {
  try {
    action();
  } catch (const RunFailure& failure) {
    return failure.number;
  }
  return -1;
}

}  // namespace brenthusk::testing
