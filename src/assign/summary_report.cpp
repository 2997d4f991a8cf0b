/*
 * Forms the report's text apart from writing it. summary_header and summary_row build strings
 * without touching the channel, so they can run before the report is opened, while start_summary,
 * write_summary_row and finish_summary work on one fixed channel and must be called in that order.
 */
#include "assign/summary_report.h"

#include <cstdint>

#include "services/numeric.h"
#include "services/text.h"

namespace brenthusk {

namespace {

constexpr std::string_view line_end = "\r\n";

std::string line(std::string_view text) {
  return std::string(text) + std::string(line_end);
}

}  // namespace

std::string surface_column(int code) {
  if (code < surface_name_count) return std::string(surface_names[static_cast<std::size_t>(code)]);
  // Codes without a name show their number, padded so that the columns behind still line up.
  const std::string digits = middle_text(number_text(static_cast<std::int16_t>(code)), 2, 3);
  // Code 20 becomes "#20" plus six blanks, cut to "#20   ".
  return left_text(join_text(join_text("#", digits), "      "), 6);
}

std::string summary_header(platform::Host& system) {
  // Parentheses are needed: braces would make a string of two characters.
  const std::string rule(50, '=');
  // The date is read before the time, each from the clock at that moment.
  const std::string date = date_text(system);
  const std::string time = time_text(system);
  return line(" " + rule) + line("  Summary generated with BRENTHUSK 1.1") +
         line("  Date: " + date + "  Time: " + time) + line(" " + rule) + line("") +
         line(" KVX name   ART file    pic#   surface    ID   spin") +
         line(" " + std::string(50, '-'));
}

void start_summary(ChannelTable& channels, std::string_view header) {
  open_channel(channels, summary_name, summary_channel, ChannelMode::writing_anew);
  write_text(channels, summary_channel, header);
}

std::string summary_row(const VoxelAssignment& record, const std::string& art_name) {
  std::string row = " ";
  row += left_text(join_text(record.kvx_name, "    "), 11);
  // Cutting at eight drops the extension: "TILES001.art" shows as "TILES001".
  row += join_text(left_text(join_text(art_name, "   "), 8), "   ");
  // Each tile's id takes two bytes, so half the 0-based byte offset is the tile: 512 gives 256.
  const float tile = to_single(static_cast<double>(record.voxel_pos) / 2.0);
  // Keeping the last five characters sets the number flush right: 256 shows as "  256".
  row += right_text(join_text("     ", number_text(tile)), 5);
  row += "   ";
  row += surface_column(code_of_first(record.surface_code));
  row += right_text(join_text("       ", number_text(record.voxel_id)), 7);
  row += record.view_byte == still_view ? "   No" : "   Yes";
  row += line_end;
  return row;
}

void write_summary_row(ChannelTable& channels, std::string_view row) {
  write_text(channels, summary_channel, row);
}

void finish_summary(ChannelTable& channels) {
  close_channels(channels, {summary_channel});
}

}  // namespace brenthusk
