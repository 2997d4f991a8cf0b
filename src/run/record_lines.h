// The preview's lines for a person, one per record behind its plain lines:
//   record 2 tile 300 TILES001.ART: voxel 0 -> 12, surface 0 none -> 4 FLESH, view 0 -> spinning
// each value as the files hold it now and as the record writes it. A byte the file does not
// hold yet reads as 0, as the zeros a run pads a file with. Where a later record writes the
// same tile, "now" is still what the files hold before the run, and the line ends with
// "; record N writes over it", N being the record whose values the run leaves there.
#pragma once

#include <string>
#include <vector>

#include "assign/assignment_table.h"
#include "assign/write_plan.h"
#include "run/plan_checks.h"

namespace brenthusk {

// Appends the lines to `text`. `before` holds, for each planned write, the bytes it would
// replace (bytes_before).
void append_record_lines(std::string& text, const AssignmentTable& table, const WritePlan& plan,
                         const PlanFacts& facts, const std::vector<std::string>& before);

// About the most a record's line takes, so that the preview's text is taken whole at once.
inline constexpr std::size_t record_line_bytes = 128;

}  // namespace brenthusk
