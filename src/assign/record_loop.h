// The run's one way of visiting the records: slots 1 to record_count in list order, through
// the counted loop over a single-precision counter, with the location kept on the record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "assign/assignment_table.h"
#include "services/numeric.h"
#include "services/run_failure.h"

namespace brenthusk {

template <typename Visit>
void for_each_record(const AssignmentTable& table, RunLocation& location, Visit&& visit) {
  counted_loop(1.0f, table.record_count, [&](float counter) {
    const int slot = round_to_int16(counter);
    location.record = static_cast<std::uint16_t>(slot);
    visit(table.slots[static_cast<std::size_t>(slot)]);
  });
  location.record = 0;
}

}  // namespace brenthusk
