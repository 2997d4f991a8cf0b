/*
 * Patches the surface and voxel files by one shared routine; the two entry points differ only in
 * the file index and the slice of the plan they pass.
 */
#include "assign/property_files.h"

#include "services/failure_place.h"

namespace brenthusk {

namespace {

// One phase: the file opened, each planned write made in order, the file closed.
void write_planned(ChannelTable& channels, const WritePlan& plan, std::size_t file,
                   std::span<const PlannedWrite> writes, int data_channel) {
  at_record(0, [&] {
    open_channel(channels, plan.files[file].name, data_channel, ChannelMode::positioned_update);
  });
  // List order matters where two records hit the same position: the later write replaces the
  // earlier one, so the last record decides what stays.
  for (const PlannedWrite& write : writes) {
    at_record(write.record, [&] { write_at(channels, data_channel, write.position, write.bytes); });
  }
  at_record(0, [&] { close_channels(channels, {data_channel}); });
}

}  // namespace

void write_surface_file(ChannelTable& channels, const WritePlan& plan, int data_channel) {
  write_planned(channels, plan, surface_file, surface_writes(plan), data_channel);
}

void write_voxel_file(ChannelTable& channels, const WritePlan& plan, int data_channel) {
  write_planned(channels, plan, voxel_file, voxel_writes(plan), data_channel);
}

}  // namespace brenthusk
