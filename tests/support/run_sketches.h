// Runs sketched as the writes they make, with the journal entry a run's plan gives for them
// and the directory a run stopped anywhere leaves, so that the journal and the undo can be
// tested without the run itself.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "journal/journal_framing.h"
#include "journal/journal_records.h"
#include "platform/memory/memory_platform.h"
#include "platform/name_match.h"
#include "services/checksum.h"

namespace brenthusk::testing {

using Directory = std::map<std::string, std::string>;  // entry as stored to bytes

struct SketchWrite {
  std::string file;  // any spelling: it is found as the run finds names
  std::uint64_t offset = 0;
  std::string bytes;
  bool anew = false;  // the whole file written anew with the bytes, as the report is
};

struct RunSketch {
  std::vector<SketchWrite> writes;  // in the run's order
};

// The entry `name` means in the directory, found as the platforms find it; none when missing.
inline std::optional<std::string> stored_name(const Directory& directory, const std::string& name) {
  std::vector<std::string> entries;
  for (const auto& [entry, bytes] : directory) entries.push_back(entry);
  return platform::match_entry(name, entries);
}

// The name a write reaches: the entry found, else the upper-case name the run creates.
inline std::string written_name(const Directory& directory, const std::string& name) {
  return stored_name(directory, name).value_or(platform::upper_case(name));
}

// The journal entry that the run's plan gives for these writes in this directory.
inline RunRecord entry_for(const Directory& before, const RunSketch& run) {
  RunRecord entry;
  std::vector<std::map<std::uint64_t, char>> last_writes;
  for (const SketchWrite& write : run.writes) {
    if (write.anew) continue;
    const std::string name = written_name(before, write.file);
    auto file = std::find_if(entry.files.begin(), entry.files.end(),
                             [&](const JournalFile& f) { return f.entry == name; });
    if (file == entry.files.end()) {
      const auto found = before.find(name);
      JournalFile added;
      added.entry = name;
      added.existed = found != before.end();
      added.old_length = added.existed ? found->second.size() : 0;
      // As the in-memory platform lays out a file.
      added.old_permissions = added.existed ? 0644 : 0;
      entry.files.push_back(added);
      last_writes.emplace_back();
      file = entry.files.end() - 1;
    }
    auto& bytes = last_writes[static_cast<std::size_t>(file - entry.files.begin())];
    for (std::size_t index = 0; index < write.bytes.size(); ++index) {
      // A place written before: that earlier write is one a stopped run can leave.
      if (bytes.count(write.offset + index) != 0) {
        file->overridden.push_back(
            {write.offset + index, std::string(1, bytes[write.offset + index])});
      }
      bytes[write.offset + index] = write.bytes[index];
    }
  }
  for (std::size_t index = 0; index < entry.files.size(); ++index) {
    JournalFile& file = entry.files[index];
    const std::string old = file.existed ? before.at(file.entry) : std::string();
    file.new_length = file.old_length;
    for (const auto& [offset, byte] : last_writes[index]) {
      if (file.patches.empty() ||
          file.patches.back().offset + file.patches.back().new_bytes.size() != offset) {
        file.patches.push_back({offset, "", ""});
      }
      file.patches.back().new_bytes += byte;
      if (offset < old.size()) file.patches.back().old_bytes += old[offset];
      file.new_length = std::max(file.new_length, offset + 1);
    }
  }
  const std::optional<std::string> report = stored_name(before, "!SUMMARY.TXT");
  entry.report_entry = report.value_or("!SUMMARY.TXT");
  entry.report_existed = report.has_value();
  if (report) entry.old_report = before.at(*report);
  entry.report_permissions = report ? 0644 : 0;
  for (const SketchWrite& write : run.writes) {
    if (write.anew) entry.new_report = write.bytes;
  }
  // After the files a test lays out, which the in-memory platform stamps before its first tick.
  entry.run_time = 1;
  entry.list_permissions = 0644;
  const std::optional<std::string> list = stored_name(before, "VOXLIST.LST");
  entry.list_entry = list.value_or("VOXLIST.LST");
  if (list) entry.list_bytes = before.at(*list);
  return entry;
}

// The directory after the first `done` writes and `part` bytes of the next one; the list is
// deleted when the run `committed`.
inline Directory after_run(Directory directory, const RunSketch& run, std::size_t done,
                           std::size_t part = 0, bool committed = false) {
  for (std::size_t index = 0; index < run.writes.size() && index <= done; ++index) {
    const SketchWrite& write = run.writes[index];
    const std::size_t count =
        index < done ? write.bytes.size() : std::min(part, write.bytes.size());
    if (index == done && count == 0) break;
    std::string& bytes = directory[written_name(directory, write.file)];
    if (write.anew) {
      bytes = write.bytes.substr(0, count);
      continue;
    }
    const std::size_t offset = static_cast<std::size_t>(write.offset);
    if (bytes.size() < offset + count) bytes.resize(offset + count, '\0');
    bytes.replace(offset, count, write.bytes, 0, count);
  }
  if (committed) {
    if (const auto list = stored_name(directory, "VOXLIST.LST")) directory.erase(*list);
  }
  return directory;
}

// The directory with the record an undo leaves in the journal when it puts `list` back
// under `name` behind the entries that remain: the file that then holds it, as `system` has it.
inline Directory with_list_put_back(Directory directory, const std::string& name,
                                    const std::string& list, platform::FileSystem& system) {
  ListRecord record;
  record.entry = name;
  record.length = list.size();
  record.crc = crc32(list);
  const platform::EntryStatus stored = system.inspect_exact(name);
  record.stored_as = {stored.volume, stored.index, stored.length, stored.change_time};
  directory["!UNDO.DAT"] += journal_format::encode_list_record(record);
  return directory;
}

// "" when the two are the same, else the first entry that differs and how, short enough to read.
inline std::string difference(const Directory& actual, const Directory& expected) {
  for (const auto& [name, bytes] : expected) {
    const auto found = actual.find(name);
    if (found == actual.end()) return name + " is missing";
    if (found->second == bytes) continue;
    const auto mismatch =
        std::mismatch(bytes.begin(), bytes.end(), found->second.begin(), found->second.end());
    return name + " differs at offset " + std::to_string(mismatch.first - bytes.begin()) + " (" +
           std::to_string(found->second.size()) + " bytes, not " + std::to_string(bytes.size()) +
           ")";
  }
  for (const auto& [name, bytes] : actual) {
    if (!expected.count(name)) return name + " is there too";
  }
  return "";
}

inline Directory files_of(platform::MemoryPlatform& system) {
  Directory directory;
  for (const auto& [name, file] : system.files()) directory[name] = file.bytes;
  return directory;
}

inline void lay_out(platform::MemoryPlatform& system, const Directory& directory) {
  system.files().clear();
  for (const auto& [name, bytes] : directory) system.files()[name].bytes = bytes;
  system.settle();
}

}  // namespace brenthusk::testing
