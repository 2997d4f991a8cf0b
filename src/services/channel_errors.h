// How a refusal of the platform turns into a failure number, by what was being done.
#pragma once

#include "platform/platform.h"
#include "services/channels.h"

namespace brenthusk {

// An open (or the create behind it) refused, in the given mode.
int open_failure(platform::IoError error, ChannelMode mode, bool creating);
int read_failure(platform::IoError error);
int write_failure(platform::IoError error);
int seek_failure(platform::IoError error);
int close_failure(platform::IoError error);

}  // namespace brenthusk
