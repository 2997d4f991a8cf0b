// brenthusk --history: the runs the undo journal holds, one line each, newest first and
// numbered from 1 (what --undo takes back next). Scripts read them, so their columns are
// fixed (and documented in the manual page):
//   run date time records list written created
//   1 2027-01-02 14:55:29 12 VOXLIST.LST SURFACE.DAT,VOXEL.DAT,!SUMMARY.TXT TILES001.ART
// the date and time local, "-" for a field a run of 1.1.0 did not record and for no file.
// Every other line begins with a word of its own: "none" (no journal, or no run in it),
// "stopped", "unfinished", "damaged", "newer" and last "dropped" (the count, then the
// newest dropped run's date and time). Nothing is written, locked or cleared.
#pragma once

#include <string>

#include "journal/journal_history.h"
#include "platform/platform.h"

namespace brenthusk {

inline constexpr std::string_view history_header = "run date time records list written created\n";

// The lines for standard output.
std::string history_text(platform::Host& system, const JournalHistory& history);

struct HistoryListing {
  // 0, or the number of the failure that stopped it, whose help line is on standard error.
  int status = 0;
  std::string text;
};

HistoryListing list_history(platform::Platform& system);

}  // namespace brenthusk
