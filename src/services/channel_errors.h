// How a refusal of the platform turns into a failure number, by what was being done.
#pragma once

#include "platform/platform.h"
#include "services/channels.h"
#include "services/failures.h"

namespace brenthusk {

// An open (or the create behind it) refused, in the given mode.
Failure open_failure(platform::IoError error, ChannelMode mode, bool creating);
Failure read_failure(platform::IoError error);
Failure write_failure(platform::IoError error);
Failure seek_failure(platform::IoError error);
Failure close_failure(platform::IoError error);
// Taking the directory's lock, or holding the list: another run holds the directory (70), or
// that run has disposed of the list (53); a system that cannot lock there gives 75.
Failure lock_failure(platform::IoError error);
// Bringing a written file or the directory to stable storage: 61 for no room, 67 at the limit
// of open files, else 57.
Failure flush_failure(platform::IoError error);

}  // namespace brenthusk
