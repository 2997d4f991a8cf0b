// A record a run stopped while appending it left at the journal's end. It is discarded only
// when what can be read of it shows that the run changed nothing: since a run brings its whole
// record to the disk before its first change, a stopped append means no change, and a record
// that says otherwise was cut by something else.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace brenthusk {

enum class TornVerdict : std::uint8_t {
  run_changed_nothing,  // every place it names holds its old bytes, no file it makes exists
  run_changed,          // `changed` shows a change of the run
  cannot_tell,          // too little of it is there to name what the run would change
  not_a_run,            // it names a file no run writes: damaged, and nothing of it looked at
};

struct TornRecord {
  TornVerdict verdict = TornVerdict::cannot_tell;
  std::string changed;
};

// Judges the beginning of a run's record (its header on) against the directory, opening only
// regular files it names, for reading.
TornRecord judge_torn_record(platform::Platform& system, std::string_view beginning);

}  // namespace brenthusk
