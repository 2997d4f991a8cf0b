#include "assign/intake.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/memory/memory_platform.h"
#include "services/channels.h"
#include "services/failures.h"
#include "support/raised_failure.h"

namespace brenthusk {
namespace {

using testing::failure_of;
using Items = std::array<std::string, items_per_record>;

// A list in memory and a table to read it into.
struct Intake {
  explicit Intake(const std::string& list) { platform.files()["VOXLIST.LST"].bytes = list; }
  int load() { return load_assignments(channels, *table, location); }

  platform::MemoryPlatform platform;
  ChannelTable channels{platform};
  std::unique_ptr<AssignmentTable> table = std::make_unique<AssignmentTable>();
  RunLocation location;
};

std::string record_line(int tile) {
  return "M" + std::to_string(tile) + ".KVX,1,0," + std::to_string(tile) + ",2\r\n";
}

std::string lines_of(int records) {
  std::string list;
  for (int k = 1; k <= records; ++k) list += record_line(k);
  return list;
}

TEST(SurfaceNames, AreTabledWithTheirBlanks) {
  EXPECT_EQ(surface_names[0], "none");
  EXPECT_EQ(surface_names[1], "STONE ");
  EXPECT_EQ(surface_names[3], "WOOD  ");
  EXPECT_EQ(surface_names[10], "LEAVES");
  EXPECT_EQ(surface_names[14], "LAVA  ");
  for (std::size_t code = 1; code < surface_names.size(); ++code) {
    EXPECT_EQ(surface_names[code].size(), 6u) << code;
  }
}

TEST(Intake, ReadsARecordIntoSlotOne) {
  Intake intake("BARREL.KVX,5,0,450,3\r\n");
  EXPECT_EQ(intake.load(), 1);
  const VoxelAssignment& slot = intake.table->slots[1];
  EXPECT_EQ(slot.kvx_name, "BARREL.KVX");
  EXPECT_EQ(slot.voxel_id, 5);
  EXPECT_EQ(slot.view_byte, still_view);
  EXPECT_EQ(slot.surface_code, "\x03");
  EXPECT_EQ(slot.surface_pos, 451.0f);
  EXPECT_EQ(slot.voxel_pos, 900.0f);
  EXPECT_EQ(slot.art_number, 1.0f);
  EXPECT_EQ(slot.art_pos, 1043.0f + 4 * 194);
  EXPECT_EQ(intake.table->record_count, 1);
  EXPECT_EQ(intake.channels.find(list_channel), nullptr);
  EXPECT_EQ(intake.platform.files().size(), 1u);
}

struct TileCase {
  const char* tile;
  float voxel_pos, surface_pos, art_number, art_pos;
};

TEST(Intake, DerivesPositionsFromTheTile) {
  const std::vector<TileCase> cases = {
      {"0", 0, 1, 0, 1043},
      {"300", 600, 301, 1, 1043 + 4 * 44},
      {"450", 900, 451, 1, 1043 + 4 * 194},
      {"255", 510, 256, 0, 1043 + 4 * 255},
      {"256", 512, 257, 1, 1043},
      {"255999", 511998, 256000, 999, 1043 + 4 * 255},
  };
  for (const TileCase& c : cases) {
    SCOPED_TRACE(c.tile);
    VoxelAssignment slot;
    fill_assignment(slot, Items{"M.KVX", "1", "0", c.tile, "1"});
    EXPECT_EQ(slot.voxel_pos, c.voxel_pos);
    EXPECT_EQ(slot.surface_pos, c.surface_pos);
    EXPECT_EQ(slot.art_number, c.art_number);
    EXPECT_EQ(slot.art_pos, c.art_pos);
  }
}

struct NumberCase {
  const char* item;
  int value;
};

TEST(Intake, RoundsTheVoxelIdHalfToEven) {
  const std::vector<NumberCase> cases = {
      {"2.5", 2},
      {"3.5", 4},
      {"-2.5", -2},
      {"-32768", -32768},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.item);
    VoxelAssignment slot;
    fill_assignment(slot, Items{"M.KVX", c.item, "0", "1", "1"});
    EXPECT_EQ(slot.voxel_id, c.value);
  }
}

TEST(Intake, TakesTheSurfaceCodeAsOneCharacter) {
  const std::vector<NumberCase> cases = {{"65", 65}, {"0", 0}, {"255", 255}, {"2.5", 2}};
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.item);
    VoxelAssignment slot;
    fill_assignment(slot, Items{"M.KVX", "1", "0", "1", c.item});
    EXPECT_EQ(slot.surface_code, std::string(1, static_cast<char>(c.value)));
  }
}

struct FieldFailureCase {
  const char* name;
  Items items;
  Failure failure;
};

TEST(Intake, FailsOnTheFirstBadField) {
  const std::vector<FieldFailureCase> cases = {
      {"tile beyond the last art file",
       {"M", "1", "0", "256000", "1"},
       Failure::illegal_function_call},
      {"fractional tile", {"M", "1", "0", "2.5", "1"}, Failure::illegal_function_call},
      {"negative tile", {"M", "1", "0", "-1", "1"}, Failure::illegal_function_call},
      {"tile type mark comes first", {"M", "32768", "0", "2.5%", "256"}, Failure::type_mismatch},
      {"tile too large to read", {"M", "1", "0", "1E400", "1"}, Failure::overflow},
      {"tile before voxel id", {"M", "32768", "0", "-1", "1"}, Failure::illegal_function_call},
      {"voxel id rounds past the range", {"M", "32767.5", "0", "1", "1"}, Failure::overflow},
      {"voxel id too large", {"M", "32768", "0", "1", "1"}, Failure::overflow},
      {"voxel id before surface", {"M", "32768", "0", "1", "256"}, Failure::overflow},
      {"surface code above 255", {"M", "1", "0", "1", "256"}, Failure::illegal_function_call},
      {"negative surface code", {"M", "1", "0", "1", "-1"}, Failure::illegal_function_call},
      {"surface code out of 16 bits", {"M", "1", "0", "1", "32768"}, Failure::overflow},
      {"surface type mark", {"M", "1", "0", "1", "1.5%"}, Failure::type_mismatch},
  };
  for (const FieldFailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    VoxelAssignment slot;
    EXPECT_EQ(failure_of([&] { fill_assignment(slot, c.items); }), c.failure);
  }
}

struct SpinCase {
  const char* item;  // as written in the list
  std::int16_t view_byte;
};

TEST(Intake, OnlyTheTextZeroStandsStill) {
  const std::vector<SpinCase> cases = {
      {"0", still_view},         {" 0 ", still_view},    {"\"0\"", still_view},
      {"00", spinning_view},     {"0.0", spinning_view}, {"+0", spinning_view},
      {"\"0 \"", spinning_view}, {"0\t", spinning_view}, {"", spinning_view},
      {"1", spinning_view},
  };
  for (const SpinCase& c : cases) {
    SCOPED_TRACE(c.item);
    Intake intake(std::string("M.KVX,1,") + c.item + ",7,1\r\n");
    EXPECT_EQ(intake.load(), 1);
    EXPECT_EQ(intake.table->slots[1].view_byte, c.view_byte);
  }
}

struct ListCase {
  const char* name;
  std::string list;
  std::optional<Failure> failure;  // none: read whole
  int record_count;                // records done, also when failing
};

TEST(Intake, ReadsListsOfEveryShape) {
  const std::string record = "A,1,0,2,3";
  const std::vector<ListCase> cases = {
      {"empty list", "", Failure::input_past_end, 0},
      {"spaces only", "   ", Failure::input_past_end, 0},
      {"one record with line end", record + "\r\n", std::nullopt, 1},
      {"one record without line end", record, std::nullopt, 1},
      {"Ctrl-Z behind the list", record + "\r\n\x1A junk", std::nullopt, 1},
      {"Ctrl-Z inside the second record",
       record + "\r\nB,1,\x1A"
                "0,2,3\r\n",
       Failure::input_past_end, 1},
      {"blank line behind the last record", record + "\r\n\r\n", Failure::input_past_end, 1},
      {"five items on five lines", "A\r\n1\r\n0\r\n2\r\n3\r\n", std::nullopt, 1},
      {"ten items on one line", record + "," + record + "\r\n", std::nullopt, 2},
      // The empty item behind the comma begins record 2, whose voxel id is then a model name.
      {"comma behind a fifth item", record + ",\r\n" + record + "\r\n", Failure::type_mismatch, 1},
      // Item 5 runs on into the next line's first item: "3A".
      {"lines ended by line feeds", record + "\n" + record + "\n", Failure::type_mismatch, 0},
      {"failure in the third record", record + "\r\n" + record + "\r\nC,1,0,256000,3\r\n",
       Failure::illegal_function_call, 2},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.name);
    Intake intake(c.list);
    EXPECT_EQ(failure_of([&] { intake.load(); }), c.failure);
    EXPECT_EQ(intake.table->record_count, c.record_count);
    // A failure belongs to the record being read; after a whole list, to none.
    EXPECT_EQ(intake.location.record, c.failure ? c.record_count + 1 : 0);
    EXPECT_EQ(intake.platform.files().size(), 1u);
  }
}

TEST(Intake, FillsFiveHundredSlots) {
  Intake intake(lines_of(max_records));
  EXPECT_EQ(intake.load(), max_records);
  for (int k = 1; k <= max_records; ++k) {
    EXPECT_EQ(intake.table->slots[k].surface_pos, static_cast<float>(k + 1)) << k;
  }
  EXPECT_EQ(intake.table->slots[0].kvx_name, "");
}

TEST(Intake, StopsAtAFiveHundredAndFirstRecord) {
  const std::vector<ListCase> cases = {
      {"whole record", lines_of(max_records) + record_line(501), Failure::subscript_out_of_range,
       max_records},
      {"cut short", lines_of(max_records) + "M.KVX,1,0", Failure::input_past_end, max_records},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.name);
    Intake intake(c.list);
    EXPECT_EQ(failure_of([&] { intake.load(); }), c.failure);
    EXPECT_EQ(intake.table->record_count, c.record_count);
    // A failure belongs to the record being read; after a whole list, to none.
    EXPECT_EQ(intake.location.record, c.failure ? c.record_count + 1 : 0);
  }
}

TEST(Intake, MissingListIsNotFound) {
  platform::MemoryPlatform platform;
  ChannelTable channels{platform};
  AssignmentTable table;
  RunLocation location{3, 7};
  EXPECT_EQ(failure_of([&] { load_assignments(channels, table, location); }),
            Failure::file_not_found);
  EXPECT_EQ(location.record, 0);
}

}  // namespace
}  // namespace brenthusk
