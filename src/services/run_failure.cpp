#include "services/run_failure.h"

namespace brenthusk {

void fail_run(Failure failure) {
  throw RunFailure{failure};
}

}  // namespace brenthusk
