// The run's one way of visiting the records: slots 1 to record_count in list order, through
// the counted loop over a single-precision counter, each with its record number, which a
// failure in its visit carries.
#pragma once

#include <cstddef>
#include <cstdint>

#include "assign/assignment_table.h"
#include "services/failure_place.h"
#include "services/numeric.h"

namespace brenthusk {

template <typename Visit>
void for_each_record(const AssignmentTable& table, Visit&& visit) {
  counted_loop(1.0f, table.record_count, [&](float counter) {
    const int slot = round_to_int16(counter);
    const auto record = static_cast<std::uint16_t>(slot);
    at_record(record, [&] { visit(table.slots[static_cast<std::size_t>(slot)], record); });
  });
}

}  // namespace brenthusk
