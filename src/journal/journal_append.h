// The undo journal every run keeps in the game directory, !UNDO.DAT: before its first write,
// the run adds one record that holds everything needed to put the directory back as it was
// (`brenthusk --undo`, undo/undo_run.h). Its format is in journal_codec.h and
// journal_framing.h.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "journal/journal_records.h"
#include "platform/platform.h"
#include "services/file_checks.h"

namespace brenthusk {

// The journal keeps the newest runs within 16 MiB. A record that would take it past that has
// the oldest records dropped, until the rest and the new one take at most 8 MiB, so that it is
// shortened once in a while rather than at every run; the newest record is kept whatever its
// size. The shortened journal begins with a record of how many runs were dropped in all and
// when the newest of them ran, so that --history and --undo can say so.
struct JournalBounds {
  std::uint64_t limit = 16u << 20;
  std::uint64_t shortened_size = 8u << 20;
};

// The shortened journal is written under this name first, then takes the journal's place in
// one rename, so that a run stopped meanwhile leaves the journal whole. A run stopped there
// may leave this file behind; the next shortening removes it where it begins as a journal
// does, and refuses any other file of this name.
inline constexpr std::string_view journal_work_name = "!UNDO.NEW";

// Looks at the journal as the append will meet it, reading no more than its header: its
// entry (a link, a special file, a directory, a journal of several names or one that may not
// be written, a missing one where the directory takes no new entry) and whether this tool can
// add to it. Raises the failure, and the help line, that the append would give. For the
// checks before the first write, so that a preview finds the refusal the run would meet.
void check_journal(platform::Platform& system, FileChecks& checks);

// Runs a step of the run that reads the journal before its checks (finishing what a stopped
// run left): whatever stops it, the help line says first that it was the journal, as for the
// journal's own checks.
void as_journal_step(const std::function<void()>& step);

// Adds the record to the journal and brings it to the disk, and the directory too when the
// journal is new, before it returns: one append and one flush, behind three small reads of
// the journal's header and newest record. Call it after the checks and before the first
// patch, with the run at step 0004 and record 0.
//
// A journal that cannot be written ends the run through fail_run with the number the
// failing operation gives (61, 67, 70, 75 ...), its help line saying that the run keeps an
// undo journal and why it could not. The journal then holds no new record, as far as the
// system lets it be put back: a plain append cuts the record's bytes off again, or removes the
// journal it created; what a stopped run left unfinished at the end (the beginning of an
// record, or of the file header) it has cut off first, since nothing was patched behind it,
// and that stays cut off. A shortening leaves the journal as it was until the shortened
// journal has taken its place by the rename; after that, the shortened journal stays, without
// the new record. A journal this tool cannot add to (not one of its journals, or written by a
// newer version) is left as it was: 75. `bounds` are for tests, which shorten a journal
// without making one of 16 MiB first.
//
// Gives the runs this append dropped, and the time of the newest run dropped so far: a count
// of 0 when it dropped none.
RunsDropped append_journal_record(platform::Platform& system, const RunRecord& run,
                                  const JournalBounds& bounds = {});

// The list a record keeps, read from its file by the append rather than given in the record.
struct ListFile {
  std::string entry;  // as stored
  // The list as the run read it; the file must still be that one, unchanged (70 otherwise),
  // so that the journal keeps the list the run applies.
  std::optional<platform::FileState> read_as;
};

// The same, for a record whose list_bytes are empty: the list's bytes are read from its file.
// A list of up to 256 KiB is read whole into the record, which the append above then writes in
// one piece; a larger one is copied into the journal a block at a time, so that a run holds no
// list in memory whole. The record is taken by value, so that a caller done with it hands it
// over and the list goes into it without a copy of the rest.
RunsDropped append_journal_record(platform::Platform& system, RunRecord run, const ListFile& list,
                                  const JournalBounds& bounds = {});

}  // namespace brenthusk
