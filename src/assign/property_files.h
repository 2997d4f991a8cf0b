// The two per-tile property files: one surface byte per tile in SURFACE.DAT, one 16-bit voxel
// id per tile in VOXEL.DAT, patched in place.
#pragma once

#include "assign/assignment_table.h"
#include "services/channels.h"
#include "services/run_failure.h"

namespace brenthusk {

// Each writes every record's value in list order through data_channel, one positioned write
// per record, and closes the file. location.record follows the record in hand.
void write_surface_file(ChannelTable& channels, const AssignmentTable& table, int data_channel,
                        RunLocation& location);
void write_voxel_file(ChannelTable& channels, const AssignmentTable& table, int data_channel,
                      RunLocation& location);

}  // namespace brenthusk
