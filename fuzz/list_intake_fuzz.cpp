// Any bytes as VOXLIST.LST: intake either fills the table within its bounds or fails with
// one of its own numbers, and it never writes a file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "assign/intake.h"
#include "platform/memory/memory_platform.h"
#include "services/channels.h"
#include "services/failures.h"
#include "services/run_failure.h"

namespace {

using namespace brenthusk;

bool is_intake_failure(Failure failure) {
  switch (failure) {
    case Failure::illegal_function_call:
    case Failure::overflow:
    case Failure::subscript_out_of_range:
    case Failure::type_mismatch:
    case Failure::out_of_string_space:
    case Failure::input_past_end:
      return true;
    default:
      return false;
  }
}

bool slot_is_sound(const VoxelAssignment& slot) {
  return (slot.view_byte == still_view || slot.view_byte == spinning_view) &&
         slot.surface_code.size() == 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform::MemoryPlatform platform;
  platform.files()["VOXLIST.LST"].bytes.assign(reinterpret_cast<const char*>(data), size);
  ChannelTable channels{platform};
  const auto table = std::make_unique<AssignmentTable>();
  try {
    load_assignments(channels, *table);
  } catch (const RunFailure& failure) {
    if (!is_intake_failure(failure.failure)) std::abort();
    if (table->record_count < 0 || table->record_count > max_records) std::abort();
    return 0;
  }
  if (table->record_count < 1 || table->record_count > max_records) std::abort();
  if (platform.files().size() != 1 || platform.files().count("VOXLIST.LST") != 1) std::abort();
  for (int k = 1; k <= table->record_count; ++k) {
    if (!slot_is_sound(table->slots[k])) std::abort();
  }
  return 0;
}
