// Any bytes as VOXLIST.LST, applied by the whole run to an in-memory directory. Whatever the
// list holds: only the run's fixed file names are opened (its undo journal's among them), a
// run that fails in intake writes nothing, after a run that succeeds every listed tile's bytes
// are the last record's, and --undo then leaves the list alone, as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "assign/intake.h"
#include "platform/faults/fault_injecting_platform.h"
#include "platform/memory/memory_platform.h"
#include "platform/name_match.h"
#include "run/run_sequence.h"
#include "services/run_failure.h"
#include "undo/undo_run.h"

namespace {

using namespace brenthusk;

bool is_fixed_name(const std::string& name) {
  const std::string upper = platform::upper_case(name);
  if (upper == "VOXLIST.LST" || upper == "SURFACE.DAT" || upper == "VOXEL.DAT" ||
      upper == "!SUMMARY.TXT" || upper == "!UNDO.DAT" || upper == "!UNDO.NEW") {
    return true;
  }
  return upper.size() == 12 && upper.starts_with("TILES") && upper.ends_with(".ART") &&
         std::isdigit(static_cast<unsigned char>(upper[5])) &&
         std::isdigit(static_cast<unsigned char>(upper[6])) &&
         std::isdigit(static_cast<unsigned char>(upper[7]));
}

void check(bool condition) {
  if (!condition) std::abort();
}

unsigned char byte_at(const std::string& bytes, std::size_t offset) {
  check(offset < bytes.size());
  return static_cast<unsigned char>(bytes[offset]);
}

// The table that intake makes of the list, or none when intake fails.
std::unique_ptr<AssignmentTable> table_of(const std::string& list) {
  platform::MemoryPlatform system;
  system.files()["VOXLIST.LST"].bytes = list;
  ChannelTable channels(system);
  auto table = std::make_unique<AssignmentTable>();
  try {
    load_assignments(channels, *table);
  } catch (const RunFailure&) {
    return nullptr;
  }
  return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string list(reinterpret_cast<const char*>(data), size);
  platform::MemoryPlatform system;
  system.files()["VOXLIST.LST"].bytes = list;
  // An interpreter that deletes nothing, so that the list stays to be compared.
  system.add_program("/opt/brenthusk/brenthusk-cmd");
  platform::FaultInjectingPlatform logged(system);  // no faults: for the names opened alone
  const int status = run_assignment(logged);

  for (const std::string& name : logged.names_opened()) check(is_fixed_name(name));
  check(system.open_handles() == 0);
  check(system.files().at("VOXLIST.LST").bytes == list);

  const std::unique_ptr<AssignmentTable> table = table_of(list);
  if (table == nullptr) check(status != 0);
  // A list refused at intake, or by the checks behind it (a model name too long for its
  // report row), leaves nothing written.
  if (status != 0) {
    check(system.files().size() == 1);
    return 0;
  }
  check(table != nullptr);
  // The last record of each tile decides its bytes.
  std::map<int, const VoxelAssignment*> last_of_tile;
  for (int slot = 1; slot <= table->record_count; ++slot) {
    const VoxelAssignment& record = table->slots[static_cast<std::size_t>(slot)];
    last_of_tile[static_cast<int>(record.surface_pos) - 1] = &record;
  }
  const std::string& surface = system.files().at("SURFACE.DAT").bytes;
  const std::string& voxel = system.files().at("VOXEL.DAT").bytes;
  for (const auto& [tile, record] : last_of_tile) {
    check(byte_at(surface, static_cast<std::size_t>(tile)) ==
          static_cast<unsigned char>(record->surface_code[0]));
    const auto id = static_cast<std::uint16_t>(record->voxel_id);
    check(byte_at(voxel, 2 * static_cast<std::size_t>(tile)) == (id & 0xFF));
    check(byte_at(voxel, 2 * static_cast<std::size_t>(tile) + 1) == (id >> 8));
    char art_name[16];
    std::snprintf(art_name, sizeof art_name, "TILES%03d.ART", tile / 256);
    const std::string& art = system.files().at(art_name).bytes;
    check(byte_at(art, 1043 + 4 * static_cast<std::size_t>(tile % 256)) == record->view_byte);
  }
  check(run_undo(system) == 0);
  check(system.files().size() == 1 && system.files().at("VOXLIST.LST").bytes == list);
  check(system.open_handles() == 0);
  return 0;
}
