// The failure ending: the numbered report on standard output, every open file closed, and a
// key awaited only on an interactive console.
#pragma once

#include <string>

#include "services/channels.h"
#include "services/run_failure.h"

namespace brenthusk {

// CR LF, the message, " in module QUILTERN at address SSSS:OOOO", CR LF.
std::string failure_report(Failure failure, RunLocation location);

// Whether a failure ends with "Hit any key" on an interactive console: a run does; a preview,
// which a person asked for to read at leisure, does not.
enum class KeyPrompt : bool { none, when_interactive };

// Reports the failure with its help line, closes what is still open (reporting each failing
// close in turn, at the same location) and awaits a key when interactive and `prompt` asks
// for it. Returns the exit status: the number of the first failure. The settings are put back
// by whoever installed them.
int end_with_failure(ChannelTable& channels, const RunFailure& failure, RunLocation location,
                     KeyPrompt prompt = KeyPrompt::when_interactive) noexcept;

}  // namespace brenthusk
