// The checks between intake and the first write: the undo journal, every file the plan writes
// and the command interpreter are looked at in the run's order, each as its own step would
// meet it, and the first refusal is raised with that step's failure and location. What only
// a write can show (a full disk, a failing device) is left to the writes.
#pragma once

#include <string>
#include <vector>

#include "assign/write_plan.h"
#include "run/list_disposal.h"
#include "services/channels.h"
#include "services/file_checks.h"

namespace brenthusk {

// What the checks found, for the preview, the journal and the line on success.
struct PlanFacts {
  std::vector<FileFacts> files;  // by the plan's file index
  FileFacts report;
  InterpreterChoice interpreter;  // the disposal's, with the absolute path it will start
};

PlanFacts check_plan(ChannelTable& channels, const WritePlan& plan);

}  // namespace brenthusk
