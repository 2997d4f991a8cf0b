// How a refusal of the platform turns into a failure number, by what was being done.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "services/channels.h"
#include "services/failures.h"
#include "services/run_failure.h"

namespace brenthusk {

// What the help line says about a failing request on a file. The system's own words are
// asked for only when the system refused: a short write has none. A directory that could not
// be listed is what failed, whatever the request was.
FileScene file_context(platform::Platform& system, const std::string& name, FileStep step,
                       const platform::Refusal& refusal, std::uint64_t offset = 0);

// An open of an existing entry refused, in the given mode.
Failure open_failure(const platform::Refusal& refusal, ChannelMode mode);
// The create behind an open in the given mode refused, where the entry was missing.
Failure create_failure(const platform::Refusal& refusal, ChannelMode mode);
Failure read_failure(const platform::Refusal& refusal);
Failure write_failure(const platform::Refusal& refusal);
Failure seek_failure(const platform::Refusal& refusal);
Failure close_failure(const platform::Refusal& refusal);
// Taking the directory's lock, or holding the list: another run holds the directory (70), or
// that run has disposed of the list (53); a system that cannot lock there gives 75.
Failure lock_failure(const platform::Refusal& refusal);
// Bringing a written file or the directory to stable storage: 61 for no room, 67 at the limit
// of open files, else 57.
Failure flush_failure(const platform::Refusal& refusal);

}  // namespace brenthusk
