// Any bytes as VOXLIST.LST: intake either fills the table within its bounds or fails with
// one of its own numbers, and it never writes a file. A list it accepts holds exactly one
// number in each record's items 2, 4 and 5, whole in items 2 and 5, and a spin flag of 0 or
// 1, and the table holds what they say; behind its last record and behind a Ctrl-Z that
// ends it stand only blanks, tabs, line ends and NUL bytes.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "assign/intake.h"
#include "assign/list_reader.h"
#include "platform/memory/memory_platform.h"
#include "services/channels.h"
#include "services/failures.h"
#include "services/numeric.h"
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

constexpr int voxel_id_item = 1;
constexpr int spin_item = 2;
constexpr int tile_item = 3;
constexpr int surface_item = 4;

bool only_blank_bytes(std::string_view bytes) {
  return bytes.find_first_not_of(std::string_view(" \t\r\n\0", 5)) == std::string_view::npos;
}

// The number an item holds, read back on its own; aborts unless it is exactly one number.
double sole_number(const std::string& item) {
  const NumberReading number = read_number(item);
  if (!number.has_digit) std::abort();
  for (std::size_t k = number.end; k < item.size(); ++k) {
    const char c = item[k];
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') std::abort();
  }
  return number.value;
}

double whole_number(const std::string& item) {
  const double number = sole_number(item);
  if (std::floor(number) != number) std::abort();
  return number;
}

// Reads the accepted list again, item by item, and holds each slot against its record; then
// what stands behind the last record, up to a Ctrl-Z, and behind that Ctrl-Z.
void check_records_read_back(platform::MemoryPlatform& platform, const AssignmentTable& table,
                             std::string_view bytes) {
  ChannelTable channels{platform};
  open_channel(channels, "VOXLIST.LST", list_channel, ChannelMode::reading);
  ListInput list{channels, list_channel};
  for (int k = 1; k <= table.record_count; ++k) {
    std::array<std::string, items_per_record> items;
    skip_blank_lines(list);
    for (std::string& item : items) item = read_list_item(list);
    const VoxelAssignment& slot = table.slots[k];
    if (slot.voxel_id != round_to_int16(whole_number(items[voxel_id_item]))) std::abort();
    if (slot.surface_pos != to_single(sole_number(items[tile_item]) + 1)) std::abort();
    const int code = round_to_int16(whole_number(items[surface_item]));
    if (static_cast<unsigned char>(slot.surface_code[0]) != code) std::abort();
    if (items[spin_item] != "0" && items[spin_item] != "1") std::abort();
    if (slot.view_byte != (items[spin_item] == "0" ? still_view : spinning_view)) std::abort();
  }
  if (!list_at_end(list)) std::abort();
  const std::size_t end_mark = std::min(bytes.find('\x1A'), bytes.size());
  if (list.offset > end_mark) std::abort();
  if (!only_blank_bytes(bytes.substr(list.offset, end_mark - list.offset))) std::abort();
  if (end_mark < bytes.size()) {
    std::string behind(bytes.substr(end_mark));
    std::erase(behind, '\x1A');
    if (!only_blank_bytes(behind)) std::abort();
  }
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
  check_records_read_back(platform, *table,
                          std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
