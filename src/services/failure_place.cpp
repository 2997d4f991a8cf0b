/*
 * Rethrows the exception in hand to learn its type, then sends it on as a RunFailure whose missing
 * step or record has been filled in.
 */
#include "services/failure_place.h"

#include <new>

namespace brenthusk {

namespace {

void add_place(RunFailure& failure, FailurePlace known) noexcept {
  if (!failure.place.step) failure.place.step = known.step;
  if (!failure.place.record) failure.place.record = known.record;
}

[[noreturn]] void throw_placed(Failure failure, FailurePlace known) {
  throw RunFailure{failure, {}, known};
}

}  // namespace

void rethrow_with_place(FailurePlace known) {
  try {
    throw;
  } catch (RunFailure& failure) {
    add_place(failure, known);
    // The same object goes on, so the place just added through the reference travels with it.
    throw;
  } catch (const std::bad_alloc&) {
    throw_placed(Failure::out_of_string_space, known);
  } catch (...) {
    throw_placed(Failure::internal_error, known);
  }
}

}  // namespace brenthusk
