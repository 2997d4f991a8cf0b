// Any bytes as the undo journal of an in-memory game directory. Whatever the journal holds:
// --undo touches only the tool's own names and the journal's, and when it refuses it changes
// nothing; --history and --undo --preview change nothing, lock nothing and look at the tool's
// own names alone, and where the preview refuses or finds nothing to undo, the undo ends
// alike; a run's append either refuses the journal and leaves it as it was, or leaves the
// journal with the appended record as its newest, read back whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "cli/entry.h"
#include "journal/journal_append.h"
#include "journal/journal_file.h"
#include "journal/journal_framing.h"
#include "platform/faults/fault_injecting_platform.h"
#include "platform/memory/memory_platform.h"
#include "platform/name_match.h"
#include "services/run_failure.h"
#include "undo/undo_run.h"

namespace {

using namespace brenthusk;

// Calls abort rather than assert, so an NDEBUG build still checks and the fuzzer sees a broken
// expectation as a crash.
void check(bool condition) {
  if (!condition) std::abort();
}

// Compares in upper case, because a directory entry may be spelled either way: lay_out stores
// "voxel.dat", which must pass as VOXEL.DAT.
bool is_own_name(const std::string& name) {
  const std::string upper = platform::upper_case(name);
  if (upper == "VOXLIST.LST" || upper == "SURFACE.DAT" || upper == "VOXEL.DAT" ||
      upper == "!SUMMARY.TXT" || upper == "!UNDO.DAT" || upper == "!UNDO.NEW" ||
      upper == "!UNDO.LST") {
    return true;
  }
  // Twelve characters are TILES (5), three for the number and .ART (4), as in TILES001.ART.
  return upper.size() == 12 && upper.starts_with("TILES") && upper.ends_with(".ART");
}

// Copies names and bytes, so comparing two snapshots shows a file created, removed, renamed or
// rewritten.
std::map<std::string, std::string> files_of(platform::MemoryPlatform& system) {
  std::map<std::string, std::string> files;
  for (const auto& [name, file] : system.files()) files[name] = file.bytes;
  return files;
}

// Must give the same directory on each call: the preview and the undo run on separate systems, and
// their statuses are compared.
void lay_out(platform::MemoryPlatform& system, const std::string& journal) {
  system.files()["SURFACE.DAT"].bytes.assign(600, '\x01');
  system.files()["voxel.dat"].bytes.assign(1200, '\x02');
  system.files()["TILES001.ART"].bytes.assign(2067, 'a');
  system.files()["!SUMMARY.TXT"].bytes = "an old report\r\n";
  system.files()["!UNDO.DAT"].bytes = journal;
}

// Agrees with lay_out: SURFACE.DAT has 600 bytes of \x01, and the old report is the same text. The
// list line fits the patch too: its tile 450 is the offset and its surface code 3 is the new byte
// \x03.
RunRecord appended_record() {
  RunRecord run;
  run.files.push_back({"SURFACE.DAT", true, 600, 600, {{450, "\x01", "\x03"}}, {}});
  run.report_entry = "!SUMMARY.TXT";
  run.report_existed = true;
  run.old_report = "an old report\r\n";
  run.list_entry = "VOXLIST.LST";
  run.list_bytes = "BARREL.KVX,5,0,450,3\r\n";
  return run;
}

// Counts a lock as a change although no byte differs, since looking must not lock either.
bool changes(platform::FaultInjectingPlatform::Fault::Kind kind) {
  using Kind = platform::FaultInjectingPlatform::Fault::Kind;
  return kind == Kind::create || kind == Kind::write || kind == Kind::truncate ||
         kind == Kind::lock || kind == Kind::flush || kind == Kind::remove ||
         kind == Kind::resize || kind == Kind::rename || kind == Kind::chmod ||
         kind == Kind::touch || kind == Kind::symlink;
}

// Gives the preview's exit status.
int looks_change_nothing(const std::string& journal) {
  platform::MemoryPlatform system;
  lay_out(system, journal);
  const auto before = files_of(system);
  platform::FaultInjectingPlatform faults(system);
  run_brenthusk(faults, {"--history"});
  const int status = run_brenthusk(faults, {"--undo", "--preview"});
  // The operation log also catches a change that was reverted before the end, which comparing
  // snapshots would miss. The name "." is the directory itself.
  for (const auto& operation : faults.operations()) {
    check((is_own_name(operation.name) || operation.name == ".") && !changes(operation.kind));
  }
  check(system.open_handles() == 0);
  check(files_of(system) == before);
  return status;
}

void undo_touches_only_its_own(const std::string& journal, int preview_status) {
  platform::MemoryPlatform system;
  lay_out(system, journal);
  const auto before = files_of(system);
  platform::FaultInjectingPlatform faults(system);
  const int status = run_undo(faults);
  // Status 1 is a refusal and 3 means nothing to undo. After any other preview status the undo may
  // end differently, so nothing is compared.
  if (preview_status == 1 || preview_status == 3) check(status == preview_status);
  for (const std::string& name : faults.names_opened()) check(is_own_name(name));
  for (const auto& operation : faults.operations())
    check(is_own_name(operation.name) || operation.name == ".");
  check(system.open_handles() == 0);
  check(system.standard_output().empty());
  // Only a refusal promises an untouched directory; with other statuses the files may differ.
  if (status == 1) check(files_of(system) == before);
}

void append_keeps_the_journal_readable(const std::string& journal) {
  platform::MemoryPlatform system;
  lay_out(system, journal);
  const std::string before = journal;
  const RunRecord run = appended_record();
  try {
    append_journal_record(system, run, JournalBounds{4096, 2048});
  } catch (const RunFailure& failure) {
    // This is the one failure an append may end with; any other aborts.
    check(failure.failure == Failure::path_file_access_error);
    check(system.files().at("!UNDO.DAT").bytes == before);
    return;
  }
  check(system.open_handles() == 0);
  std::optional<OpenJournal> opened = open_journal(system, "!UNDO.DAT");
  check(opened.has_value());
  const JournalTail tail = read_journal_tail(*opened);
  check(tail.header == journal_format::FileHeader::ours && tail.rest == JournalRest::none);
  // The newest record must reach the last byte of the file, so nothing stands behind it.
  check(tail.end == tail.length);
  const auto decoded = journal_format::decode_record(read_journal_bytes(
      *opened, tail.newest_start, static_cast<std::size_t>(tail.end - tail.newest_start)));
  // Compares the whole decoded record with the one appended, so a field lost or altered in
  // encoding aborts.
  check(decoded.reading == journal_format::RecordReading::sound && decoded.run == run);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string journal(reinterpret_cast<const char*>(data), size);
  // The argument is evaluated first, so the preview finishes before the undo starts, each on a
  // fresh system.
  undo_touches_only_its_own(journal, looks_change_nothing(journal));
  append_keeps_the_journal_readable(journal);
  return 0;
}
