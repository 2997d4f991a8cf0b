// What a list that fails in intake shows of the mistake behind the failure, for the help
// line: the record being read, where its items began, and what the list around it holds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "assign/intake.h"
#include "assign/list_reader.h"
#include "services/run_failure.h"

namespace brenthusk {

// The record being read and the item in hand, kept current by intake as it reads.
struct ListPlace {
  std::size_t items_read = 0;
  std::size_t item_in_hand = 0;  // an index into the record's items
  std::array<std::uint64_t, items_per_record> lines{};
  std::array<std::string, items_per_record> items;
  std::uint64_t previous_last_line = 0;  // where the record before began its fifth item
  bool testing_the_end = false;          // behind a whole record, whether the list ends
};

// The help line's account of a failure of record `record` of the list `list_name`.
ListItemScene list_context(const std::string& list_name, std::uint16_t record,
                           const ListInput& list, const ListPlace& place);

}  // namespace brenthusk
