// A hand-over of the list that was killed after it claimed the list (see
// FileSystem::remove_file_if_unchanged) leaves it under a claim name, `<list>.brenthusk-<index>`.
// The next run finishes it before it reads a list, as the next undo does.
#pragma once

#include "platform/platform.h"

namespace brenthusk {

// When the journal's newest record is a run's and a claim file of its list stands under exactly
// that name: one holding that run's list goes (the hand-over was deleting it); any other is
// given back the list's name where that is free, else left, and standard error says so. Looks
// at the journal as the tool spells it (one of another spelling is left to --undo), reads its
// tail and the record's parts before its list, and looks at the one claim name; only when that
// exists is more read. The journal's refusals end the run as its checks would; the claim's own
// end it only where looking at the name is refused. For a run, with the directory locked,
// before intake.
void finish_stopped_hand_over(platform::Platform& system);

}  // namespace brenthusk
