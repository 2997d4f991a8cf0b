// A failure takes its place in the run from the code it passes through: a part of the run that
// knows its step or its record does its work through at_step, at_record or at_place, which fill
// in what a failure coming out of it does not carry yet. So the innermost knower of each half
// wins, and the part that raised a failure may give its place at once.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "services/run_failure.h"

namespace brenthusk {

// Only inside a handler: the exception in hand thrown on as a failure, with what `known` adds
// to its place. A RunFailure goes on as itself; memory running out becomes out of string
// space, as the texts are all that a run keeps that can grow; anything else is a fault of the
// tool itself.
[[noreturn]] void rethrow_with_place(FailurePlace known);

template <typename Work>
decltype(auto) with_place(FailurePlace known, Work&& work) {
  try {
    return std::forward<Work>(work)();
  } catch (...) {
    rethrow_with_place(known);
  }
}

template <typename Work>
decltype(auto) at_step(std::uint16_t step, Work&& work) {
  return with_place(FailurePlace{step, std::nullopt}, std::forward<Work>(work));
}

template <typename Work>
decltype(auto) at_record(std::uint16_t record, Work&& work) {
  return with_place(FailurePlace{std::nullopt, record}, std::forward<Work>(work));
}

template <typename Work>
decltype(auto) at_place(RunLocation place, Work&& work) {
  return with_place(FailurePlace{place.step, place.record}, std::forward<Work>(work));
}

}  // namespace brenthusk
