// The two per-tile property files: one surface byte per tile in SURFACE.DAT, one 16-bit voxel
// id per tile in VOXEL.DAT, patched in place.
#pragma once

#include "assign/write_plan.h"
#include "services/channels.h"

namespace brenthusk {

// Each opens its file through data_channel, makes the plan's writes of its phase in list
// order, one positioned write per record, and closes the file. A failure carries the record
// in hand, 0 for the open and the close.
void write_surface_file(ChannelTable& channels, const WritePlan& plan, int data_channel);
void write_voxel_file(ChannelTable& channels, const WritePlan& plan, int data_channel);

}  // namespace brenthusk
