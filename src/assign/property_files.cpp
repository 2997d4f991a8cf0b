#include "assign/property_files.h"

#include "assign/record_loop.h"
#include "services/numeric.h"

namespace brenthusk {

void write_surface_file(ChannelTable& channels, const AssignmentTable& table, int data_channel,
                        RunLocation& location) {
  location.record = 0;
  open_channel(channels, "SURFACE.dat", data_channel, ChannelMode::positioned_update);
  for_each_record(table, location, [&](const VoxelAssignment& record) {
    write_at(channels, data_channel, round_to_int32(record.surface_pos), record.surface_code);
  });
  close_channels(channels, {data_channel});
}

void write_voxel_file(ChannelTable& channels, const AssignmentTable& table, int data_channel,
                      RunLocation& location) {
  location.record = 0;
  open_channel(channels, "VOXEL.dat", data_channel, ChannelMode::positioned_update);
  for_each_record(table, location, [&](const VoxelAssignment& record) {
    write_at(channels, data_channel, round_to_int32(static_cast<double>(record.voxel_pos) + 1.0),
             record.voxel_id);
  });
  close_channels(channels, {data_channel});
}

}  // namespace brenthusk
