/*
 * Tells from one look at a directory entry whether opening a file for writing, or the first write
 * after it, would be refused, and raises that failure early. to_write_if_there judges an entry
 * that exists and gives none for a missing one; to_write builds on it and, for a missing file,
 * asks whether the directory takes new entries. What the look rules out leaves through refuse,
 * which does not return, so facts come back only for a file that passed.
 */
#include "services/file_checks.h"

#include <utility>

#include "platform/name_match.h"
#include "services/channel_errors.h"
#include "services/failures.h"
#include "services/file_names.h"
#include "services/run_failure.h"

namespace brenthusk {

namespace {

using platform::EntryKind;
using platform::EntryStatus;
using platform::IoError;

// What the look found, in the words the help line gives after the file's name. These are the
// tool's own findings, not the system's refusals, so they carry their own words.
constexpr std::string_view symbolic_link_words = "it is a symbolic link, which is not followed";
constexpr std::string_view special_words = "it is not an ordinary file";
constexpr std::string_view directory_words = "it is a directory";
constexpr std::string_view read_only_words = "it may not be written";
constexpr std::string_view linked_words =
    "it has other names too (hard links), and writing it would change them all";

[[noreturn]] void refuse(platform::Platform& system, Failure failure, const std::string& name,
                         const platform::Refusal& refusal, std::string_view words = {}) {
  FileScene context = file_context(system, name, FileStep::opening, refusal);
  // Words replace the system's text where the look itself succeeded and the refusal passed in is
  // none.
  if (!words.empty()) context.system_text = std::string(words);
  fail_run(failure, std::move(context));
}

}  // namespace

FileFacts FileChecks::to_write(std::string_view name, ChannelMode mode, OtherNames others,
                               const AtFirstWrite& at_first_write) {
  if (std::optional<FileFacts> found = to_write_if_there(name, mode, others, at_first_write)) {
    return *found;
  }
  const std::string created = platform::upper_case(checked_file_name(name));
  // A refusal is kept just as a success is, but its failure is worked out anew for each file's
  // mode.
  if (!creatable_) creatable_ = system_.may_create_entries();
  if (*creatable_ != IoError::none) {
    refuse(system_, create_failure(*creatable_, mode), created, *creatable_);
  }
  return FileFacts{created, false, 0, 0, 0};
}

std::optional<FileFacts> FileChecks::to_write_if_there(std::string_view name, ChannelMode mode,
                                                       OtherNames others,
                                                       const AtFirstWrite& at_first_write) {
  platform::Platform& system = system_;
  const std::string checked = checked_file_name(name);
  const EntryStatus status = system.inspect_entry(checked);
  const std::string& found = status.entry.empty() ? checked : status.entry;
  // Tested before the kind, so that a failed look is not taken for a missing file, which to_write
  // would go on to create.
  if (status.error != IoError::none) {
    refuse(system, open_failure(status.error, mode), found, status.error);
  }
  // The refusing cases need no break, as refuse does not return; only a regular file reaches the
  // checks below.
  switch (status.kind) {
    case EntryKind::missing:
      return std::nullopt;
    case EntryKind::symbolic_link:
      refuse(system, open_failure(IoError::symbolic_link, mode), found, IoError::none,
             symbolic_link_words);
    case EntryKind::special:
      refuse(system, open_failure(IoError::not_regular_file, mode), found, IoError::none,
             special_words);
    case EntryKind::directory:
      refuse(system, open_failure(IoError::access_refused, mode), found, IoError::none,
             directory_words);
    case EntryKind::regular:
      break;
  }
  if (!status.writable) {
    // An update opens a read-only file for reading and fails at its first write; an open
    // for writing anew is refused at once. Either way the run would stop there.
    const bool updated = mode == ChannelMode::positioned_update;
    // The callback is empty by default, and calling an empty std::function would throw.
    if (updated && at_first_write) at_first_write();
    const Failure failure = updated ? write_failure(IoError::not_writable)
                                    : open_failure(IoError::access_refused, mode);
    refuse(system, failure, found, IoError::none, read_only_words);
  }
  // A file with one name has a link count of 1, so 2 is already refused. A read-only file with 2
  // links has failed above and is reported as read-only.
  if (others == OtherNames::refused && status.links > 1) {
    refuse(system, open_failure(IoError::access_refused, mode), found, IoError::none, linked_words);
  }
  return FileFacts{found, true, status.length, status.permissions, status.modified_time};
}

}  // namespace brenthusk
