#include "run/run_journal.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "assign/write_places.h"
#include "journal/journal_append.h"
#include "journal/journal_history.h"
#include "journal/journal_names.h"
#include "journal/journal_records.h"
#include "services/channel_errors.h"
#include "services/file_steps.h"

namespace brenthusk {

namespace {

// One pass over the file's writes in offset order (the plan's by_place). Each place is met
// first by the lowest write that reaches it: a place past the patch's end is added with its
// byte before, which every write that reaches it read alike; a place met again takes the
// bytes of the later write in the run's order.
JournalFile journal_file_of(const WritePlan& plan, std::size_t file, const FileFacts& found,
                            const std::vector<std::string>& before) {
  JournalFile journal;
  journal.entry = found.entry;
  journal.existed = found.exists;
  journal.old_length = found.exists ? found.length : 0;
  journal.new_length = journal.old_length;
  const std::span<const std::size_t> writes = file_writes_by_place(plan, file);
  // For each place of the patches, in order, the plan's write that last reaches it; and for
  // each of the file's writes, where its first place stands among them.
  std::vector<std::size_t> last_write;
  std::vector<std::size_t> first_place(writes.size());
  std::size_t patch_start = 0;  // the place where the last patch begins
  std::uint64_t patch_end = 0;
  for (std::size_t at = 0; at < writes.size(); ++at) {
    const std::size_t index = writes[at];
    const PlannedWrite& write = plan.writes[index];
    const std::uint64_t offset = write.offset();
    journal.new_length = std::max(journal.new_length, offset + write.bytes.size());
    if (write.bytes.empty()) continue;
    // Neighbouring places make one patch.
    if (journal.patches.empty() || offset > patch_end) {
      journal.patches.push_back({offset, "", ""});
      patch_start = last_write.size();
      patch_end = offset;
    }
    JournalPatch& patch = journal.patches.back();
    first_place[at] = last_write.size() - static_cast<std::size_t>(patch_end - offset);
    for (std::size_t byte = 0; byte < write.bytes.size(); ++byte) {
      const std::size_t place = first_place[at] + byte;
      if (place < last_write.size()) {
        if (index > last_write[place]) {
          last_write[place] = index;
          patch.new_bytes[place - patch_start] = write.bytes[byte];
        }
        continue;
      }
      last_write.push_back(index);
      patch.new_bytes += write.bytes[byte];
      // Only the places below the old end have bytes before.
      if (byte < before[index].size()) patch.old_bytes += before[index][byte];
    }
    patch_end = std::max(patch_end, offset + write.bytes.size());
  }
  // A write some later write replaces, in part or whole, is kept as it was written, in the
  // run's order.
  std::vector<std::size_t> replaced;
  for (std::size_t at = 0; at < writes.size(); ++at) {
    const std::size_t index = writes[at];
    const std::size_t size = plan.writes[index].bytes.size();
    for (std::size_t place = first_place[at]; place < first_place[at] + size; ++place) {
      if (last_write[place] != index) {
        replaced.push_back(index);
        break;
      }
    }
  }
  std::sort(replaced.begin(), replaced.end());
  for (const std::size_t index : replaced) {
    journal.overridden.push_back({plan.writes[index].offset(), plan.writes[index].bytes});
  }
  return journal;
}

// A list that is a symbolic link is put back as that link: its target is kept. One look at the
// entry itself, since the list was read through the link.
void record_list_link(platform::Platform& system, RunRecord& record) {
  const platform::EntryStatus status = system.inspect_entry(record.list_entry);
  if (status.error != platform::IoError::none) {
    fail_on_file(system, open_failure(status.error, ChannelMode::reading), record.list_entry,
                 FileStep::opening, status.error);
  }
  if (status.kind != platform::EntryKind::symbolic_link) return;
  const platform::FileSystem::LinkTarget link = system.read_link(record.list_entry);
  // Where no link can be read back (Windows), the list is put back as a file.
  if (link.error != platform::IoError::none) return;
  record.list_kind = ListKind::symbolic_link;
  record.list_link_target = link.target;
  record.list_permissions = status.permissions;
  record.list_modified_time = status.modified_time;
}

// The old report whole, in one read: a run that read it through the channels' small blocks
// would pay a call per block. The checks looked at its entry, so the open need not look again.
std::string old_report_of(platform::Platform& system, const std::string& entry) {
  const platform::OpenResult opened = system.open_inspected(entry);
  if (opened.error != platform::IoError::none) {
    fail_on_file(system, open_failure(opened.error, ChannelMode::reading), entry, FileStep::opening,
                 opened.error);
  }
  OpenedFile file(system, entry, opened.handle);
  std::string bytes = read_whole_or_fail(system, file.handle(), entry,
                                         length_or_fail(system, file.handle(), entry));
  file.close();
  return bytes;
}

// `before` holds what each planned write will replace (bytes_before). Each file's patches are
// its written places with their bytes before and after, the last write to a place standing;
// the writes a later one replaces are kept beside them, as a run stopped between the two
// leaves those bytes. The list's bytes are left out: the append reads them from its file.
RunRecord journal_record_of(const WritePlan& plan, const PlanFacts& facts,
                            const std::vector<std::string>& before, std::string old_report,
                            std::string list_entry) {
  RunRecord record;
  record.record_count = static_cast<std::uint32_t>(plan.records.size());
  for (std::size_t file = 0; file < plan.files.size(); ++file) {
    record.files.push_back(journal_file_of(plan, file, facts.files[file], before));
    record.files.back().old_permissions = facts.files[file].permissions;
    record.files.back().old_modified_time = facts.files[file].modified_time;
  }
  record.report_entry = facts.report.entry;
  record.report_existed = facts.report.exists;
  record.report_permissions = facts.report.permissions;
  record.report_modified_time = facts.report.modified_time;
  record.old_report = std::move(old_report);
  record.list_entry = std::move(list_entry);
  return record;
}

}  // namespace

void keep_journal(ChannelTable& channels, const WritePlan& plan, const PlanFacts& facts,
                  const std::vector<std::string>& before, const std::string& list_entry,
                  RunFacts run) {
  std::string old_report;
  if (facts.report.exists) old_report = old_report_of(channels.system(), facts.report.entry);
  // The journal keeps the list the run read, no other: one saved since stops the run here.
  const std::optional<HeldList>& held = channels.held_list();
  // The undo puts the list back under the spelling the directory stores, which the hold has
  // found already.
  const std::string list =
      held ? held->name
           : stored_name(channels.system(), std::string(journal_names::list), list_entry);
  ListFile kept{list, {}};
  if (held) kept.read_as = held->state;
  RunRecord record = journal_record_of(plan, facts, before, std::move(old_report), list);
  record.run_time = run.run_time;
  record.new_report = std::move(run.new_report);
  if (held) {
    record.list_read_as = {held->state.volume, held->state.index, held->state.size,
                           held->state.change_time};
    record.list_permissions = held->state.permissions;
    record.list_modified_time = held->state.modified_time;
  }
  record_list_link(channels.system(), record);
  const RunsDropped dropped = append_journal_record(channels.system(), std::move(record), kept);
  // Told always, not only on a terminal: a script's log keeps it.
  if (dropped.count > 0) {
    channels.system().write_standard_error(dropped_by_run_line(channels.system(), dropped));
  }
}

}  // namespace brenthusk
