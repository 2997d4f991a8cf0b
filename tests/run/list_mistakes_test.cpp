// Lists as people write them, through the whole run. Number items that hold anything but
// one number, and spin flags but 0 and 1: the run ends in intake with 13 at the record,
// writes nothing and keeps the list; so it does with 5 for a fraction where a whole number
// belongs. What people write by hand and means one number still reads as that number. And a
// Ctrl-Z ends the list wherever it stands, with nothing but blank bytes behind it.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/memory/memory_platform.h"
#include "run/failure_ending.h"
#include "run/run_sequence.h"
#include "services/failures.h"
#include "support/memory_files.h"

namespace brenthusk {
namespace {

using testing::file_bytes;

struct ListMistake {
  const char* name;
  std::string list;
  std::optional<Failure> failure;  // none: the run ends normally
  std::uint16_t record;            // where the failure arises
  std::int16_t voxel_id{};         // what an accepted list writes for tile 7
};

void PrintTo(const ListMistake& example, std::ostream* out) {
  *out << example.name;
}

std::string with_voxel_id(const std::string& item) {
  return "M.KVX," + item + ",0,7,1\r\n";
}
std::string with_tile(const std::string& item) {
  return "M.KVX,1,0," + item + ",1\r\n";
}
std::string with_surface(const std::string& item) {
  return "M.KVX,1,0,7," + item + "\r\n";
}

ListMistake reads_as(const char* name, const std::string& voxel_id, std::int16_t value) {
  return {name, with_voxel_id(voxel_id), std::nullopt, 0, value};
}
ListMistake mismatch(const char* name, const std::string& list, std::uint16_t record = 1) {
  return {name, list, Failure::type_mismatch, record};
}
ListMistake not_allowed(const char* name, const std::string& list) {
  return {name, list, Failure::illegal_function_call, 1};
}

class ListMistakes : public ::testing::TestWithParam<ListMistake> {};

TEST_P(ListMistakes, FailInIntakeOrReadAsWritten) {
  const ListMistake& example = GetParam();
  platform::MemoryPlatform system;
  testing::lay_out_run(system, example.list);

  const int status = run_assignment(system);

  if (!example.failure) {
    EXPECT_EQ(status, 0) << system.standard_output();
    const std::string voxel = file_bytes(system, "VOXEL.DAT");
    const auto id = static_cast<std::uint16_t>(example.voxel_id);
    EXPECT_EQ(voxel.substr(14),
              std::string({static_cast<char>(id & 0xFF), static_cast<char>(id >> 8)}));
    return;
  }
  EXPECT_EQ(status, failure_number(*example.failure));
  EXPECT_EQ(system.standard_output(),
            failure_report(*example.failure, {run_step::intake, example.record}));
  std::map<std::string, std::string> files;
  for (const auto& [name, file] : system.files()) files[name] = file.bytes;
  EXPECT_EQ(files, (std::map<std::string, std::string>{{"VOXLIST.LST", example.list}}));
  EXPECT_TRUE(system.programs_run().empty());
}

const std::string zeros_300(300, '0');

const std::vector<ListMistake> list_mistakes = {
    reads_as("BlankInsideDigits", "1 000", 1000),
    reads_as("BlankBehindSign", "- 3", -3),
    reads_as("ExponentLetterAlone", "1E", 1),
    reads_as("ExponentSignAlone", "12E-", 12),
    reads_as("IntegerMark", "12%", 12),
    reads_as("RadixWithMark", "&HFFFF!", -1),
    reads_as("BlanksAround", " 12 ", 12),
    reads_as("TabBehind", "12\t", 12),
    reads_as("QuotedWithBlanks", "\"  -3\"", -3),
    mismatch("LettersBehind", with_voxel_id("12abc")),
    mismatch("LettersOnly", with_voxel_id("abc")),
    mismatch("SecondSign", with_voxel_id("+-3")),
    mismatch("SecondPoint", with_voxel_id("1.2.3")),
    mismatch("BlankInsideRadix", with_voxel_id("&H1 F")),
    mismatch("QuotedComma", with_voxel_id("\"1,5\"")),
    mismatch("TextBehindMark", with_voxel_id("7#x")),
    mismatch("RadixLetterBehind", with_voxel_id("&HFFZ")),
    mismatch("DigitsBeyondTheWindow", with_voxel_id(zeros_300 + "450")),
    mismatch("EmptyItem", with_voxel_id("")),
    mismatch("QuotedBlanks", with_voxel_id("\"  \t \"")),
    mismatch("SignAlone", with_voxel_id("+")),
    mismatch("MinusAlone", with_voxel_id("-")),
    mismatch("PointAlone", with_voxel_id(".")),
    mismatch("RadixAlone", with_voxel_id("&")),
    mismatch("HexPrefixAlone", with_voxel_id("&H")),
    mismatch("OctalPrefixAlone", with_voxel_id("&O")),
    mismatch("TileWithWordBefore", with_tile("tile450")),
    mismatch("TileEmpty", with_tile("")),
    mismatch("TileWithLetterBehind", with_tile("450x")),
    // Before the tile's range check, and before any other number item is read.
    mismatch("TileOutOfRangeWithLetter", with_tile("256000x")),
    mismatch("TileBeforeVoxelId", "M.KVX,1E400,0,abc,1\r\n"),
    // Before the voxel id's rounding and the surface code's range.
    mismatch("VoxelIdTooLargeWithLetter", with_voxel_id("32768x")),
    mismatch("SurfaceOutOfRangeWithLetter", with_surface("300x")),
    mismatch("SecondRecord", "A.KVX,1,0,1,1\r\nB.KVX,2x,0,2,1\r\n", 2),
    reads_as("ExponentOfAWholeNumber", "1E0", 1),
    reads_as("PointZero", "7.0", 7),
    not_allowed("FractionalVoxelId", with_voxel_id("5.5")),
    not_allowed("FractionalSurfaceType", with_surface("3.7")),
    mismatch("SpinFlagNo", "M.KVX,1,no,7,1\r\n"),
    mismatch("SpinFlagZeroPointZero", "M.KVX,1,0.0,7,1\r\n"),
    mismatch("SpinFlagEmpty", "M.KVX,1,,7,1\r\n"),
    // Lists as people's tools write them.
    // A Linux editor: lines end with LF, and a blank line at the end.
    {"LineFeedLines", "A.KVX,1,0,3,1\nM.KVX,9,1,7,2\n\n", std::nullopt, 0, 9},
    // Hand-edited: blank lines before, between and behind the records.
    {"BlankLinesBetweenRecords", "\r\nA.KVX,1,0,3,1\r\n\r\n \t\r\nM.KVX,9,1,7,2\r\n\r\n",
     std::nullopt, 0, 9},
    // Lines converted to CR LF twice: a blank line behind each record.
    {"LinesEndedTwice", "A.KVX,1,0,3,1\r\r\nM.KVX,9,1,7,2\r\r\n", std::nullopt, 0, 9},
    // A spreadsheet export with the byte-order mark of UTF-8.
    {"ByteOrderMark", "\xEF\xBB\xBFM.KVX,-2,0,7,1\r\n", std::nullopt, 0, -2},
    // A spreadsheet export: record 2 begins with the empty item behind the first comma.
    mismatch("TrailingCommas", "A.KVX,1,0,10,1,\r\nB.KVX,2,0,20,2,\r\nC.KVX,3,0,30,3,\r\n", 2),
    mismatch("HeaderRow", "name,id,spin,tile,surface\r\nBARREL.KVX,5,0,450,3\r\n"),
};

INSTANTIATE_TEST_SUITE_P(Lists, ListMistakes, ::testing::ValuesIn(list_mistakes),
                         [](const ::testing::TestParamInfo<ListMistake>& info) {
                           return info.param.name;
                         });

// The help line names the cause of the mistake, not only the item where it showed.
struct HelpCase {
  const char* name;
  std::string list;
  std::vector<std::string> named;  // what the line must say
  std::string misleading;          // what it must not say
};

void PrintTo(const HelpCase& example, std::ostream* out) {
  *out << example.name;
}

class ListMistakeHelp : public ::testing::TestWithParam<HelpCase> {};

TEST_P(ListMistakeHelp, NamesTheCause) {
  const HelpCase& example = GetParam();
  platform::MemoryPlatform system;
  testing::lay_out_run(system, example.list);

  EXPECT_NE(run_assignment(system), 0);

  const std::string& help = system.standard_error();
  for (const std::string& part : example.named) {
    EXPECT_NE(help.find(part), std::string::npos) << "missing \"" << part << "\" in: " << help;
  }
  EXPECT_EQ(help.find(example.misleading), std::string::npos) << help;
  EXPECT_EQ(system.files().at("VOXLIST.LST").bytes, example.list);
}

// A record of four items, as Notepad's "Unicode" saves it: every other byte a NUL.
const std::string utf16_list(
    "\xFF\xFEM\0,\0"
    "1\0,\0"
    "0\0,\0"
    "7\0\r\0\n\0",
    20);

INSTANTIATE_TEST_SUITE_P(
    Lists, ListMistakeHelp,
    ::testing::Values(
        // Notepad's "Unicode": the NUL bytes tell, whatever else is wrong.
        HelpCase{"Utf16", utf16_list, {"record 1", "UTF-16", "plain text"}, "fewer than five"},
        HelpCase{"TabSeparated", "M.KVX\t1\t0\t7\t1\r\n", {"record 1", "tabs", "commas"}, "five"},
        HelpCase{"SemicolonsWithAHeaderRow",
                 "name;id;spin;tile;surface\r\nA;1;0;1;1\r\nB;2;0;2;2\r\nC;3;0;3;3\r\n"
                 "D;4;0;4;4\r\n",
                 {"line 4", "item 4", "semicolons", "commas"},
                 "write the number alone"},
        HelpCase{"QuoteNeverClosed",
                 "A,1,0,1,1\r\n\"B,2,0,2,2\r\nC,3,0,3,3\r\n",
                 {"record 2", "double quote on line 2 is never closed"},
                 "ends inside a record"},
        HelpCase{"CtrlZInsideARecord",
                 "A,1,0,1,1\r\nB,2,\x1A"
                 "0,2,2\r\n",
                 {"Ctrl-Z byte on line 2"},
                 "blank"},
        HelpCase{"DecimalComma",
                 "A,1,0,1,2,5\r\nB,2,0,2,2\r\n",
                 {"line 2", "record 2 begins on line 1", "more than five items", "1.5"},
                 "write the number alone"},
        HelpCase{"ALineOfFourItems",
                 "A,1,0,1\r\nB,2,0,2,2\r\n",
                 {"line 2", "item 5", "record 1 begins on line 1", "fewer than five items"},
                 "write the number alone"},
        HelpCase{"HeaderRow",
                 "name,id,spin,tile,surface\r\nA,1,0,1,1\r\n",
                 {"line 1", "item 4", "\"tile\"", "remove it"},
                 "nothing behind"},
        HelpCase{"QuotedDecimalComma",
                 "A,1,0,\"1,5\",1\r\n",
                 {"item 4", "\"1,5\"", "write 1.5, not 1,5"},
                 "nothing behind"},
        // Between records CR CR LF is a blank line behind each; inside one it is an item.
        HelpCase{"LinesEndedTwiceInsideARecord",
                 "A,1,0,\r\r\n1,1\r\r\n",
                 {"record 1", "CR CR LF"},
                 "a comma at the end"},
        // Blank lines between records are none, and the lines keep their numbers.
        HelpCase{"BlankLinesBeforeTheFailingRecord",
                 "\r\nA,1,0,1,1\r\n\r\n \t\r\nB,2x,0,2,2\r\n",
                 {"line 5, record 2, item 2 (voxel id) \"2x\"", "write the number alone"},
                 "empty item"},
        HelpCase{"BlankLineInsideARecord",
                 "A,1,0,\r\n\r\n1,1\r\n",
                 {"record 1", "item 4", "the item is empty"},
                 "write the number alone"},
        HelpCase{"TrailingCommaAdvisesNoFixOfTheItem",
                 "A,1,0,1,1,\r\nB,2,0,2,2,\r\n",
                 {"record 2 begins with an empty item on line 1"},
                 "write the number alone"},
        // A quoted item may hold a line end: that is neither a line of its own nor a Linux one.
        HelpCase{"LineEndInsideQuotes",
                 "\"A\nB\",1,0,7x,1\r\n",
                 {"line 2", "item 4", "\"7x\"", "write the number alone"},
                 "line feeds alone"},
        // Too far below zero is out of range, not "too large"; a tile between two is no range.
        HelpCase{"VoxelIdBelowItsRange",
                 "A,-40000,0,1,1\r\n",
                 {"item 2", "out of range", "-32768 to 32767"},
                 "too large"},
        HelpCase{"TileBetweenTwo",
                 "A,1,0,2.5,1\r\n",
                 {"item 4", "not allowed", "whole number"},
                 "range"},
        HelpCase{"EmptyNumber", "A,,0,1,1\r\n", {"item 2", "\"\"", "the item is empty"}, "alone"},
        HelpCase{"FractionalVoxelId",
                 "A,5.5,0,1,1\r\n",
                 {"item 2", "\"5.5\"", "not allowed", "whole number"},
                 "range"},
        HelpCase{"SpinFlagWord",
                 "A,1,no,1,1\r\n",
                 {"item 3 (spin flag) \"no\"", "0 for a still model or 1 for a spinning one"},
                 "number"},
        HelpCase{
            "TrailingComment",
            "BARREL.KVX,5,0,10,3 ; the barrel\r\n",
            {"item 5", "\"3 ; the barrel\"", "\";\" on line 1 begins a comment", "no comments"},
            "semicolons"},
        HelpCase{"CommaInsideAName",
                 "BARREL, BIG.KVX,5,0,10,3\r\n",
                 {"items 1 and 2 (\"BARREL\" and \"BIG.KVX\")", "holds a comma", "double quotes"},
                 "columns"},
        HelpCase{"CommaInsideANameOfThreeParts",
                 "LAMP,1,BRASS, OLD.KVX,12,1,300,0\r\nB.KVX,2,0,2,2\r\n",
                 {"items 1 to 4 (\"LAMP\" to \"OLD.KVX\")", "double quotes"},
                 "columns"},
        HelpCase{"CommentLine",
                 "; my barrels\r\nBARREL.KVX,5,0,10,3\r\n",
                 {"\";\" on line 1 begins a comment", "no comments"},
                 "fewer than five"},
        HelpCase{"HashCommentLine",
                 "# barrels, crates\r\nBARREL.KVX,5,0,10,3\r\n",
                 {"\"#\" on line 1 begins a comment", "no comments"},
                 "fewer than five"},
        HelpCase{"CommentBehindTheLastRecord",
                 "BARREL.KVX,5,0,10,3\r\n; end of the list\r\n",
                 {"record 2", "\";\" on line 2 begins a comment"},
                 "only empty items"},
        HelpCase{"HexadecimalPrefix",
                 "A,0x10,0,1,1\r\n",
                 {"item 2", "\"0x10\"", "&H", "write &H10, not 0x10"},
                 "alone"},
        // The line where the list ends, not the one behind its last line end.
        HelpCase{"RecordCutShortAtTheEnd",
                 "A,1,0,1,1\r\nB,2,0,2\r\n",
                 {"line 2, record 2, item 5", "every record needs all five items"},
                 "line 3"},
        HelpCase{"ListsJoinedBehindACtrlZ",
                 "A,1,0,1,1\r\n\r\n\x1A\r\nB,2,0,2,2\r\n",
                 {"line 4, record 2:", "a Ctrl-Z byte on line 3 ends the list",
                  "text stands behind it on line 4"},
                 "inside a record"},
        HelpCase{"LineFeedsAmongCrLfLines",
                 "A,1,0,1,1\r\nB,2,0,2,2\nC,3,0,3,3\r\n",
                 {"record 2", "item 5", "\"2C\"", "mixes line ends"},
                 "unix2dos"},
        // The next line's model name, run on into item 5, is no name split by a comma.
        HelpCase{"LineFeedBeforeAModelName",
                 "BARREL.KVX,5,0,450,3\r\nLAMP,12,1,300,0\nTORCH.KVX,40,1,257,3\r\n",
                 {"record 2", "item 5", "\"0TORCH.KVX\"", "mixes line ends"},
                 "holds a comma"},
        // A European spreadsheet's export: quoted items, separated by semicolons.
        HelpCase{"QuotedItemsWithSemicolons",
                 "\"BARREL.KVX\";\"5\";\"0\";\"450\";\"3\"\r\n",
                 {"record 1", "semicolons between its items", "commas"},
                 "comment"},
        HelpCase{"QuotedSemicolonsOnTwoLines",
                 "\"BARREL.KVX\";\"5\";\"0\";\"450\";\"3\"\r\n\"LAMP.KVX\";\"12\";\"1\";\"300\";"
                 "\"0\"\r\n",
                 {"record 1", "semicolons between its items", "commas"},
                 "comment"}),
    [](const ::testing::TestParamInfo<HelpCase>& info) { return info.param.name; });

// A Ctrl-Z ends the list wherever it stands, as if the list ended there.
struct RunOutcome {
  int status = 0;
  std::string output;
  std::map<std::string, std::string>
      files;  // all but the list and the undo journal, which keeps it

  bool operator==(const RunOutcome&) const = default;
};

RunOutcome outcome_of(const std::string& list) {
  platform::MemoryPlatform system;
  testing::lay_out_run(system, list);
  RunOutcome outcome;
  outcome.status = run_assignment(system);
  outcome.output = system.standard_output();
  for (const auto& [name, file] : system.files()) {
    if (name != "VOXLIST.LST" && name != "!UNDO.DAT") outcome.files[name] = file.bytes;
  }
  return outcome;
}

// A Ctrl-Z ends the list wherever it stands, as if the list ended there; text behind it,
// which the list would lose, fails the record that would follow with nothing written.
TEST(RunSequence, ACtrlZAnywhereEndsTheListThere) {
  const std::string list = "A,1,0,5,3\r\n\"B,C\",2,1,6,4\r\n";
  const std::size_t first_record_end = list.find('\r');
  for (std::size_t position = 0; position <= list.size(); ++position) {
    SCOPED_TRACE(position);
    const std::string cut = list.substr(0, position);
    const std::string rest = list.substr(position);
    const RunOutcome outcome = outcome_of(cut + '\x1A' + rest);
    if (rest.find_first_not_of("\r\n") == std::string::npos) {
      EXPECT_EQ(outcome, outcome_of(cut));
      continue;
    }
    const std::uint16_t record = position < first_record_end ? 1 : 2;
    EXPECT_EQ(
        outcome,
        (RunOutcome{62, failure_report(Failure::input_past_end, {run_step::intake, record}), {}}));
  }
}

TEST(ListMistakeHelp, AMissingListNamesTheEntryOfNearlyItsName) {
  platform::MemoryPlatform system;
  system.files()["VOXLIST.LST.txt"].bytes = "A,1,0,1,1\r\n";
  system.files()["SURFACE.DAT"].bytes = "";

  EXPECT_EQ(run_assignment(system), 53);

  EXPECT_EQ(system.standard_error(),
            "brenthusk: VOXLIST.LST is not in the current directory, but \"VOXLIST.LST.txt\" is; "
            "if that is the list, rename it to VOXLIST.LST\n");
}

}  // namespace
}  // namespace brenthusk
