// The run's spine: the phases of a run in their fixed order, and both endings; and the
// preview, which goes through them up to the first write.
#pragma once

#include "platform/platform.h"
#include "services/run_steps.h"

namespace brenthusk {

// Runs the whole assignment once in the current directory and gives the exit status: 0 after
// the normal end, the failure's number after the failure ending.
int run_assignment(platform::Platform& system);

// Does everything a run does up to its first write, reading where the run would write, and
// shows the plan on standard output; writes, creates, locks and deletes nothing. A list or
// directory the run would refuse gets the run's own report and exit status.
int preview_assignment(platform::Platform& system);

}  // namespace brenthusk
