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
using testing::raised_by;
using Items = std::array<std::string, items_per_record>;

// A list in memory and a table to read it into.
struct Intake {
  explicit Intake(const std::string& list) { platform.files()["VOXLIST.LST"].bytes = list; }
  // Keeps the place of a failure, which is thrown on.
  int load() {
    try {
      return load_assignments(channels, *table);
    } catch (const RunFailure& raised) {
      place = raised.place;
      throw;
    }
  }

  platform::MemoryPlatform platform;
  ChannelTable channels{platform};
  std::unique_ptr<AssignmentTable> table = std::make_unique<AssignmentTable>();
  FailurePlace place;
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
    std::size_t item_in_hand = 0;
    fill_assignment(slot, Items{"M.KVX", "1", "0", c.tile, "1"}, item_in_hand);
    EXPECT_EQ(slot.voxel_pos, c.voxel_pos);
    EXPECT_EQ(slot.surface_pos, c.surface_pos);
    EXPECT_EQ(slot.art_number, c.art_number);
    EXPECT_EQ(slot.art_pos, c.art_pos);
  }
}

// One record with one item as written, the others plain: "M.KVX,1,0,7,1".
std::string with_voxel_id(const std::string& item) {
  return "M.KVX," + item + ",0,7,1\r\n";
}
std::string with_spin(const std::string& item) {
  return "M.KVX,1," + item + ",7,1\r\n";
}
std::string with_surface(const std::string& item) {
  return "M.KVX,1,0,7," + item + "\r\n";
}

struct ItemCase {
  std::string record;
  std::optional<Failure> failure;  // none: read whole
  std::int16_t voxel_id = 1;
  std::int16_t view_byte = still_view;
  int surface_code = 1;
};

ItemCase voxel_id(const std::string& item, std::int16_t value) {
  return {with_voxel_id(item), std::nullopt, value};
}
ItemCase spin(const std::string& item, std::int16_t view_byte) {
  return {with_spin(item), std::nullopt, 1, view_byte};
}
ItemCase surface(const std::string& item, int code) {
  return {with_surface(item), std::nullopt, 1, still_view, code};
}
ItemCase refused(const std::string& record, Failure failure) {
  return {record, failure};
}

// Each way a person writes an item: what the table holds, or the failure in intake, with the
// list still the only file.
TEST(Intake, ReadsEachFormOfAnItem) {
  constexpr Failure mismatch = Failure::type_mismatch;
  constexpr Failure not_allowed = Failure::illegal_function_call;
  const std::vector<ItemCase> cases = {
      // The spin flag is 0 or 1 as its value is formed: blanks around an unquoted item go.
      spin("0", still_view),
      spin(" 0 ", still_view),
      spin("\"0\"", still_view),
      spin("1", spinning_view),
      spin(" 1", spinning_view),
      spin("\"1\"", spinning_view),
      refused(with_spin("no"), mismatch),
      refused(with_spin("false"), mismatch),
      refused(with_spin("O"), mismatch),
      refused(with_spin("0.0"), mismatch),
      refused(with_spin("00"), mismatch),
      refused(with_spin(""), mismatch),
      refused(with_spin("\"\""), mismatch),
      refused(with_spin("\" 0\""), mismatch),
      refused(with_spin("\"0 \""), mismatch),
      refused(with_spin("0\t"), mismatch),
      refused(with_spin("-1"), mismatch),
      refused(with_spin("2"), mismatch),
      refused(with_spin("Y"), mismatch),
      refused(with_spin("yes"), mismatch),
      refused(with_spin("\"yes\""), mismatch),
      refused(with_spin("+0"), mismatch),
      refused(with_spin("-0"), mismatch),
      refused(with_spin("1.0"), mismatch),
      refused(with_spin("1E0"), mismatch),
      refused(with_spin("\"1.0\""), mismatch),
      refused(with_spin("\"-0\""), mismatch),
      refused(with_spin("\"no\""), mismatch),
      // The voxel id and the surface type are whole numbers, in any way one is written.
      voxel_id("5", 5),
      voxel_id("-32768", -32768),
      voxel_id("1.0", 1),
      voxel_id("1E0", 1),
      voxel_id("2.5E1", 25),
      voxel_id("-0", 0),
      voxel_id("+0", 0),
      voxel_id("&H10", 16),
      voxel_id("12%", 12),
      voxel_id("\"7\"", 7),
      voxel_id("\" 7 \"", 7),
      refused(with_voxel_id("5.5"), not_allowed),
      refused(with_voxel_id("6.5"), not_allowed),
      refused(with_voxel_id("2.5E0"), not_allowed),
      refused(with_voxel_id("-2.5"), not_allowed),
      refused(with_voxel_id("\"0.1\""), not_allowed),
      refused(with_voxel_id("\"5.5\""), not_allowed),
      // Whole before the range: a fraction out of range is still a fraction.
      refused(with_voxel_id("32767.5"), not_allowed),
      refused(with_voxel_id("40000.5"), not_allowed),
      refused(with_voxel_id("32768"), Failure::overflow),
      refused(with_voxel_id("1.5x"), mismatch),
      surface("3", 3),
      surface("0", 0),
      surface("-0", 0),
      surface("255.0", 255),
      surface("&HFF", 255),
      surface("\"3\"", 3),
      refused(with_surface("\"3.7\""), not_allowed),
      refused(with_surface("3.7"), not_allowed),
      refused(with_surface("2.5"), not_allowed),
      refused(with_surface("300.5"), not_allowed),
      refused(with_surface("256"), not_allowed),
      refused(with_surface("-1"), not_allowed),
      refused(with_surface("32768"), Failure::overflow),
  };
  for (const ItemCase& c : cases) {
    SCOPED_TRACE(c.record);
    Intake intake(c.record);
    EXPECT_EQ(failure_of([&] { intake.load(); }), c.failure);
    EXPECT_EQ(intake.platform.files().size(), 1u);
    if (c.failure) continue;
    const VoxelAssignment& slot = intake.table->slots[1];
    EXPECT_EQ(slot.voxel_id, c.voxel_id);
    EXPECT_EQ(slot.view_byte, c.view_byte);
    EXPECT_EQ(slot.surface_code, std::string(1, static_cast<char>(c.surface_code)));
  }
}

struct FieldFailureCase {
  const char* name;
  Items items;
  Failure failure;
  std::size_t item;  // the index of the item that fails
};

TEST(Intake, FailsOnTheFirstBadField) {
  const std::vector<FieldFailureCase> cases = {
      {"tile beyond the last art file",
       {"M", "1", "0", "256000", "1"},
       Failure::illegal_function_call,
       3},
      {"fractional tile", {"M", "1", "0", "2.5", "1"}, Failure::illegal_function_call, 3},
      {"negative tile", {"M", "1", "0", "-1", "1"}, Failure::illegal_function_call, 3},
      {"tile type mark comes first", {"M", "32768", "0", "2.5%", "256"}, Failure::type_mismatch, 3},
      {"tile too large to read", {"M", "1", "0", "1E400", "1"}, Failure::overflow, 3},
      {"tile before voxel id", {"M", "32768", "0", "-1", "1"}, Failure::illegal_function_call, 3},
      {"tile before spin", {"M", "1", "no", "2.5", "1"}, Failure::illegal_function_call, 3},
      {"spin before voxel id", {"M", "5.5", "no", "1", "1"}, Failure::type_mismatch, 2},
      {"voxel id too large", {"M", "32768", "0", "1", "1"}, Failure::overflow, 1},
      {"voxel id before surface", {"M", "32768", "0", "1", "256"}, Failure::overflow, 1},
      {"fractional voxel id before surface",
       {"M", "1.5", "0", "1", "x"},
       Failure::illegal_function_call,
       1},
      {"surface code above 255", {"M", "1", "0", "1", "256"}, Failure::illegal_function_call, 4},
      {"surface code out of 16 bits", {"M", "1", "0", "1", "32768"}, Failure::overflow, 4},
      {"surface type mark", {"M", "1", "0", "1", "1.5%"}, Failure::type_mismatch, 4},
  };
  for (const FieldFailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    VoxelAssignment slot;
    std::size_t item_in_hand = 0;
    EXPECT_EQ(failure_of([&] { fill_assignment(slot, c.items, item_in_hand); }), c.failure);
    EXPECT_EQ(item_in_hand, c.item);
  }
}

struct ListCase {
  const char* name;
  std::string list;
  std::optional<Failure> failure;  // none: read whole
  int record_count;                // records done, also when failing
  std::string first_name = "A";    // of a list read whole
};

// Each list read into a table of its own: the failure, the records done, the record a failure
// belongs to, and that intake wrote nothing.
void expect_each_read(const std::vector<ListCase>& cases) {
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.name);
    Intake intake(c.list);
    EXPECT_EQ(failure_of([&] { intake.load(); }), c.failure);
    EXPECT_EQ(intake.table->record_count, c.record_count);
    // A failure belongs to the record being read; after a whole list, to none.
    EXPECT_EQ(intake.place.record, c.failure ? std::optional(c.record_count + 1) : std::nullopt);
    EXPECT_EQ(intake.platform.files().size(), 1u);
    if (!c.failure) {
      EXPECT_EQ(intake.table->slots[1].kvx_name, c.first_name);
    }
  }
}

TEST(Intake, ReadsListsOfEveryShape) {
  const std::string record = "A,1,0,2,3";
  const std::string bom = "\xEF\xBB\xBF";
  const std::vector<ListCase> cases = {
      {"empty list", "", Failure::input_past_end, 0},
      {"spaces only", "   ", Failure::input_past_end, 0},
      {"one record with line end", record + "\r\n", std::nullopt, 1},
      {"one record without line end", record, std::nullopt, 1},
      {"five items on five lines", "A\r\n1\r\n0\r\n2\r\n3\r\n", std::nullopt, 1},
      {"ten items on one line", record + "," + record + "\r\n", std::nullopt, 2},
      // The empty item behind the comma begins record 2, whose voxel id is then a model name.
      {"comma behind a fifth item", record + ",\r\n" + record + "\r\n", Failure::type_mismatch, 1},
      {"failure in the third record", record + "\r\n" + record + "\r\nC,1,0,256000,3\r\n",
       Failure::illegal_function_call, 2},
      // Behind the last record, blank lines and the like end the list.
      {"blank line behind the last record", record + "\r\n\r\n", std::nullopt, 1},
      {"blanks, tabs, NULs and line ends behind", record + std::string("\r\n \t\r\n\0\n\r", 9),
       std::nullopt, 1},
      // Before and between records, whole lines of blanks, tabs and NULs are no record.
      {"blank line between records", record + "\r\n\r\n" + record + "\r\n", std::nullopt, 2},
      {"blank lines before the first record", "\r\n \t\r\n" + record + "\r\n", std::nullopt, 1},
      {"blanks, tabs and NULs between records",
       record + std::string("\r\n \t\0\r\n\r\n", 8) + record + "\r\n", std::nullopt, 2},
      {"blank lines everywhere", "\r\n" + record + "\r\n\r\n" + record + "\r\n\r\n", std::nullopt,
       2},
      {"lines ended by CR CR LF", record + "\r\r\n" + record + "\r\r\n", std::nullopt, 2},
      {"blank lines, then a failure in record 3",
       record + "\r\n\r\n" + record + "\r\n\r\nC,1,0,256000,3\r\n", Failure::illegal_function_call,
       2},
      // Inside a record a blank line is still an empty item, and behind a comma the rest of
      // the line still belongs to the record.
      {"blank line inside a record", "A,1,0,\r\n\r\n2,3\r\n", Failure::type_mismatch, 0},
      {"comma behind a fifth item, then a blank line", record + ",\r\n\r\n" + record + "\r\n",
       Failure::type_mismatch, 1},
      // A tab before a quote at a line's start still makes the item an unquoted one.
      {"spaces before a quoted name", "  \"A,B\",1,0,2,3\r\n", std::nullopt, 1, "A,B"},
      {"tab before a quoted name", "\t\"A,B\",1,0,2,3\r\n", Failure::type_mismatch, 0},
      {"tab before a quoted name behind a blank line", "\r\n\t\"A,B\",1,0,2,3\r\n",
       Failure::type_mismatch, 0},
      // A list without CR ends its lines with LF.
      {"lines ended by line feeds", record + "\n" + record + "\n", std::nullopt, 2},
      {"LF lines with a blank line at the end", record + "\n" + record + "\n\n", std::nullopt, 2},
      {"LF lines with a blank line in the middle", record + "\n\n" + record + "\n", std::nullopt,
       2},
      {"LF lines with a quoted item holding an LF", "\"A\nB\",1,0,2,3\n" + record + "\n",
       std::nullopt, 2, "A\nB"},
      // Any CR before the end and LF alone no longer ends a line: "3A" is item 5.
      {"LF lines with one CR LF line", record + "\n" + record + "\r\n", Failure::type_mismatch, 0},
      {"LF lines with a CR inside quotes", "\"A\r\",1,0,2,3\n" + record + "\n",
       Failure::type_mismatch, 0},
      // A UTF-8 byte-order mark at the start is no part of the list.
      {"byte-order mark alone", bom, Failure::input_past_end, 0},
      {"byte-order mark and LF lines", bom + record + "\n" + record + "\n", std::nullopt, 2},
      {"byte-order mark and CR LF lines", bom + record + "\r\n", std::nullopt, 1},
      {"byte-order mark elsewhere is text", record + "\r\n" + bom + record + "\r\n", std::nullopt,
       2},
      // A Ctrl-Z ends the list; behind it, only what may stand behind the last record.
      {"Ctrl-Z behind the list", record + "\r\n\x1A\r\n \x1A", std::nullopt, 1},
      {"Ctrl-Z inside the second record",
       record + "\r\nB,1,\x1A"
                "0,2,3\r\n",
       Failure::input_past_end, 1},
      {"lists joined behind a Ctrl-Z", record + "\r\n\x1A" + record + "\r\n",
       Failure::input_past_end, 1},
      {"Ctrl-Z right behind a record, then text", record + "\x1Ax", Failure::input_past_end, 1},
  };
  expect_each_read(cases);
}

// Whatever stands behind the Ctrl-Z that ends a list: blank bytes and more Ctrl-Z end it
// cleanly; anything else fails the record that would follow.
TEST(Intake, TakesOnlyBlankBytesBehindACtrlZ) {
  const std::string record = "A,1,0,2,3\r\n";
  const struct {
    std::string tail;
    bool whole;
  } cases[] = {
      {"", true},
      {"\x1A", true},
      {" ", true},
      {"\t", true},
      {"\r\n", true},
      {"\n", true},
      {"\r", true},
      {std::string(1, '\0'), true},
      {"\x1A \r\n\x1A", true},
      {"x", false},
      {";", false},
      {",", false},
      {"\"", false},
      {"\x7F", false},
      {"\xFF", false},
      {"\r\n \r\nB", false},
      {"\x0C", false},
      {"\xEF\xBB\xBF", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.tail));
    Intake intake(record + "\x1A" + c.tail);
    EXPECT_EQ(failure_of([&] { intake.load(); }),
              c.whole ? std::nullopt : std::optional(Failure::input_past_end));
    EXPECT_EQ(intake.table->record_count, 1);
    EXPECT_EQ(intake.place.record, c.whole ? std::nullopt : std::optional(2));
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
      {"blank lines behind 500 records", lines_of(max_records) + "\r\n\r\n", std::nullopt,
       max_records, "M1.KVX"},
      {"a record behind those blank lines", lines_of(max_records) + "\r\n\r\n" + record_line(501),
       Failure::subscript_out_of_range, max_records},
  };
  expect_each_read(cases);
}

TEST(Intake, MissingListIsNotFound) {
  platform::MemoryPlatform platform;
  ChannelTable channels{platform};
  AssignmentTable table;
  const std::optional<RunFailure> raised = raised_by([&] { load_assignments(channels, table); });
  ASSERT_TRUE(raised);
  EXPECT_EQ(raised->failure, Failure::file_not_found);
  EXPECT_EQ(raised->place.record, 0);
}

}  // namespace
}  // namespace brenthusk
