/*
 * Checks how make_write_plan turns a table of assignments into the full list of byte writes,
 * before a file is touched. The plan holds the files, the writes in run order, an index of those
 * writes by place, and for each record its art file and report row or the failure that row met.
 * The helpers build a table from a list and flatten the writes into plain values that can be
 * compared at once.
 */
#include "assign/write_plan.h"

#include <gtest/gtest.h>

#include "services/run_steps.h"
#include "support/assignment_records.h"

namespace brenthusk {
namespace {

using testing::assignment_for_tile;

AssignmentTable table_of(std::initializer_list<VoxelAssignment> records) {
  AssignmentTable table;
  for (const VoxelAssignment& record : records) table.slots[++table.record_count] = record;
  return table;
}

// A planned write with its offset worked out, so that one comparison of vectors covers record,
// file, place, bytes and order together.
struct Write {
  std::uint16_t record;
  std::size_t file;
  std::uint64_t offset;
  std::string bytes;

  bool operator==(const Write&) const = default;
};

std::vector<Write> writes_of(const WritePlan& plan) {
  std::vector<Write> writes;
  for (const PlannedWrite& write : plan.writes) {
    writes.push_back({write.record, write.file, write.offset(), write.bytes});
  }
  return writes;
}

TEST(WritePlan, HoldsEveryWriteOfTheRunInItsOrder) {
  const AssignmentTable table =
      table_of({assignment_for_tile(450, 5, 3, false, "BARREL.KVX"),
                assignment_for_tile(300, 12, 0, true, "LAMP"), assignment_for_tile(1000, -1, 11)});

  const WritePlan plan = make_write_plan(table);

  ASSERT_EQ(plan.files.size(), 4u);
  EXPECT_EQ(plan.files[surface_file].name, "SURFACE.dat");
  EXPECT_EQ(plan.files[voxel_file].name, "VOXEL.dat");
  EXPECT_EQ(plan.files[2].name, "TILES001.art");
  EXPECT_EQ(plan.files[3].name, "TILES003.art");
  EXPECT_EQ(plan.files[3].opened_at.step, run_step::art_patch);
  EXPECT_EQ(plan.files[3].opened_at.record, 3) << "first opened for record 3";
  // The run goes file kind by file kind, not record by record: all surface bytes, then all voxel
  // IDs, then all art patches. Tile 450 is 256 + 194, so its patch goes to entry 194 of
  // TILES001.art; tile 1000 is 3 * 256 + 232, entry 232 of TILES003.art. Record 2, the one that
  // spins, gets 0x70 where the others get 0x60. Bytes holding a zero need an explicit length, as a
  // plain literal would end there.
  const std::vector<Write> expected = {
      {1, surface_file, 450, "\x03"},
      {2, surface_file, 300, std::string(1, '\0')},
      {3, surface_file, 1000, "\x0B"},
      {1, voxel_file, 900, std::string("\x05\0", 2)},
      {2, voxel_file, 600, std::string("\x0C\0", 2)},
      {3, voxel_file, 2000, "\xFF\xFF"},
      {1, 2, 1043 + 4 * 194, "\x60"},
      {2, 2, 1043 + 4 * 44, "\x70"},
      {3, 3, 1043 + 4 * 232, "\x60"},
  };
  EXPECT_EQ(writes_of(plan), expected);
  EXPECT_EQ(surface_writes(plan).size(), 3u);
  EXPECT_EQ(voxel_writes(plan).front().record, 1);
  EXPECT_EQ(art_writes(plan).back().file, 3u);
  ASSERT_EQ(plan.records.size(), 3u);
  EXPECT_EQ(plan.records[0].art_name, "TILES001.art");
  EXPECT_EQ(plan.records[1].row, " LAMP    TILES001     300   none     12   Yes\r\n");
}

// Records 1 and 3 share their places: each file's writes by offset, the run's order between
// those two.
TEST(WritePlan, OrdersEachFilesWritesByPlace) {
  const AssignmentTable table =
      table_of({assignment_for_tile(450), assignment_for_tile(300), assignment_for_tile(450)});

  const WritePlan plan = make_write_plan(table);

  // Within the surface file, write 1 (tile 300) comes before writes 0 and 2 (both tile 450), and
  // these two keep their order, so the later record still stands. The voxel and art writes repeat
  // the pattern.
  EXPECT_EQ(plan.by_place.order, (std::vector<std::size_t>{1, 0, 2, 4, 3, 5, 7, 6, 8}));
  // The entries of file f run from file_start[f] up to file_start[f + 1]; the last value, 9,
  // closes the third file.
  EXPECT_EQ(plan.by_place.file_start, (std::vector<std::size_t>{0, 3, 6, 9}));
}

// A row that cannot be formed is kept for the checks, which raise it in the run's order.
TEST(WritePlan, KeepsTheFailureOfARowThatCannotBeFormed) {
  const AssignmentTable table = table_of(
      {assignment_for_tile(1), assignment_for_tile(2, 1, 1, false, std::string(32764, 'N'))});

  const WritePlan plan = make_write_plan(table);

  EXPECT_FALSE(plan.records[0].row_failure);
  ASSERT_TRUE(plan.records[1].row_failure);
  EXPECT_EQ(plan.records[1].row_failure->failure, Failure::illegal_function_call);
  // Three writes for each of the two records, one to each kind of file.
  EXPECT_EQ(plan.writes.size(), 6u) << "its writes are planned all the same";
}

}  // namespace
}  // namespace brenthusk
