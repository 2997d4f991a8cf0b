#include "services/run_failure.h"

namespace brenthusk {

void fail_run(int number) { throw RunFailure{static_cast<std::uint8_t>(number)}; }

}  // namespace brenthusk
