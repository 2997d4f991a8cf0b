#include "run/success_line.h"

#include <vector>

namespace brenthusk {

namespace {

// "A", "A and B", "A, B and C".
std::string listed(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t index = 0; index < names.size(); ++index) {
    if (index > 0) text += index + 1 == names.size() ? " and " : ", ";
    text += names[index];
  }
  return text;
}

}  // namespace

std::string success_line(const AssignmentTable& table, const WritePlan& plan,
                         const PlanFacts& facts) {
  std::vector<std::string> patched;
  std::vector<std::string> created;
  for (std::size_t file = 0; file < plan.files.size(); ++file) {
    patched.push_back(facts.files[file].entry);
    if (!facts.files[file].exists) created.push_back(facts.files[file].entry);
  }
  if (!facts.report.exists) created.push_back(facts.report.entry);
  const int count = table.record_count;
  std::string line = "brenthusk: applied " + std::to_string(count) +
                     (count == 1 ? " record to " : " records to ") + listed(patched);
  if (!created.empty()) line += " (created: " + listed(created) + ")";
  return line + "; brenthusk --undo takes the run back\n";
}

}  // namespace brenthusk
