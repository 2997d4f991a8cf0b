// The plan's writes by place (WritesByPlace), formed from its writes and read file by file.
#pragma once

#include <cstddef>
#include <span>

#include "assign/write_plan.h"

namespace brenthusk {

// Orders the writes of `files` files by place: a count of each file's writes, then a stable
// sort of each file's by offset.
WritesByPlace writes_by_place(std::span<const PlannedWrite> writes, std::size_t files);

// The indices of one file's writes, by offset; the run's order among those at one offset.
std::span<const std::size_t> file_writes_by_place(const WritePlan& plan, std::size_t file);

}  // namespace brenthusk
