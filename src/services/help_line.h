// The line on standard error behind each failure report: what failed, where, and what to do,
// in plain words. Standard output keeps the report alone.
#pragma once

#include <string>

#include "services/run_failure.h"

namespace brenthusk {

// "brenthusk: " and the help, ending with a line end.
std::string help_line(const RunFailure& failure);

}  // namespace brenthusk
