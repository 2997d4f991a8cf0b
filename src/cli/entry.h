// The tool's entry: the command line read, and the one piece of work it names done.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace brenthusk {

// `arguments` are the program's arguments behind its own name. Gives the exit status.
int run_brenthusk(platform::Platform& system, const std::vector<std::string>& arguments);

}  // namespace brenthusk
