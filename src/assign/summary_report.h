// The report "!summary.txt": a header of seven lines, then one row per record.
#pragma once

#include <string>

#include "assign/assignment_table.h"
#include "services/channels.h"

namespace brenthusk {

inline constexpr int summary_channel = 2;

// Opens the report anew on channel 2 and writes the header, reading the clock for line 3.
void start_summary(ChannelTable& channels);
// Writes the record's row and its line end.
void write_summary_row(ChannelTable& channels, const VoxelAssignment& record,
                       const std::string& art_name);
// Closes the report, which writes out what is still buffered.
void finish_summary(ChannelTable& channels);

// The surface column: the code's name, or "#" and the code for codes without one.
std::string surface_column(int code);

}  // namespace brenthusk
