/*
 * Words the closing message of a finished run from the plan's files and the facts gathered before
 * its first write.
 */
#include "run/success_line.h"

#include <vector>

#include "services/shown_text.h"

namespace brenthusk {

std::string success_line(const AssignmentTable& table, const WritePlan& plan,
                         const PlanFacts& facts) {
  std::vector<std::string> patched;
  std::vector<std::string> created;
  for (std::size_t file = 0; file < plan.files.size(); ++file) {
    patched.push_back(shown_name(facts.files[file].entry));
    // These facts predate the run, so a file it had to create is named twice, as patched and as
    // created.
    if (!facts.files[file].exists) created.push_back(shown_name(facts.files[file].entry));
  }
  // The report is named only when new; one that stood before goes unmentioned.
  if (!facts.report.exists) created.push_back(shown_name(facts.report.entry));
  const int count = table.record_count;
  std::string line = "brenthusk: applied " + std::to_string(count) +
                     (count == 1 ? " record to " : " records to ") + listed_text(patched);
  if (!created.empty()) line += " (created: " + listed_text(created) + ")";
  return line + "; brenthusk --undo takes the run back\n";
}

}  // namespace brenthusk
