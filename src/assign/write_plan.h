// The run as a plan: every write it will make, file by file and byte by byte, in the order it
// makes them, worked out once from the table. The checks before the first write, the preview,
// the undo journal and the writing phases all read this one plan, so no position is worked
// out twice and what the preview shows is what the run writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "assign/assignment_table.h"
#include "services/run_failure.h"

namespace brenthusk {

// A file the run patches in place.
struct PlannedFile {
  std::string name;       // as the run opens it: "SURFACE.dat", "VOXEL.dat", "TILES001.art"
  RunLocation opened_at;  // the step and record of the run's first open of it
};

struct PlannedWrite {
  std::uint16_t record = 0;   // the record it belongs to, from 1
  std::size_t file = 0;       // its file, an index into WritePlan::files
  std::int32_t position = 0;  // 1-based, as write_at takes it: the offset + 1
  std::string bytes;          // what it puts there

  std::uint64_t offset() const { return static_cast<std::uint64_t>(position) - 1; }
};

// What the report-and-art phase does for one record besides its write.
struct PlannedRecord {
  std::string art_name;  // the art file's name, as the report row shows it
  std::string row;       // the report row with its line end
  // Why the row cannot be formed (a model name too long to join), raised where the run would
  // form it, in the run's order among the checks. Held apart, since it is rare and large.
  std::unique_ptr<RunFailure> row_failure;
};

// The writes by place: their indices ordered by file, then by offset, in the run's order where
// writes share an offset. Formed once with the plan, so that what goes through a file's
// places (the bytes before, the journal, the preview) never searches the whole plan again.
struct WritesByPlace {
  std::vector<std::size_t> order;
  // File f's writes are order[file_start[f]] up to order[file_start[f + 1]].
  std::vector<std::size_t> file_start;
};

struct WritePlan {
  // SURFACE.dat, VOXEL.dat, then each art file in the order of its first record.
  std::vector<PlannedFile> files;
  // In the run's order: every surface byte, every voxel id, then every view byte, each phase
  // in list order, one write per record.
  std::vector<PlannedWrite> writes;
  std::vector<PlannedRecord> records;  // record k at index k - 1
  WritesByPlace by_place;
};

inline constexpr std::size_t surface_file = 0;
inline constexpr std::size_t voxel_file = 1;

// Works out the plan of every record in the table. A failure carries the record and the step
// whose value was being worked out, as the writing phases would meet it.
WritePlan make_write_plan(const AssignmentTable& table);

// The writes of each writing phase, in order.
std::span<const PlannedWrite> surface_writes(const WritePlan& plan);
std::span<const PlannedWrite> voxel_writes(const WritePlan& plan);
std::span<const PlannedWrite> art_writes(const WritePlan& plan);

}  // namespace brenthusk
