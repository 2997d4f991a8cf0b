// The two per-tile property files: one surface byte per tile in SURFACE.DAT, one 16-bit voxel
// id per tile in VOXEL.DAT, patched in place.
#pragma once

#include "assign/write_plan.h"
#include "services/channels.h"
#include "services/run_failure.h"

namespace brenthusk {

// Each opens its file through data_channel, makes the plan's writes of its phase in list
// order, one positioned write per record, and closes the file. location.record follows the
// record in hand.
void write_surface_file(ChannelTable& channels, const WritePlan& plan, int data_channel,
                        RunLocation& location);
void write_voxel_file(ChannelTable& channels, const WritePlan& plan, int data_channel,
                      RunLocation& location);

}  // namespace brenthusk
