// The preview: what a run would write, shown on standard output instead of written. One byte
// line per planned write, in the run's order, then plain lines on the files created or
// lengthened, bytes that a later record overwrites, the report and the disposal, and after an
// empty line one line per record for a person (record_lines.h). Scripts read
// the byte lines, so their form is fixed (and documented in the manual page):
//   record tile file offset now after
// with the file as the directory stores it (or as the run would create it), the 0-based
// offset in decimal, and the bytes in upper-case hexadecimal, two digits a byte, "--" for a
// byte the file does not hold yet.
#pragma once

#include <string>
#include <vector>

#include "assign/assignment_table.h"
#include "assign/write_plan.h"
#include "run/plan_checks.h"

namespace brenthusk {

inline constexpr std::string_view preview_header = "record tile file offset now after\n";

// `before` holds, for each planned write, the bytes it would replace (bytes_before).
std::string preview_text(const AssignmentTable& table, const WritePlan& plan,
                         const PlanFacts& facts, const std::vector<std::string>& before,
                         const std::string& disposal_command);

}  // namespace brenthusk
