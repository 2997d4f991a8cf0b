// The undo journal's record for the run about to be made, formed from its plan: what each
// planned write will replace, the report as it is, and the list as it was read.
#pragma once

#include <string>
#include <vector>

#include "assign/write_plan.h"
#include "run/plan_checks.h"
#include "services/channels.h"

namespace brenthusk {

// What the run itself tells the journal: when it began (the file system's clock, read before
// it looked at anything) and the report it will write.
struct RunFacts {
  std::int64_t run_time = 0;
  std::string new_report;
};

// Reads the old report in one read, forms the record and adds it to the journal before the
// first write, the append reading the list itself; fails as the failing read or the
// journal's append does. What can be known of the journal beforehand, the checks have
// refused already (check_journal).
// `list_entry` is the list as stored, "" where the system matches names itself.
void keep_journal(ChannelTable& channels, const WritePlan& plan, const PlanFacts& facts,
                  const std::vector<std::string>& before, const std::string& list_entry,
                  RunFacts run);

}  // namespace brenthusk
