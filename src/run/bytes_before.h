// What the planned writes will replace: the bytes at each planned position as the files hold
// them now, for the preview to show and the undo journal to keep.
#pragma once

#include <string>
#include <vector>

#include "assign/write_plan.h"
#include "run/plan_checks.h"
#include "services/channels.h"

namespace brenthusk {

// For each planned write, in the plan's order, the bytes at its offset that lie within its
// file now: all of them, fewer where the file ends first, none where it is not there yet.
// Each file that is there is opened on `channel` as the checks found it and read once, over
// the span its writes cover: an open, a read at the span's offset and a close. A refused read
// fails as a channel's read does.
std::vector<std::string> bytes_before(ChannelTable& channels, const WritePlan& plan,
                                      const PlanFacts& facts, int channel);

}  // namespace brenthusk
