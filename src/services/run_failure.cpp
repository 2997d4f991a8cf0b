/*
 * Throws a RunFailure by value; the form without a context carries std::monostate, the variant's
 * first alternative.
 */
#include "services/run_failure.h"

#include <utility>

namespace brenthusk {

void fail_run(Failure failure) {
  throw RunFailure{failure, {}};
}

void fail_run(Failure failure, FailureContext context) {
  throw RunFailure{failure, std::move(context)};
}

}  // namespace brenthusk
