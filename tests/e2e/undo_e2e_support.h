// What the undo tests compare: each entry of a directory as a listing shows it (name as
// stored, kind, bytes or link target, permission bits, modification time), and a small game
// whose runs they take back.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>

#include "e2e/e2e_support.h"

namespace brenthusk::e2e {

struct EntrySeen {
  char kind = '?';       // 'f' file, 'l' link, 'p' FIFO, 'd' directory, '?' anything else
  std::string contents;  // a file's bytes, a link's target
  unsigned mode = 0;     // permission bits
  std::int64_t modified_ns = 0;
  bool operator==(const EntrySeen&) const = default;
};
using Snapshot = std::map<std::string, EntrySeen>;

inline const std::string journal = "!UNDO.DAT";
inline const std::string first_list = "BARREL.KVX,5,0,450,3\r\nLAMP.KVX,12,1,300,0\r\n";
inline const std::string second_list = "CRATE.KVX,-7,1,451,9\r\nLAMP.KVX,2,0,700,1\r\n";

// Every entry, looked at without following links.
Snapshot snapshot(const ScratchDirectory& directory);

// "" when the two are the same, else the first entry that differs and how. The journal's
// time is never compared; with `journal_begins`, its bytes need only begin with the expected
// ones (an undo leaves the record of the list it put back behind them).
std::string difference(const Snapshot& actual, const Snapshot& expected,
                       bool journal_begins = false);

// A time well in the past with nanoseconds, so that one put back is told from one left new.
void set_old_time(const ScratchDirectory& directory, const std::string& name, int step = 0);

// Game files, an old report and `list` under `list_name`, all of old times.
void lay_out_game(const ScratchDirectory& here, const std::string& list = first_list,
                  const std::string& list_name = "VOXLIST.LST");

RunOptions undo_options();

// The first run of the game applied and then the second list saved with an old time;
// `before` the directory before the first run, `between` before the second.
struct TwoRuns {
  Snapshot before;
  Snapshot between;
  Snapshot after;
};
// The first run alone, `after` left empty.
TwoRuns first_run(const ScratchDirectory& here);
TwoRuns two_runs(const ScratchDirectory& here);

}  // namespace brenthusk::e2e

namespace brenthusk::e2e {

// Lays out the regular files of `seen` in `directory`, with their modes and times.
void lay_out(const ScratchDirectory& directory, const Snapshot& seen);

// A FIFO under `name` and a writer blocked on it until somebody opens it to read; the writer's
// process, or -1 (a failure added) when it could not be made.
pid_t fifo_with_blocked_writer(const ScratchDirectory& directory, const std::string& name);
// The writer must still be waiting: nothing opened its FIFO to read. It is ended either way.
void expect_writer_still_blocked(pid_t writer);

}  // namespace brenthusk::e2e
