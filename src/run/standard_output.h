// What a command shows on standard output goes out whole, or the command fails as a write of
// any file the tool writes would: 61 for a full disk, 57 for a failing device.
#pragma once

#include <string>

#include "platform/platform.h"

namespace brenthusk {

// Writes `text` to standard output; a refusal raises its failure, on the scene "standard
// output" at the offset where the output stopped.
void show_on_standard_output(platform::Platform& system, const std::string& text);

}  // namespace brenthusk
