// The one line a successful run writes to a terminal's standard error: what it did, so that a
// person at the terminal sees the run happened; scripts, which read no terminal, get nothing.
#pragma once

#include <string>

#include "assign/assignment_table.h"
#include "assign/write_plan.h"
#include "run/plan_checks.h"

namespace brenthusk {

// "brenthusk: applied N records to <files> (created: <files>); brenthusk --undo takes the run
// back", ending with a line end.
std::string success_line(const AssignmentTable& table, const WritePlan& plan,
                         const PlanFacts& facts);

}  // namespace brenthusk
