#include "assign/intake.h"

#include <cstdint>
#include <variant>

#include "assign/list_mistakes.h"
#include "assign/list_reader.h"
#include "assign/tile_layout.h"
#include "services/failure_place.h"
#include "services/failures.h"
#include "services/numeric.h"
#include "services/run_failure.h"

namespace brenthusk {

namespace {

constexpr std::int32_t entry_bytes_per_art_file = tiles_per_art_file * art_entry_bytes;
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

// A fraction where the value must be whole would be rounded to a value nobody wrote.
double whole_number_of(const std::string& item) {
  const double number = sole_number_of(item);
  if (floor_value(number) != number) fail_run(Failure::illegal_function_call);
  return number;
}

// Any other tile would land in another tile's bytes or wrap onto another art file.
double tile_number_of(const std::string& item) {
  const double tile = whole_number_of(item);
  if (tile < 0 || tile > highest_tile) fail_run(Failure::illegal_function_call);
  return tile;
}

// Only 0 and 1: "no", "false" or "0.0" would otherwise make the model spin.
std::int16_t view_byte_of(const std::string& item) {
  if (item == "0") return still_view;
  if (item == "1") return spinning_view;
  fail_run(Failure::type_mismatch);
}

std::string surface_code_of(const std::string& item) {
  const std::int16_t code = round_to_int16(whole_number_of(item));
  if (code < 0 || code > highest_surface_code) fail_run(Failure::illegal_function_call);
  return std::string(1, static_cast<char>(static_cast<unsigned char>(code)));
}

}  // namespace

void fill_assignment(VoxelAssignment& slot, const std::array<std::string, items_per_record>& items,
                     std::size_t& item_in_hand) {
  item_in_hand = name_item;
  slot.kvx_name = items[name_item];
  item_in_hand = tile_item;
  const double tile = tile_number_of(items[tile_item]);
  slot.voxel_pos = to_single(tile * 2);
  slot.surface_pos = to_single(tile + 1);
  slot.art_number = to_single(floor_value(tile / tiles_per_art_file));
  const std::int32_t entry_offset =
      remainder32(round_to_int32(tile * art_entry_bytes), entry_bytes_per_art_file);
  slot.art_pos = to_single(static_cast<double>(entry_offset) + view_byte_base);
  item_in_hand = spin_item;
  slot.view_byte = view_byte_of(items[spin_item]);
  item_in_hand = voxel_id_item;
  slot.voxel_id = round_to_int16(whole_number_of(items[voxel_id_item]));
  item_in_hand = surface_item;
  slot.surface_code = surface_code_of(items[surface_item]);
}

namespace {

void read_records(ListInput& list, AssignmentTable& table, ListPlace& place) {
  // The list is read before its end is tested, so even an empty list begins a record.
  float record_counter = 1;
  for (;;) {
    place.previous_last_line = place.lines[items_per_record - 1];
    place.items_read = 0;
    place.item_in_hand = 0;
    // Blank lines between records are none: the record and its lines are those of its text.
    skip_blank_lines(list);
    for (std::size_t index = 0; index < items_per_record; ++index) {
      place.item_in_hand = index;
      place.lines[index] = list.line;
      place.items[index] = read_list_item(list);
      place.items_read = index + 1;
    }
    const int slot = round_to_int16(record_counter);
    // A 501st record is a failure of the record as a whole, not of one of its items.
    place.item_in_hand = items_per_record;
    if (slot > max_records) fail_run(Failure::subscript_out_of_range);
    fill_assignment(table.slots[slot], place.items, place.item_in_hand);
    table.record_count = slot;
    record_counter = to_single(static_cast<double>(record_counter) + 1);
    place.testing_the_end = true;
    if (list_at_end(list)) return;
    place.testing_the_end = false;
  }
}

// The record being read: the one after those done.
std::uint16_t record_in_hand(const AssignmentTable& table) {
  return static_cast<std::uint16_t>(table.record_count + 1);
}

}  // namespace

int load_assignments(ChannelTable& channels, AssignmentTable& table) {
  const std::string list_name = at_record(0, [&] {
    open_channel(channels, "VOXLIST.LST", list_channel, ChannelMode::reading);
    // The list as it is now, so that only this very list is kept in the journal and disposed
    // of.
    hold_list(channels, list_channel);
    const FileChannel& opened = *channels.find(list_channel);
    table.list_entry = opened.entry;
    return name_found(opened);
  });
  table.record_count = 0;
  ListInput list{channels, list_channel};
  ListPlace place;
  try {
    read_records(list, table, place);
  } catch (RunFailure& raised) {
    // A refused read names the file itself; every other failure is one of the list's items.
    if (std::holds_alternative<std::monostate>(raised.context)) {
      raised.context = list_context(list_name, record_in_hand(table), list, place);
    }
    rethrow_with_place({std::nullopt, record_in_hand(table)});
  } catch (...) {
    rethrow_with_place({std::nullopt, record_in_hand(table)});
  }
  at_record(0, [&] { close_channels(channels, {list_channel}); });
  return table.record_count;
}

}  // namespace brenthusk
