#include "assign/property_files.h"

#include "services/numeric.h"

namespace brenthusk {

namespace {

// Visits records 1 to record_count in list order, keeping the location on the record.
template <typename Visit>
void for_each_record(const AssignmentTable& table, RunLocation& location, Visit&& visit) {
  counted_loop(1.0f, table.record_count, [&](float counter) {
    const int slot = round_to_int16(counter);
    location.record = static_cast<std::uint16_t>(slot);
    visit(table.slots[static_cast<std::size_t>(slot)]);
  });
}

}  // namespace

void write_surface_file(ChannelTable& channels, const AssignmentTable& table, int data_channel,
                        RunLocation& location) {
  location.record = 0;
  open_channel(channels, "SURFACE.dat", data_channel, ChannelMode::PositionedUpdate);
  for_each_record(table, location, [&](const VoxelAssignment& record) {
    write_at(channels, data_channel, round_to_int32(record.surface_pos), record.surface_code);
  });
  location.record = 0;
  close_channels(channels, {data_channel});
}

void write_voxel_file(ChannelTable& channels, const AssignmentTable& table, int data_channel,
                      RunLocation& location) {
  location.record = 0;
  open_channel(channels, "VOXEL.dat", data_channel, ChannelMode::PositionedUpdate);
  for_each_record(table, location, [&](const VoxelAssignment& record) {
    write_at(channels, data_channel, round_to_int32(static_cast<double>(record.voxel_pos) + 1.0),
             record.voxel_id);
  });
  location.record = 0;
  close_channels(channels, {data_channel});
}

}  // namespace brenthusk
