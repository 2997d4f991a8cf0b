#include "assign/intake.h"

#include <cstdint>

#include "assign/list_reader.h"
#include "services/failures.h"
#include "services/numeric.h"
#include "services/run_failure.h"

namespace brenthusk {

namespace {

constexpr double highest_tile = 255999;  // TILES000 to TILES999, 256 tiles each
constexpr double tiles_per_art_file = 256;
constexpr std::int32_t entry_bytes_per_art_file = 1024;
constexpr double view_byte_base = 1043;  // the view byte of tile 0's entry
constexpr int highest_surface_code = 255;

enum Item { name_item, voxel_id_item, spin_item, tile_item, surface_item };

// A number item holds one number and nothing else: text behind it or no digit at all means
// the list was written wrong, and reading what is there would patch a tile nobody named.
double sole_number_of(const std::string& item) {
  const NumberReading number = read_number(item);
  const bool only_blanks_behind =
      item.find_first_not_of(" \t\r\n", number.end) == std::string::npos;
  if (!number.has_digit || !only_blanks_behind) fail_run(Failure::type_mismatch);
  return number.value;
}

// Any other tile would land in another tile's bytes or wrap onto another art file.
double tile_number_of(const std::string& item) {
  const double tile = sole_number_of(item);
  if (floor_value(tile) != tile || tile < 0 || tile > highest_tile) {
    fail_run(Failure::illegal_function_call);
  }
  return tile;
}

std::string surface_code_of(const std::string& item) {
  const std::int16_t code = round_to_int16(sole_number_of(item));
  if (code < 0 || code > highest_surface_code) fail_run(Failure::illegal_function_call);
  return std::string(1, static_cast<char>(static_cast<unsigned char>(code)));
}

}  // namespace

void fill_assignment(VoxelAssignment& slot,
                     const std::array<std::string, items_per_record>& items) {
  slot.kvx_name = items[name_item];
  const double tile = tile_number_of(items[tile_item]);
  slot.voxel_pos = to_single(tile * 2);
  slot.surface_pos = to_single(tile + 1);
  slot.art_number = to_single(floor_value(tile / tiles_per_art_file));
  const std::int32_t entry_offset = remainder32(round_to_int32(tile * 4), entry_bytes_per_art_file);
  slot.art_pos = to_single(static_cast<double>(entry_offset) + view_byte_base);
  slot.view_byte = items[spin_item] == "0" ? still_view : spinning_view;
  slot.voxel_id = round_to_int16(sole_number_of(items[voxel_id_item]));
  slot.surface_code = surface_code_of(items[surface_item]);
}

int load_assignments(ChannelTable& channels, AssignmentTable& table, RunLocation& location) {
  location.record = 0;
  open_channel(channels, "VOXLIST.LST", list_channel, ChannelMode::reading);
  // One run at a time applies a list: the lock is held until this run ends.
  lock_channel(channels, list_channel);
  table.list_entry = channels.find(list_channel)->entry;
  table.record_count = 0;
  location.record = 1;
  // The list is read before its end is tested, so even an empty list begins a record.
  float record_counter = 1;
  do {
    std::array<std::string, items_per_record> items;
    for (std::string& item : items) item = read_list_item(channels, list_channel);
    const int slot = round_to_int16(record_counter);
    if (slot > max_records) fail_run(Failure::subscript_out_of_range);
    fill_assignment(table.slots[slot], items);
    table.record_count = slot;
    location.record = static_cast<std::uint16_t>(slot + 1);
    record_counter = to_single(static_cast<double>(record_counter) + 1);
  } while (!list_at_end(channels, list_channel));
  location.record = 0;
  close_channels(channels, {list_channel});
  return table.record_count;
}

}  // namespace brenthusk
