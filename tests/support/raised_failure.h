// Asserting a failure by what it raised: the failure an action threw, printed by number and
// message.
#pragma once

#include <optional>
#include <ostream>

#include "services/run_failure.h"

namespace brenthusk {

// So that a mismatch prints the number and message.
inline std::ostream& operator<<(std::ostream& out, Failure failure) {
  return out << failure_number(failure) << " " << failure_message(failure);
}

}  // namespace brenthusk

namespace brenthusk::testing {

// Runs `action` and gives the failure it raised, or none.
template <typename Action>
std::optional<Failure> failure_of(Action&& action) {
  try {
    action();
  } catch (const RunFailure& raised) {
    return raised.failure;
  }
  return std::nullopt;
}

// Runs `action` and gives the whole failure it raised, its scene and place with it, or none.
template <typename Action>
std::optional<RunFailure> raised_by(Action&& action) {
  try {
    action();
  } catch (const RunFailure& raised) {
    return raised;
  }
  return std::nullopt;
}

}  // namespace brenthusk::testing
