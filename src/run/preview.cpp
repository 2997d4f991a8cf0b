#include "run/preview.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "assign/summary_report.h"
#include "run/record_lines.h"
#include "services/shown_text.h"

namespace brenthusk {

namespace {

constexpr char hex_digits[] = "0123456789ABCDEF";
// About the most a byte line takes, and the plain lines of a preview with few files.
constexpr std::size_t byte_line_bytes = 48;
constexpr std::size_t plain_lines_bytes = 4096;

// Two hexadecimal digits a byte; "--" for each of `missing` bytes behind them.
void append_hex_bytes(std::string& text, std::string_view bytes, std::size_t missing) {
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    text += hex_digits[byte >> 4];
    text += hex_digits[byte & 0xF];
  }
  text.append(2 * missing, '-');
}

// Appended in place: a preview of 500 records has 1,500 of these lines.
void append_byte_line(std::string& text, const AssignmentTable& table, const PlannedWrite& write,
                      const std::string& file, const std::string& now) {
  // Tiles are whole numbers that a single holds exactly, twice over in voxel_pos.
  const auto tile = static_cast<std::int64_t>(table.slots[write.record].voxel_pos / 2);
  text += std::to_string(write.record);
  text += ' ';
  text += std::to_string(tile);
  text += ' ';
  text += file;
  text += ' ';
  text += std::to_string(write.offset());
  text += ' ';
  append_hex_bytes(text, now, write.bytes.size() - now.size());
  text += ' ';
  append_hex_bytes(text, write.bytes, 0);
  text += '\n';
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
// The writes by place meet each the one before it at that place; the lines are put back in
// the plan's order.
std::string overwrite_lines(const WritePlan& plan, const PlanFacts& facts) {
  const std::vector<std::size_t>& by_place = plan.by_place.order;
  const auto place = [&](std::size_t index) {
    return std::pair(plan.writes[index].file, plan.writes[index].offset());
  };
  std::vector<std::pair<std::size_t, std::size_t>> overwrites;  // (the write, the one before)
  for (std::size_t at = 1; at < by_place.size(); ++at) {
    if (place(by_place[at]) == place(by_place[at - 1])) {
      overwrites.emplace_back(by_place[at], by_place[at - 1]);
    }
  }
  std::sort(overwrites.begin(), overwrites.end());
  std::string lines;
  for (const auto& [later, earlier] : overwrites) {
    const PlannedWrite& write = plan.writes[later];
    lines += "record " + std::to_string(write.record) + " overwrites record " +
             std::to_string(plan.writes[earlier].record) + " in " + facts.files[write.file].entry +
             " at offset " + std::to_string(write.offset()) + '\n';
  }
  return lines;
}

}  // namespace

std::string preview_text(const AssignmentTable& table, const WritePlan& plan,
                         const PlanFacts& facts, const std::vector<std::string>& before,
                         const std::string& disposal_command) {
  // Taken whole at once: grown by doubling, the text touched twice the memory it needed,
  // which was most of what the record lines cost.
  std::string text;
  text.reserve(preview_header.size() + plan.writes.size() * byte_line_bytes +
               plan.records.size() * record_line_bytes + plain_lines_bytes);
  text += preview_header;
  for (std::size_t index = 0; index < plan.writes.size(); ++index) {
    const PlannedWrite& write = plan.writes[index];
    append_byte_line(text, table, write, facts.files[write.file].entry, before[index]);
  }
  text += '\n';
  text += length_lines(plan, facts);
  text += overwrite_lines(plan, facts);
  if (facts.report.exists) {
    text += "replaces the report " + shown_name(facts.report.entry) + " (" +
            std::to_string(facts.report.length) + " bytes now)\n";
  } else {
    text += "writes the report " + shown_name(facts.report.entry) + ", a new file\n";
  }
  text += "hands " + disposal_command + " to " + escaped_text(facts.interpreter.path) + '\n';
  text += '\n';
  append_record_lines(text, table, plan, facts, before);
  return text;
}

}  // namespace brenthusk
