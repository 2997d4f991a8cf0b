// Intake: the list VOXLIST.LST read into the assignment table, every derived value ready.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "assign/assignment_table.h"
#include "services/channels.h"

namespace brenthusk {

inline constexpr int list_channel = 1;
inline constexpr int items_per_record = 5;

// Opens VOXLIST.LST on channel 1 and holds it (for the journal's copy and the disposal, which
// each make sure it is still this file, unchanged), fills the table record
// by record, closes the channel and returns record_count. On a failure, table.record_count
// tells how many records were done, and the failure's record is the one being read while the
// list was open (0 otherwise).
int load_assignments(ChannelTable& channels, AssignmentTable& table);

// Fills one slot from a record's five items, field by field, so that the first failing
// field decides the failure; `item_in_hand` is the index of the item being converted.
void fill_assignment(VoxelAssignment& slot, const std::array<std::string, items_per_record>& items,
                     std::size_t& item_in_hand);

}  // namespace brenthusk
