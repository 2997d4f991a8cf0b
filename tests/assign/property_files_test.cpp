/*
 * Checks the bytes that a write plan leaves in SURFACE.DAT and VOXEL.DAT, using files held in
 * memory. Each test fills the table with add, then calls plan, since the write functions take
 * their work from the finished plan and not from the table. Their channels run through a
 * fault-injecting platform laid over the memory one, so a write can be made to fail part-way.
 */
#include "assign/property_files.h"

#include <gtest/gtest.h>

#include "platform/faults/fault_injecting_platform.h"
#include "platform/memory/memory_platform.h"
#include "support/assignment_records.h"
#include "support/memory_files.h"
#include "support/raised_failure.h"

namespace brenthusk {
namespace {

using testing::assignment_for_tile;
using testing::file_bytes;
using testing::raised_by;

class PropertyFilesTest : public ::testing::Test {
 protected:
  // The count goes up before the store, so the first record lands in slot 1 and slot numbers match
  // the record numbers that failures report.
  void add(const VoxelAssignment& record) { table.slots[++table.record_count] = record; }
  void plan() { written = make_write_plan(table); }

  platform::MemoryPlatform system;
  platform::FaultInjectingPlatform faults{system};
  ChannelTable channels{faults};
  AssignmentTable table;
  WritePlan written;
};

TEST_F(PropertyFilesTest, MissingFilesAreCreatedWithOnlyTheListedBytesWritten) {
  add(assignment_for_tile(5, 258, 7));
  add(assignment_for_tile(2, -1, 9));

  plan();
  write_surface_file(channels, written, 1);
  write_voxel_file(channels, written, 1);

  EXPECT_EQ(file_bytes(system, "SURFACE.DAT"), std::string("\0\0\x09\0\0\x07", 6));
  // An ID takes two bytes, low byte first, at twice its tile: 258 is 02 01 at offset 10, and -1 is
  // FF FF at offset 4. The gaps before them are zeros.
  EXPECT_EQ(file_bytes(system, "VOXEL.DAT"), std::string("\0\0\0\0\xFF\xFF\0\0\0\0\x02\x01", 12));
  EXPECT_EQ(first_free_channel(channels), 1) << "both files are closed again";
}

TEST_F(PropertyFilesTest, ExistingFilesKeepEveryOtherByteAndTheLaterRecordStands) {
  system.files()["surface.dat"].bytes = std::string(10, 'x');
  add(assignment_for_tile(7, 1, 3));
  add(assignment_for_tile(7, 1, 9));

  plan();
  write_surface_file(channels, written, 1);

  EXPECT_EQ(file_bytes(system, "surface.dat"), "xxxxxxx\x09xx");
  EXPECT_EQ(system.files().count("SURFACE.DAT"), 0u);
}

TEST_F(PropertyFilesTest, APositionBelowOneStopsAtItsRecordKeepingEarlierBytes) {
  add(assignment_for_tile(3));
  VoxelAssignment broken = assignment_for_tile(4);
  broken.surface_pos = 0;
  add(broken);
  add(assignment_for_tile(6));

  plan();
  const std::optional<RunFailure> raised =
      raised_by([&] { write_surface_file(channels, written, 1); });
  ASSERT_TRUE(raised);
  EXPECT_EQ(raised->failure, Failure::bad_record_number);

  EXPECT_EQ(raised->place.record, 2);
  // Tile 3 went to offset 3 and the file ends there; had record 3 been written, tile 6 would have
  // made it seven bytes long.
  EXPECT_EQ(file_bytes(system, "SURFACE.DAT"), std::string("\0\0\0\x01", 4));
}

TEST_F(PropertyFilesTest, AFullDiskStopsTheVoxelPhase) {
  add(assignment_for_tile(1));
  add(assignment_for_tile(2));
  faults.add_fault({platform::FaultInjectingPlatform::Fault::Kind::write, "VOXEL.DAT", 2,
                    platform::IoError::disk_full, 1});

  plan();
  write_surface_file(channels, written, 1);
  const std::optional<RunFailure> raised =
      raised_by([&] { write_voxel_file(channels, written, 1); });
  ASSERT_TRUE(raised);
  EXPECT_EQ(raised->failure, Failure::disk_full);

  EXPECT_EQ(raised->place.record, 2);
  // Record 1's ID fills offsets 2 and 3. Of record 2's two bytes only the low one, at offset 4,
  // gets in before the disk is full.
  EXPECT_EQ(file_bytes(system, "VOXEL.DAT"), std::string("\0\0\x01\0\x01", 5));
}

}  // namespace
}  // namespace brenthusk
