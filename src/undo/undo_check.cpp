#include "undo/undo_check.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

#include "platform/name_match.h"
#include "services/channel_errors.h"
#include "services/channels.h"
#include "services/checksum.h"
#include "services/file_checks.h"
#include "services/file_steps.h"
#include "services/shown_text.h"

namespace brenthusk {

namespace {

using platform::FileAccess;
using platform::FileHandle;
using platform::IoError;
using platform::Platform;

// How much of a file the check reads at a time.
constexpr std::size_t window_size = 256 * 1024;

// A file's bytes read front to back a window at a time, so that checking costs a read per
// window, not per patch.
class AscendingBytes {
 public:
  AscendingBytes(Platform& system, FileHandle handle, const std::string& name, std::uint64_t length)
      : system_(system), handle_(handle), name_(name), length_(length) {}

  // The byte at `position`; none past what the file holds.
  std::optional<unsigned char> at(std::uint64_t position) {
    if (position < start_ || position >= start_ + window_.size()) load(position);
    if (position >= start_ + window_.size()) return std::nullopt;
    return static_cast<unsigned char>(window_[static_cast<std::size_t>(position - start_)]);
  }

  // The first place in [from, to) that holds other than a zero byte.
  std::optional<std::uint64_t> first_nonzero(std::uint64_t from, std::uint64_t to) {
    for (std::uint64_t position = from; position < to;) {
      if (!at(position)) return std::nullopt;
      const std::size_t begin = static_cast<std::size_t>(position - start_);
      const std::size_t end =
          static_cast<std::size_t>(std::min<std::uint64_t>(to - start_, window_.size()));
      const std::size_t found = window_.find_first_not_of('\0', begin);
      if (found < end) return start_ + found;
      position = start_ + end;
    }
    return std::nullopt;
  }

 private:
  void load(std::uint64_t position) {
    start_ = position;
    window_.clear();
    if (position >= length_) return;
    const auto size =
        static_cast<std::size_t>(std::min<std::uint64_t>(window_size, length_ - position));
    window_ = read_or_fail(system_, handle_, name_, position, size);
  }

  Platform& system_;
  FileHandle handle_;
  const std::string& name_;
  std::uint64_t length_;
  std::uint64_t start_ = 0;
  std::string window_;
};

std::string hex_byte(unsigned char byte) {
  char text[5];
  std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(byte));
  return text;
}

std::string changed_since(const std::string& name, const std::string& what) {
  return shown_item_text(name) + " " + what + ": it has changed since";
}

// The bytes at and around the patches, lowest offset first, against what the run can have
// left; the first place that differs is the one named.
std::optional<std::string> check_contents(AscendingBytes& bytes, const JournalFile& file,
                                          std::uint64_t length, FileRestore& restore) {
  std::vector<const JournalPatch*> sorted;
  for (const JournalPatch& patch : file.patches) sorted.push_back(&patch);
  std::sort(sorted.begin(), sorted.end(),
            [](const JournalPatch* a, const JournalPatch* b) { return a->offset < b->offset; });
  // What a write that a later one replaced left at each of its places.
  std::map<std::uint64_t, std::string> passing;
  for (const JournalWrite& write : file.overridden) {
    for (std::size_t index = 0; index < write.bytes.size(); ++index) {
      passing[write.offset + index] += write.bytes[index];
    }
  }
  const auto passed_there = [&](std::uint64_t position, unsigned char byte) {
    const auto found = passing.find(position);
    return found != passing.end() &&
           found->second.find(static_cast<char>(byte)) != std::string::npos;
  };
  std::uint64_t looked_at = 0;  // the end of the last patch
  // Past the old length, what the run did not write it left zero.
  const auto zero_up_to = [&](std::uint64_t to) -> std::optional<std::string> {
    const std::uint64_t from = std::max(file.old_length, looked_at);
    const std::optional<std::uint64_t> nonzero = bytes.first_nonzero(from, std::min(to, length));
    if (!nonzero) return std::nullopt;
    return changed_since(file.entry, "holds " + hex_byte(*bytes.at(*nonzero)) + " at offset " +
                                         std::to_string(*nonzero) +
                                         ", where the run left a zero byte");
  };
  for (const JournalPatch* patch : sorted) {
    if (auto refusal = zero_up_to(patch->offset)) return refusal;
    bool all_old = true;
    for (std::size_t index = 0; index < patch->new_bytes.size(); ++index) {
      const std::uint64_t position = patch->offset + index;
      const std::optional<unsigned char> byte =
          position < length ? bytes.at(position) : std::nullopt;
      if (!byte) break;  // not reached yet
      const bool had_byte = index < patch->old_bytes.size();
      const auto old_byte = had_byte ? static_cast<unsigned char>(patch->old_bytes[index]) : 0;
      const auto new_byte = static_cast<unsigned char>(patch->new_bytes[index]);
      if (had_byte && *byte == old_byte) continue;
      all_old = all_old && !had_byte;
      if (*byte == new_byte || (!had_byte && *byte == 0) || passed_there(position, *byte)) continue;
      return changed_since(
          file.entry, "holds " + hex_byte(*byte) + " at offset " + std::to_string(position) +
                          ", where the run found " +
                          (had_byte ? hex_byte(old_byte) : std::string("no byte")) + " and left " +
                          hex_byte(new_byte));
    }
    if (!all_old) restore.put_back.push_back(patch);
    looked_at = patch->offset + patch->new_bytes.size();
  }
  return zero_up_to(length);
}

std::string lengths_text(const JournalFile& file) {
  if (file.old_length == file.new_length) {
    return "found and left " + std::to_string(file.old_length) + " bytes";
  }
  return "found " + std::to_string(file.old_length) + " bytes and left " +
         std::to_string(file.new_length);
}

// Why an entry that is no plain file stands where the undo writes one; none for a regular file
// or a missing entry.
std::optional<std::string> not_a_file(const platform::EntryStatus& status) {
  switch (status.kind) {
    case platform::EntryKind::missing:
    case platform::EntryKind::regular:
      return std::nullopt;
    case platform::EntryKind::symbolic_link:
      return "is a symbolic link";
    case platform::EntryKind::directory:
      return "is a directory";
    case platform::EntryKind::special:
      return "is a FIFO, socket or device";
  }
  return std::nullopt;
}

std::string in_the_way(const std::string& name, const std::string& what) {
  return shown_item_text(name) + " " + what + ", where the run left a file; move it away, then " +
         "run brenthusk --undo again";
}

// Looks at exactly this entry, opening nothing; a refused look ends the undo.
platform::EntryStatus look_at(Platform& system, const std::string& name) {
  platform::EntryStatus status = system.inspect_exact(name);
  if (status.error != IoError::none) {
    fail_on_file(system, open_failure(status.error, ChannelMode::positioned_update), name,
                 FileStep::opening, status.error);
  }
  return status;
}

// Opens exactly the regular file just looked at, for reading and writing, and keeps it.
HeldFile hold(Platform& system, const std::string& name) {
  const platform::OpenResult opened = system.open_exact(name, FileAccess::read_write);
  if (opened.error != IoError::none) {
    fail_on_file(system, open_failure(opened.error, ChannelMode::positioned_update), name,
                 FileStep::opening, opened.error);
  }
  HeldFile held;
  held.opened = std::make_unique<OpenedFile>(system, name, opened.handle);
  held.state = system.file_state(opened.handle);
  if (held.state.error != IoError::none) {
    fail_on_file(system, read_failure(held.state.error), name, FileStep::reading, held.state.error);
  }
  return held;
}

// The open file under `name` against what the run can have left in `file`.
std::optional<std::string> check_held(Platform& system, const JournalFile& file,
                                      const std::string& name, FileHandle handle,
                                      FileRestore& restore) {
  const std::uint64_t length = length_or_fail(system, handle, name);
  if (length < file.old_length || length > file.new_length) {
    return changed_since(
        name, "is " + std::to_string(length) + " bytes long, where the run " + lengths_text(file));
  }
  restore.cut = length > file.old_length;
  AscendingBytes bytes(system, handle, name, length);
  return check_contents(bytes, file, length, restore);
}

std::optional<std::string> check_file(Platform& system, const JournalFile& file,
                                      FileRestore& restore) {
  restore.file = &file;
  const platform::EntryStatus status = look_at(system, file.entry);
  if (auto what = not_a_file(status)) return in_the_way(file.entry, *what);
  if (status.kind == platform::EntryKind::missing) {
    if (!file.existed) return std::nullopt;  // the run stopped before it made the file
    return changed_since(file.entry, "is missing, where the run found " +
                                         std::to_string(file.old_length) + " bytes");
  }
  restore.present = true;
  restore.held = hold(system, file.entry);
  return check_held(system, file, file.entry, restore.held.opened->handle(), restore);
}
// The first offset where the file of `length` bytes differs from `expected`, its length
// included; none when it is the same.
std::optional<std::uint64_t> first_difference(Platform& system, FileHandle handle,
                                              const std::string& name, std::uint64_t length,
                                              const std::string& expected) {
  AscendingBytes bytes(system, handle, name, length);
  const std::uint64_t common = std::min<std::uint64_t>(length, expected.size());
  for (std::uint64_t position = 0; position < common; ++position) {
    const std::optional<unsigned char> byte = bytes.at(position);
    if (!byte || *byte != static_cast<unsigned char>(expected[position])) return position;
  }
  if (length != expected.size()) return common;
  return std::nullopt;
}

// What a file holds of the bytes expected there, found in one pass, so that a caller that asks
// both whether it holds them all and whether it holds their beginning reads it once.
enum class Holds : std::uint8_t {
  all,
  beginning,  // shorter, and the same as far as it goes
  other,
};

Holds holds_of(std::optional<std::uint64_t> differs, std::uint64_t length,
               std::uint64_t expected_length) {
  if (!differs) return Holds::all;
  return *differs == length && length < expected_length ? Holds::beginning : Holds::other;
}

// What the file holds of the saved list.
Holds holds_list(Platform& system, FileHandle handle, const std::string& name,
                 const SavedList& list) {
  const std::uint64_t length = length_or_fail(system, handle, name);
  return holds_of(
      first_difference_from_journal(*list.journal, list.offset, list.length, handle, name, length),
      length, list.length);
}

// What the file holds of `expected`.
Holds holds_bytes(Platform& system, FileHandle handle, const std::string& name,
                  const std::string& expected) {
  const std::uint64_t length = length_or_fail(system, handle, name);
  return holds_of(first_difference(system, handle, name, length, expected), length,
                  expected.size());
}

std::optional<std::string> check_report(Platform& system, const RunRecord& run, bool finishing,
                                        UndoPlan& plan) {
  const std::string& name = run.report_entry;
  const platform::EntryStatus status = look_at(system, name);
  if (auto what = not_a_file(status)) return in_the_way(name, *what);
  if (status.kind == platform::EntryKind::missing) {
    plan.report_put_back = run.report_existed;
    return std::nullopt;
  }
  plan.report_present = true;
  plan.report = hold(system, name);
  const FileHandle handle = plan.report.opened->handle();
  const Holds old =
      run.report_existed ? holds_bytes(system, handle, name, run.old_report) : Holds::other;
  if (old == Holds::all) return std::nullopt;
  // A run of version 2 recorded no report of its own: any report there is taken for its. A
  // stopped undo may have put back the beginning of the old one.
  const bool run_wrote_it = run.version < 3 ||
                            holds_bytes(system, handle, name, run.new_report) != Holds::other ||
                            (finishing && old == Holds::beginning);
  if (!run_wrote_it) {
    return changed_since(name, "is not the report the run wrote") +
           "; move it away, then run brenthusk --undo again";
  }
  (run.report_existed ? plan.report_put_back : plan.report_remove) = true;
  return std::nullopt;
}

// The CRC-32 of the file's first `length` bytes, read a window at a time.
std::uint32_t crc_of_file(Platform& system, FileHandle handle, const std::string& name,
                          std::uint64_t length) {
  std::uint32_t crc = 0;
  for (std::uint64_t position = 0; position < length;) {
    const auto size =
        static_cast<std::size_t>(std::min<std::uint64_t>(window_size, length - position));
    const std::string window = read_or_fail(system, handle, name, position, size);
    if (window.empty()) break;
    crc = crc32(window, crc);
    position += window.size();
  }
  return crc;
}

platform::FileState state_of(const platform::EntryStatus& status) {
  platform::FileState state;
  state.volume = status.volume;
  state.index = status.index;
  state.size = status.length;
  state.change_time = status.change_time;
  state.links = status.links;
  state.permissions = status.permissions;
  state.modified_time = status.modified_time;
  return state;
}

std::string link_target(Platform& system, const std::string& name) {
  const platform::FileSystem::LinkTarget link = system.read_link(name);
  if (link.error != IoError::none) {
    fail_on_file(system, read_failure(link.error), name, FileStep::reading, link.error);
  }
  return link.target;
}

// A list found under one of the list's spellings, as the undo judges it.
struct ListFound {
  std::string name;
  platform::EntryStatus status;
  bool own = false;  // the spelling the run read
};

// Whether the entry holds the list a record describes: for a record that keeps the file it
// names, that very file, unchanged; for one of version 2, a file of its length and CRC-32.
bool is_recorded(Platform& system, const ListFound& found, const ListRecord& record) {
  if (record.kind == ListKind::symbolic_link) {
    if (found.status.kind != platform::EntryKind::symbolic_link) return false;
    return link_target(system, found.name) == record.link_target &&
           (record.stored_as.index == 0 ||
            (found.status.index == record.stored_as.index &&
             found.status.change_time == record.stored_as.change_time));
  }
  if (found.status.kind != platform::EntryKind::regular) return false;
  if (record.stored_as.index != 0) {
    return found.status.volume == record.stored_as.volume &&
           found.status.index == record.stored_as.index &&
           found.status.change_time == record.stored_as.change_time &&
           found.status.length == record.length;
  }
  if (found.status.length != record.length) return false;
  const platform::OpenResult opened = system.open_exact(found.name, FileAccess::read_only);
  if (opened.error != IoError::none) return false;
  OpenedFile list(system, found.name, opened.handle);
  return crc_of_file(system, opened.handle, found.name, record.length) == record.crc;
}

// What the entry holds of the saved list, as the run found it: a file of its bytes, or a link
// to its target (all of it or nothing).
Holds saved_list_held(Platform& system, const ListFound& found, const RunRecord& run,
                      const SavedList& list) {
  if (run.list_kind == ListKind::symbolic_link) {
    return found.status.kind == platform::EntryKind::symbolic_link &&
                   link_target(system, found.name) == run.list_link_target
               ? Holds::all
               : Holds::other;
  }
  if (found.status.kind != platform::EntryKind::regular) return Holds::other;
  const platform::OpenResult opened = system.open_exact(found.name, FileAccess::read_only);
  if (opened.error != IoError::none) {
    fail_on_file(system, open_failure(opened.error, ChannelMode::reading), found.name,
                 FileStep::opening, opened.error);
  }
  OpenedFile file(system, found.name, opened.handle);
  return holds_list(system, opened.handle, found.name, list);
}

// `held`: what the entry holds of the saved list, as saved_list_held found it.
std::string list_in_the_way(const ListFound& found, Holds held) {
  std::string what;
  if (auto kind = not_a_file(found.status)) {
    what = *kind;
  } else if (found.status.length == 0) {
    what = "is an empty list";
  } else if (held == Holds::beginning) {
    what = "holds only the beginning of the list the run applied";
  } else {
    what = "is a list saved since the run";
  }
  return shown_item_text(found.name) + " " + what +
         ", where the undo puts the run's list back; move it away, then run brenthusk --undo "
         "again";
}

// The entries of the list's name in every spelling the directory holds, the run's own first.
std::vector<ListFound> lists_found(Platform& system, const RunRecord& run,
                                   const std::vector<std::string>& listing) {
  std::vector<ListFound> found;
  const platform::EntryStatus own = look_at(system, run.list_entry);
  std::string own_name;
  if (own.kind != platform::EntryKind::missing) {
    own_name = own.entry.empty() ? run.list_entry : own.entry;
    found.push_back({own_name, own, true});
  }
  for (const std::string& name : listing) {
    if (name == own_name || !platform::same_name_ignoring_case(name, run.list_entry)) continue;
    const platform::EntryStatus status = look_at(system, name);
    if (status.kind != platform::EntryKind::missing) found.push_back({name, status, false});
  }
  return found;
}

std::optional<std::string> check_list(Platform& system, const RunRecord& run,
                                      const std::vector<std::string>& listing,
                                      const SavedList& list, const ListRecord* put_back_later,
                                      const ListRecord* finishing, UndoPlan& plan) {
  bool own_stands = false;
  for (const ListFound& found : lists_found(system, run, listing)) {
    if (found.own && finishing != nullptr && is_recorded(system, found, *finishing)) {
      own_stands = true;  // a stopped undo put it back already
      plan.list_standing = ListClaim{found.name, state_of(found.status)};
      continue;
    }
    // The saved list itself, under any spelling, is the list: nothing to put back.
    const Holds held = saved_list_held(system, found, run, list);
    if (held == Holds::all) {
      own_stands = true;
      if (found.own) plan.list_standing = ListClaim{found.name, state_of(found.status)};
      continue;
    }
    if (put_back_later != nullptr && !plan.list_claimed &&
        is_recorded(system, found, *put_back_later)) {
      plan.list_claimed = ListClaim{found.name, state_of(found.status)};
      continue;
    }
    // Another spelling that stood there while the run read its list, unchanged since, is not
    // the tool's to touch; a run of version 2 kept no time to tell it by.
    if (!found.own && run.version >= 3 && found.status.change_time < run.run_time) continue;
    return list_in_the_way(found, held);
  }
  plan.list_put_back = !own_stands;
  return std::nullopt;
}

// A work file the undo's own put-back left, and a claim file a stopped hand-over of the list
// left holding the saved list, go; anything else under those names stands in the way. The
// work file is the undo's own only where an undo of this run that puts a list back was
// stopped, and holds a beginning of that list (a stop leaves the copy as far as it got).
std::optional<std::string> check_leftovers(Platform& system, const RunRecord& run,
                                           const SavedList& list, const ListRecord* finishing,
                                           UndoPlan& plan) {
  const std::string work(list_work_name);
  const platform::EntryStatus left = look_at(system, work);
  if (auto what = not_a_file(left)) return in_the_way(work, *what);
  if (left.kind == platform::EntryKind::regular) {
    const ListFound found{work, left, false};
    if (finishing == nullptr || run.list_kind != ListKind::file ||
        saved_list_held(system, found, run, list) == Holds::other) {
      return shown_item_text(work) +
             " is not the work file of a stopped undo, where the undo writes the run's list "
             "first; move it away, then run brenthusk --undo again";
    }
    plan.work_file = ListClaim{work, state_of(left)};
  }
  if (run.version < 3 || run.list_read_as.index == 0) return std::nullopt;
  const std::string claim = run.list_entry + ".brenthusk-" + std::to_string(run.list_read_as.index);
  const platform::EntryStatus claimed = look_at(system, claim);
  if (claimed.kind == platform::EntryKind::missing) return std::nullopt;
  const ListFound found{claim, claimed, false};
  if (run.list_kind == ListKind::file && saved_list_held(system, found, run, list) == Holds::all) {
    plan.claim_file = ListClaim{claim, state_of(claimed)};
    return std::nullopt;
  }
  return shown_item_text(claim) +
         " is not the list the run applied; move it away, then run brenthusk --undo again";
}

// Whether `name` is the claim name that removing the file of `index` under `entry` gives it:
// `<entry>.brenthusk-<index>`, once or (a removal of the claim stopped too) more often.
bool is_claim_name(std::string_view name, const std::string& entry, std::uint64_t index) {
  const std::string suffix = ".brenthusk-" + std::to_string(index);
  if (!name.ends_with(suffix)) return false;
  while (name.ends_with(suffix)) name.remove_suffix(suffix.size());
  return name == entry;
}

// The claim files under `entry` that hold what the run left there (`holds_it`, checking the
// open file), each the file its name was made for; anything else under such a name is left.
template <typename HoldsIt>
void find_claims(Platform& system, const std::string& entry,
                 const std::vector<std::string>& listing, HoldsIt holds_it, UndoPlan& plan) {
  const std::string start = entry + ".brenthusk-";
  for (const std::string& name : listing) {
    if (!name.starts_with(start)) continue;
    const platform::EntryStatus status = look_at(system, name);
    if (status.kind != platform::EntryKind::regular || !is_claim_name(name, entry, status.index)) {
      continue;
    }
    const platform::OpenResult opened = system.open_exact(name, FileAccess::read_only);
    if (opened.error != IoError::none) continue;
    OpenedFile claim(system, name, opened.handle);
    const platform::FileState state = system.file_state(opened.handle);
    if (state.error != IoError::none || state.index != status.index) continue;
    if (holds_it(name, opened.handle)) plan.stopped_claims.push_back({name, state});
  }
}

// A stopped undo removes a file the run made by giving it a claim name first (see
// remove_file_if_unchanged); stopped before the unlink, it leaves the file under that name.
void find_stopped_claims(Platform& system, const RunRecord& run,
                         const std::vector<std::string>& listing, UndoPlan& plan) {
  for (const FileRestore& restore : plan.files) {
    const JournalFile& file = *restore.file;
    if (file.existed || restore.present) continue;
    find_claims(
        system, file.entry, listing,
        [&](const std::string& name, FileHandle handle) {
          FileRestore probe;
          return !check_held(system, file, name, handle, probe);
        },
        plan);
  }
  // A run of version 2 kept no report of its own to tell its report by.
  if (run.report_existed || plan.report_present || run.version < 3) return;
  find_claims(
      system, run.report_entry, listing,
      [&](const std::string& name, FileHandle handle) {
        return holds_bytes(system, handle, name, run.new_report) != Holds::other;
      },
      plan);
}

// A removal sets the file aside first, under `<entry>.brenthusk-<its file number>` (see
// remove_file_if_unchanged): an entry already under that name would stop the undo halfway, so
// the look finds it, before any change.
std::optional<std::string> check_claim_names(const RunRecord& run,
                                             const std::vector<std::string>& listing,
                                             const UndoPlan& plan) {
  std::vector<ListClaim> removals;
  for (const FileRestore& restore : plan.files) {
    if (!restore.file->existed && restore.present) {
      removals.push_back({restore.file->entry, restore.held.state});
    }
  }
  if (plan.report_remove) removals.push_back({run.report_entry, plan.report.state});
  removals.insert(removals.end(), plan.stopped_claims.begin(), plan.stopped_claims.end());
  for (const std::optional<ListClaim>* claim :
       {&plan.work_file, &plan.list_claimed, &plan.claim_file}) {
    if (*claim) removals.push_back(**claim);
  }
  for (const ListClaim& removal : removals) {
    const std::string claim = removal.entry + ".brenthusk-" + std::to_string(removal.state.index);
    if (std::find(listing.begin(), listing.end(), claim) != listing.end()) {
      return shown_item_text(claim) + " is where the undo sets " + shown_item_text(removal.entry) +
             " aside to remove it; move it away, then run brenthusk --undo again";
    }
  }
  return std::nullopt;
}

}  // namespace

void check_changes(Platform& system, const RunRecord& run, const UndoPlan& plan, bool journal_goes,
                   const std::string& journal_entry) {
  // Each entry the undo removes or makes, in the order of its steps: the first is named.
  struct Change {
    std::string name;
    bool makes = false;
  };
  std::vector<Change> changes;
  if (plan.work_file) changes.push_back({plan.work_file->entry});
  for (const FileRestore& restore : plan.files) {
    if (!restore.file->existed && restore.present) changes.push_back({restore.file->entry});
  }
  if (plan.report_remove) changes.push_back({run.report_entry});
  if (plan.report_put_back && !plan.report_present) changes.push_back({run.report_entry, true});
  for (const ListClaim& claim : plan.stopped_claims) changes.push_back({claim.entry});
  if (plan.list_claimed) changes.push_back({plan.list_claimed->entry});
  if (plan.list_put_back) changes.push_back({std::string(list_work_name), true});
  if (plan.claim_file) changes.push_back({plan.claim_file->entry});
  if (journal_goes) changes.push_back({journal_entry});
  if (!changes.empty()) {
    const platform::Refusal refusal = system.may_create_entries();
    if (refusal != IoError::none) {
      const Change& first = changes.front();
      if (first.makes) {
        fail_on_file(system, create_failure(refusal, ChannelMode::writing_anew), first.name,
                     FileStep::opening, refusal);
      }
      fail_on_file(system, write_failure(refusal), first.name, FileStep::disposing, refusal);
    }
  }
  // Written anew through its handle, a report of several names would change the others too.
  if (plan.report_put_back && plan.report_present) {
    FileChecks(system).to_write(run.report_entry, ChannelMode::writing_anew, OtherNames::refused);
  }
}

UndoCheck check_undo(Platform& system, const RunRecord& run, const SavedList& list,
                     const ListRecord* put_back_later, const ListRecord* finishing, bool stopped) {
  UndoPlan plan;
  plan.files.resize(run.files.size());
  for (std::size_t index = 0; index < run.files.size(); ++index) {
    if (auto refusal = check_file(system, run.files[index], plan.files[index])) {
      return UndoRefusal{std::move(*refusal)};
    }
  }
  const std::vector<std::string> listing = system.directory_entries();
  if (auto refusal = check_list(system, run, listing, list, put_back_later, finishing, plan)) {
    return UndoRefusal{std::move(*refusal)};
  }
  if (auto refusal = check_leftovers(system, run, list, finishing, plan)) {
    return UndoRefusal{std::move(*refusal)};
  }
  if (auto refusal = check_report(system, run, stopped, plan)) {
    return UndoRefusal{std::move(*refusal)};
  }
  if (stopped) find_stopped_claims(system, run, listing, plan);
  if (auto refusal = check_claim_names(run, listing, plan)) {
    return UndoRefusal{std::move(*refusal)};
  }
  return plan;
}

}  // namespace brenthusk
