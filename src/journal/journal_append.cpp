#include "journal/journal_append.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "journal/journal_file.h"
#include "journal/journal_framing.h"
#include "journal/journal_history.h"
#include "platform/file_state.h"
#include "services/channel_errors.h"
#include "services/channels.h"
#include "services/checksum.h"
#include "services/failures.h"
#include "services/file_checks.h"
#include "services/file_steps.h"

namespace brenthusk {

namespace {

// What the help line says to do about this cause, in place of the failure's own help.
namespace help_text {
constexpr std::string_view list_changed_before_writing =
    "run brenthusk again to apply the list as it is now";
constexpr std::string_view work_name_taken =
    "it is not brenthusk's own; move it away, then run brenthusk again";
// Said ahead of whatever stopped the journal's own steps.
constexpr std::string_view journal_not_written =
    "the run keeps an undo journal and could not write it, so nothing was changed";
}  // namespace help_text

using journal_format::FileHeader;
using platform::IoError;
using platform::Platform;

// Runs its action when it goes without having been told that the work is done: an append
// that stops half-way puts back what it changed. A failure there is passed over; the one that
// stopped the append is the one reported.
class UnlessDone {
 public:
  explicit UnlessDone(std::function<void()> put_back) : put_back_(std::move(put_back)) {}
  ~UnlessDone() {
    if (!put_back_) return;
    try {
      put_back_();
    } catch (...) {
    }
  }
  UnlessDone(const UnlessDone&) = delete;
  UnlessDone& operator=(const UnlessDone&) = delete;
  void done() { put_back_ = nullptr; }

 private:
  std::function<void()> put_back_;
};

// The list's file, just opened, must be the list the run read, unchanged.
void require_as_read(Platform& system, platform::FileHandle handle, const ListFile& list) {
  if (!list.read_as) return;
  const platform::FileState now = system.file_state(handle);
  const platform::AsRead stands = platform::still_as_read(*list.read_as, now);
  if (stands == platform::AsRead::as_read) return;
  // A list that cannot be looked at cannot be shown to be the one read.
  if (stands == platform::AsRead::cannot_tell) {
    fail_on_file(system, read_failure(now.error), list.entry, FileStep::reading, now.error);
  }
  FileScene context = file_context(system, list.entry, FileStep::reading, IoError::none);
  context.system_text = "it was changed since it was read, so nothing was written";
  context.help = help_text::list_changed_before_writing;
  fail_run(Failure::permission_denied, std::move(context));
}

// A list larger than this is copied into the journal a block at a time.
constexpr std::uint64_t largest_list_held = 256 * 1024;

// The record's bytes as they are written: whole, or its beginning and its trailer with the
// list's bytes copied from the list's file between them.
class RecordBytes {
 public:
  explicit RecordBytes(std::string whole) : start_(std::move(whole)) {}
  RecordBytes(std::string start, ListFile list, std::uint64_t list_length)
      : start_(std::move(start)), list_(std::move(list)), list_length_(list_length) {}

  std::uint64_t size() const {
    return start_.size() + (list_.entry.empty() ? 0 : list_length_ + journal_format::trailer_size);
  }

  // Writes `lead` and the record at `offset`: in one write when the record is held whole.
  void write_at(Platform& system, platform::FileHandle handle, const std::string& name,
                std::uint64_t offset, const std::string& lead) const {
    if (list_.entry.empty()) {
      write_or_fail(system, handle, name, offset, lead.empty() ? start_ : lead + start_);
      return;
    }
    write_or_fail(system, handle, name, offset, lead + start_);
    std::uint64_t at = offset + lead.size() + start_.size();
    std::uint32_t crc = crc32(start_);
    OpenedFile list(system, list_.entry, platform::FileAccess::read_only, ChannelMode::reading);
    require_as_read(system, list.handle(), list_);
    for (std::uint64_t from = 0; from < list_length_;) {
      const auto size =
          static_cast<std::size_t>(std::min<std::uint64_t>(journal_block, list_length_ - from));
      const std::string block = read_or_fail(system, list.handle(), list_.entry, from, size);
      if (block.size() != size) {
        // Shortened by someone else while it was copied.
        fail_on_file(system, Failure::device_io_error, list_.entry, FileStep::reading,
                     IoError::none, from);
      }
      crc = crc32(block, crc);
      write_or_fail(system, handle, name, at, block);
      at += size;
      from += size;
    }
    list.close();
    write_or_fail(system, handle, name, at, journal_format::encode_trailer(size(), crc));
  }

 private:
  std::string start_;
  ListFile list_;  // no record when the record is held whole
  std::uint64_t list_length_ = 0;
};

// Cuts the journal back to `length` through a handle of its own, for putting it back after a
// failure, whether or not the append's handle is still open. What fails is passed over.
void cut_back_quietly(Platform& system, const std::string& entry, std::uint64_t length) {
  const platform::OpenResult opened = system.open_file(entry, platform::FileAccess::read_write);
  if (opened.error != IoError::none) return;
  system.resize_file(opened.handle, length);
  system.close_file(opened.handle);
}

// Where the record goes: behind the newest whole record, the beginning of one that a stopped run
// left there cut off; behind damaged bytes, which an append keeps for whoever looks into them
// (a shortening copies whole records alone, and drops them); at the start of a journal that a
// stopped run left without a whole header.
std::uint64_t append_position(const JournalTail& tail) {
  if (tail.header == FileHeader::unfinished) return 0;
  return tail.rest == JournalRest::damaged ? tail.length : tail.end;
}

// The start of the oldest record kept when the journal is shortened: the newest whole records
// that fit in `room`, walked back from `end`.
std::uint64_t kept_start(const OpenJournal& journal, std::uint64_t end, std::uint64_t room) {
  const RecordWalk walk = walk_records_back(journal, end, [&](RecordSpan record) {
    return end - record.start > room ? WalkStep::stop : WalkStep::go_on;
  });
  return walk.at;
}

// Whether the regular file just looked at begins as a journal being written does.
bool begins_as_journal(Platform& system, const std::string& name) {
  const platform::OpenResult opened = system.open_exact(name, platform::FileAccess::read_only);
  if (opened.error != IoError::none) {
    fail_on_file(system, open_failure(opened.error, ChannelMode::reading), name, FileStep::opening,
                 opened.error);
  }
  OpenedFile file(system, name, opened.handle);
  const std::string first =
      read_or_fail(system, opened.handle, name, 0,
                   journal_format::file_header_size + journal_format::record_header_size);
  file.close();
  return journal_format::is_journal_beginning(first);
}

// The journal written anew under the work name, its oldest records dropped and the new record
// behind the rest, then put in the journal's place. The journal itself is untouched until the
// rename, which either happens whole or not at all.
RunsDropped append_shortening(Platform& system, OpenJournal& journal, const JournalTail& tail,
                              const RecordBytes& record_bytes, std::uint64_t shortened_size) {
  const std::uint64_t fixed =
      journal_format::file_header_size + dropped_record_size + record_bytes.size();
  const std::uint64_t room = shortened_size > fixed ? shortened_size - fixed : 0;
  const std::uint64_t first_kept = kept_start(journal, tail.end, room);
  // The runs dropped, with those dropped before, are recorded first in the shortened journal.
  const Dropping dropping = runs_up_to(journal, first_kept);
  const std::string lead = journal_format::file_header() + dropped_record(dropping.runs);

  const std::string work_name(journal_work_name);
  // What a run stopped while shortening left behind, and only that: exactly this name, a
  // plain file that begins as a journal does. A person's file of another spelling, a link or a
  // FIFO is left alone. Whether it is a beginning of what a stopped shortening wrote is not
  // told: that one kept records from a point of its own and wrote its own run's record behind
  // them, which only a walk over every boundary and a comparison of up to 8 MiB could find.
  const platform::EntryStatus left = system.inspect_exact(work_name);
  if (left.error != IoError::none) {
    fail_on_file(system, open_failure(left.error, ChannelMode::positioned_update), work_name,
                 FileStep::opening, left.error);
  }
  const std::string& left_entry = left.entry.empty() ? work_name : left.entry;
  if (left.kind != platform::EntryKind::missing) {
    if (left.kind != platform::EntryKind::regular || left_entry != work_name ||
        !begins_as_journal(system, work_name)) {
      FileScene context = file_context(system, left_entry, FileStep::disposing, IoError::none);
      context.system_text = "stands where the shortened journal is written";
      context.help = help_text::work_name_taken;
      fail_run(Failure::path_file_access_error, std::move(context));
    }
    platform::FileState state;
    state.volume = left.volume;
    state.index = left.index;
    state.size = left.length;
    state.change_time = left.change_time;
    const platform::RemoveResult removed = system.remove_file_if_unchanged(work_name, state);
    if (removed.error != IoError::none && removed.error != IoError::file_missing) {
      fail_on_file(system, write_failure(removed.error), work_name, FileStep::disposing,
                   removed.error);
    }
  }
  create_or_fail(system, work_name, ChannelMode::positioned_update);
  bool renamed = false;
  UnlessDone remove_work([&] {
    if (!renamed) system.remove_file(work_name);
  });
  std::optional<OpenJournal> work = open_journal(system, work_name);
  if (!work) {
    fail_on_file(system, Failure::file_not_found, work_name, FileStep::opening,
                 IoError::file_missing);
  }
  write_or_fail(system, work->handle(), work->entry(), 0, lead);
  std::uint64_t written = lead.size();
  for (std::uint64_t from = first_kept; from < tail.end;) {
    const auto size =
        static_cast<std::size_t>(std::min<std::uint64_t>(journal_block, tail.end - from));
    const std::string block = read_journal_bytes(journal, from, size);
    if (block.size() != size) {
      fail_on_file(system, Failure::device_io_error, journal.entry(), FileStep::reading,
                   IoError::none, from);
    }
    write_or_fail(system, work->handle(), work->entry(), written, block);
    written += size;
    from += size;
  }
  record_bytes.write_at(system, work->handle(), work->entry(), written, "");
  flush_or_fail(system, work->entry());
  // Windows renames only closed files.
  const std::string work_entry = work->entry();
  work->close();
  journal.close();
  const platform::Refusal moved = system.rename_file(work_entry, journal.entry());
  if (moved != IoError::none) {
    fail_on_file(system, write_failure(moved), work_entry, FileStep::renaming, moved);
  }
  renamed = true;
  // Until the directory is on the disk, a power cut could still bring the old journal back;
  // should that fail, the new record goes again, so that the journal holds no run that did
  // not happen.
  UnlessDone cut_entry([&] { cut_back_quietly(system, journal.entry(), written); });
  flush_directory_or_fail(system);
  cut_entry.done();
  remove_work.done();
  return {dropping.runs.count - dropping.carried, dropping.runs.newest_run_time};
}

RunsDropped append_record(Platform& system, const RecordBytes& record_bytes,
                          const JournalBounds& bounds) {
  const std::string name(journal_name);

  std::optional<OpenJournal> journal = open_journal(system, name);
  const bool created = !journal;
  if (created) create_or_fail(system, name, ChannelMode::positioned_update);
  // What the append changed goes again if it stops: a journal it made, or what it added.
  bool changing = created;
  std::uint64_t put_back_length = 0;
  UnlessDone put_back([&] {
    if (!changing) return;
    if (journal) journal->close_quietly();
    if (created) {
      system.remove_file(journal ? journal->entry() : name);
    } else {
      cut_back_quietly(system, journal->entry(), put_back_length);
    }
  });
  if (created) {
    journal = open_journal(system, name);
    if (!journal) {
      // Gone again right after it was created, as the channels' open reports it.
      fail_on_file(system, Failure::file_not_found, name, FileStep::opening, IoError::file_missing);
    }
  }

  const JournalTail tail = read_journal_tail(*journal);
  // Looked at by the checks already; this holds for a journal changed since.
  refuse_unknown_journal(system, tail.header, journal->entry());
  const std::uint64_t at = append_position(tail);
  const std::string lead = at == 0 ? journal_format::file_header() : std::string();
  if (at > 0 && at + record_bytes.size() > bounds.limit) {
    return append_shortening(system, *journal, tail, record_bytes, bounds.shortened_size);
  }
  put_back_length = at;
  changing = true;
  if (tail.length > at) resize_or_fail(system, journal->handle(), journal->entry(), at);
  record_bytes.write_at(system, journal->handle(), journal->entry(), at, lead);
  flush_or_fail(system, journal->entry());
  if (created) flush_directory_or_fail(system);
  journal->close();
  changing = false;
  put_back.done();
  return {};
}

// Runs the append; whatever stops it, the help line says first that it was the journal. A
// journal found to be no journal of ours says so in its own finding.
template <typename Append>
auto as_journal(Append append) {
  try {
    return append();
  } catch (RunFailure& failure) {
    auto* file = std::get_if<FileScene>(&failure.context);
    if (file != nullptr && file->lead.empty() && file->finding.empty()) {
      file->lead = help_text::journal_not_written;
    }
    throw;
  }
}

// The record comes from the run's own plan: one that is not consistent is a fault of the tool.
void require_consistent(const RunRecord& run) {
  if (!journal_format::is_consistent(run)) fail_run(Failure::internal_error);
}

}  // namespace

void as_journal_step(const std::function<void()>& step) {
  as_journal(step);
}

void check_journal(Platform& system, FileChecks& checks) {
  as_journal([&] {
    const FileFacts found =
        checks.to_write(journal_name, ChannelMode::positioned_update, OtherNames::refused);
    if (!found.exists) return;
    // Opened for reading alone: a preview writes nothing, and only the header is needed.
    OpenedFile file(system, found.entry, platform::FileAccess::read_only,
                    ChannelMode::positioned_update);
    const std::string head =
        read_or_fail(system, file.handle(), found.entry, 0, journal_format::file_header_size);
    file.close();
    refuse_unknown_journal(system, journal_format::file_header_kind(head), found.entry);
  });
}

RunsDropped append_journal_record(Platform& system, const RunRecord& run,
                                  const JournalBounds& bounds) {
  return as_journal([&] {
    require_consistent(run);
    return append_record(system, RecordBytes(journal_format::encode_run_record(run)), bounds);
  });
}

RunsDropped append_journal_record(Platform& system, RunRecord run, const ListFile& list,
                                  const JournalBounds& bounds) {
  return as_journal([&] {
    require_consistent(run);
    if (!run.list_bytes.empty()) fail_run(Failure::internal_error);
    std::uint64_t length = 0;
    std::string held;
    {
      OpenedFile file(system, list.entry, platform::FileAccess::read_only, ChannelMode::reading);
      require_as_read(system, file.handle(), list);
      length = length_or_fail(system, file.handle(), list.entry);
      if (length <= largest_list_held) {
        held = read_whole_or_fail(system, file.handle(), list.entry, length);
      }
      file.close();
    }
    if (length > largest_list_held) {
      return append_record(
          system, RecordBytes(journal_format::encode_run_record_start(run, length), list, length),
          bounds);
    }
    // A list held whole goes into the record, which is then appended in one piece.
    run.list_bytes = std::move(held);
    return append_journal_record(system, run, bounds);
  });
}

}  // namespace brenthusk
