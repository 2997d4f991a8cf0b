// The report "!summary.txt": a header of seven lines, then one row per record.
#pragma once

#include <string>
#include <string_view>

#include "assign/assignment_table.h"
#include "services/channels.h"

namespace brenthusk {

inline constexpr int summary_channel = 2;
inline constexpr std::string_view summary_name = "!summary.txt";

// The header of seven lines, the clock read for line 3. Formed before the run's first write,
// so that the undo journal keeps the report the run writes.
std::string summary_header(platform::Host& system);
// Opens the report anew on channel 2 and writes the header.
void start_summary(ChannelTable& channels, std::string_view header);
// The record's row with its line end; fails with 5 for a model name too long to join with
// the blanks behind it.
std::string summary_row(const VoxelAssignment& record, const std::string& art_name);
// Writes a row, as summary_row formed it.
void write_summary_row(ChannelTable& channels, std::string_view row);
// Closes the report, which writes out what is still buffered.
void finish_summary(ChannelTable& channels);

// The surface column: the code's name, or "#" and the code for codes without one.
std::string surface_column(int code);

}  // namespace brenthusk
