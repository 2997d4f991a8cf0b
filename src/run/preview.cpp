#include "run/preview.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>

#include "assign/summary_report.h"
#include "run/help_line.h"

namespace brenthusk {

namespace {

constexpr char hex_digits[] = "0123456789ABCDEF";

// Two hexadecimal digits a byte; "--" for each of `missing` bytes behind them.
std::string hex_bytes(std::string_view bytes, std::size_t missing) {
  std::string text;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    text += hex_digits[byte >> 4];
    text += hex_digits[byte & 0xF];
  }
  text.append(2 * missing, '-');
  return text;
}

std::string byte_line(const AssignmentTable& table, const PlannedWrite& write,
                      const std::string& file, const std::string& now) {
  // Tiles are whole numbers that a single holds exactly, twice over in voxel_pos.
  const auto tile = static_cast<std::int64_t>(table.slots[write.record].voxel_pos / 2);
  return std::to_string(write.record) + ' ' + std::to_string(tile) + ' ' + file + ' ' +
         std::to_string(write.offset()) + ' ' + hex_bytes(now, write.bytes.size() - now.size()) +
         ' ' + hex_bytes(write.bytes, 0) + '\n';
}

// The lines on the files the run would create or make longer, in the plan's order.
std::string length_lines(const WritePlan& plan, const PlanFacts& facts) {
  std::vector<std::uint64_t> lengths;
  for (const FileFacts& file : facts.files) lengths.push_back(file.length);
  for (const PlannedWrite& write : plan.writes) {
    lengths[write.file] = std::max(lengths[write.file], write.offset() + write.bytes.size());
  }
  std::string lines;
  for (std::size_t file = 0; file < plan.files.size(); ++file) {
    const FileFacts& found = facts.files[file];
    if (!found.exists) {
      lines += "creates " + found.entry + ", " + std::to_string(lengths[file]) + " bytes\n";
    } else if (lengths[file] > found.length) {
      lines += "lengthens " + found.entry + " from " + std::to_string(found.length) + " to " +
               std::to_string(lengths[file]) + " bytes\n";
    }
  }
  return lines;
}

// Where a later record writes a position an earlier one wrote, the earlier bytes never last.
std::string overwrite_lines(const WritePlan& plan, const PlanFacts& facts) {
  std::map<std::pair<std::size_t, std::uint64_t>, std::uint16_t> writer;
  std::string lines;
  for (const PlannedWrite& write : plan.writes) {
    const auto [place, fresh] = writer.try_emplace({write.file, write.offset()}, write.record);
    if (fresh) continue;
    lines += "record " + std::to_string(write.record) + " overwrites record " +
             std::to_string(place->second) + " in " + facts.files[write.file].entry +
             " at offset " + std::to_string(write.offset()) + '\n';
    place->second = write.record;
  }
  return lines;
}

}  // namespace

std::string preview_text(const AssignmentTable& table, const WritePlan& plan,
                         const PlanFacts& facts, const std::vector<std::string>& before,
                         const std::string& disposal_command) {
  std::string text(preview_header);
  for (std::size_t index = 0; index < plan.writes.size(); ++index) {
    const PlannedWrite& write = plan.writes[index];
    text += byte_line(table, write, facts.files[write.file].entry, before[index]);
  }
  text += '\n';
  text += length_lines(plan, facts);
  text += overwrite_lines(plan, facts);
  if (facts.report.exists) {
    text += "replaces the report " + facts.report.entry + " (" +
            std::to_string(facts.report.length) + " bytes now)\n";
  } else {
    text += "writes the report " + facts.report.entry + ", a new file\n";
  }
  text += "hands " + disposal_command + " to " + escaped_text(facts.interpreter.path) + '\n';
  return text;
}

}  // namespace brenthusk
