#include "run/run_journal.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>

#include "journal/journal_append.h"
#include "journal/journal_history.h"
#include "journal/journal_records.h"
#include "services/channel_errors.h"
#include "services/file_steps.h"

namespace brenthusk {

namespace {

constexpr std::string_view list_name = "VOXLIST.LST";

// One place of a file as the run leaves it: the byte there before (none past the old end),
// and the byte the last write to it leaves.
struct Place {
  std::optional<char> old_byte;
  char new_byte = 0;
};

JournalFile journal_file_of(const WritePlan& plan, std::size_t file, const FileFacts& found,
                            const std::vector<std::string>& before) {
  JournalFile journal;
  journal.entry = found.entry;
  journal.existed = found.exists;
  journal.old_length = found.exists ? found.length : 0;
  journal.new_length = journal.old_length;
  std::map<std::uint64_t, Place> places;
  std::map<std::uint64_t, std::size_t> last_write_at;  // the plan's write that last wrote there
  for (std::size_t index = 0; index < plan.writes.size(); ++index) {
    const PlannedWrite& write = plan.writes[index];
    if (write.file != file) continue;
    for (std::size_t at = 0; at < write.bytes.size(); ++at) {
      const std::uint64_t offset = write.offset() + at;
      Place& place = places[offset];
      if (at < before[index].size()) place.old_byte = before[index][at];
      place.new_byte = write.bytes[at];
      last_write_at[offset] = index;
    }
    journal.new_length = std::max(journal.new_length, write.offset() + write.bytes.size());
  }
  // A write some later write replaces, in part or whole, is kept as it was written.
  for (std::size_t index = 0; index < plan.writes.size(); ++index) {
    const PlannedWrite& write = plan.writes[index];
    if (write.file != file) continue;
    for (std::size_t at = 0; at < write.bytes.size(); ++at) {
      if (last_write_at[write.offset() + at] != index) {
        journal.overridden.push_back({write.offset(), write.bytes});
        break;
      }
    }
  }
  // Neighbouring places make one patch, whose old bytes are those below the old end.
  for (const auto& [offset, place] : places) {
    const bool follows =
        !journal.patches.empty() &&
        journal.patches.back().offset + journal.patches.back().new_bytes.size() == offset;
    if (!follows) journal.patches.push_back({offset, "", ""});
    JournalPatch& patch = journal.patches.back();
    if (place.old_byte) patch.old_bytes += *place.old_byte;
    patch.new_bytes += place.new_byte;
  }
  return journal;
}

// A list that is a symbolic link is put back as that link: its target is kept. One look at the
// entry itself, since the list was read through the link.
void record_list_link(platform::Platform& system, JournalEntry& entry) {
  const platform::EntryStatus status = system.inspect_entry(entry.list_entry);
  if (status.error != platform::IoError::none) {
    fail_on_file(system, open_failure(status.error, ChannelMode::reading), entry.list_entry,
                 FileStep::opening, status.error);
  }
  if (status.kind != platform::EntryKind::symbolic_link) return;
  const platform::FileSystem::LinkTarget link = system.read_link(entry.list_entry);
  // Where no link can be read back (Windows), the list is put back as a file.
  if (link.error != platform::IoError::none) return;
  entry.list_kind = ListKind::symbolic_link;
  entry.list_link_target = link.target;
  entry.list_permissions = status.permissions;
  entry.list_modified_time = status.modified_time;
}

// The whole of a file in one read: a run that reads through the channels' small blocks would
// pay a call per block of the report.
std::string whole_file(platform::Platform& system, const std::string& name) {
  OpenedFile file(system, name, platform::FileAccess::read_only, ChannelMode::reading);
  std::string bytes =
      read_whole_or_fail(system, file.handle(), name, length_or_fail(system, file.handle(), name));
  file.close();
  return bytes;
}

// `before` holds what each planned write will replace (bytes_before). Each file's patches are
// its written places with their bytes before and after, the last write to a place standing;
// the writes a later one replaces are kept beside them, as a run stopped between the two
// leaves those bytes. The list's bytes are left out: the append reads them from its file.
JournalEntry journal_entry_of(const WritePlan& plan, const PlanFacts& facts,
                              const std::vector<std::string>& before, std::string old_report,
                              std::string list_entry) {
  JournalEntry entry;
  entry.record_count = static_cast<std::uint32_t>(plan.records.size());
  for (std::size_t file = 0; file < plan.files.size(); ++file) {
    entry.files.push_back(journal_file_of(plan, file, facts.files[file], before));
    entry.files.back().old_permissions = facts.files[file].permissions;
    entry.files.back().old_modified_time = facts.files[file].modified_time;
  }
  entry.report_entry = facts.report.entry;
  entry.report_existed = facts.report.exists;
  entry.report_permissions = facts.report.permissions;
  entry.report_modified_time = facts.report.modified_time;
  entry.old_report = std::move(old_report);
  entry.list_entry = std::move(list_entry);
  return entry;
}

}  // namespace

void keep_journal(ChannelTable& channels, const WritePlan& plan, const PlanFacts& facts,
                  const std::vector<std::string>& before, const std::string& list_entry,
                  RunRecord run) {
  std::string old_report;
  if (facts.report.exists) old_report = whole_file(channels.system(), facts.report.entry);
  // Where the open does not say how the list is stored (Windows), its entry does: the undo
  // puts the list back under that spelling.
  std::string list = list_entry;
  if (list.empty()) list = channels.system().inspect_entry(std::string(list_name)).entry;
  if (list.empty()) list = list_name;
  // The journal keeps the list the run read, no other: one saved since stops the run here.
  const std::optional<HeldList>& held = channels.held_list();
  ListFile kept{list, {}};
  if (held) kept.read_as = held->state;
  JournalEntry entry = journal_entry_of(plan, facts, before, std::move(old_report), list);
  entry.run_time = run.run_time;
  entry.new_report = std::move(run.new_report);
  if (held) {
    entry.list_read_as = {held->state.volume, held->state.index, held->state.size,
                          held->state.change_time};
    entry.list_permissions = held->state.permissions;
    entry.list_modified_time = held->state.modified_time;
  }
  record_list_link(channels.system(), entry);
  const RunsDropped dropped = append_journal_entry(channels.system(), entry, kept);
  // Told always, not only on a terminal: a script's log keeps it.
  if (dropped.count > 0) {
    channels.system().write_standard_error(dropped_by_run_line(channels.system(), dropped));
  }
}

}  // namespace brenthusk
