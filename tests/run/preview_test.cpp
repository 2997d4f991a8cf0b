// The preview shows what a run would write and writes nothing; its byte lines are checked
// against what the run then writes in the same directory.
#include "run/preview.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/faults/fault_injecting_platform.h"
#include "platform/memory/memory_platform.h"
#include "run/failure_ending.h"
#include "run/run_sequence.h"
#include "support/preview_lines.h"
#include "support/tile_lines.h"

namespace brenthusk {
namespace {

using platform::MemoryPlatform;
using testing::Directory;
using namespace std::string_literals;

// The path is also expected text: the preview's line on handing over the list must show it exactly
// as registered here.
const std::string stand_in = "/opt/brenthusk/brenthusk-cmd";

// Sets up the least that lets a run go through: a list and an interpreter that can be started. A
// run that finds no interpreter stops before its first write, so the tests that go on to a run
// need both.
void add_game(MemoryPlatform& system, const std::string& list) {
  system.files()["VOXLIST.LST"].bytes = list;
  system.add_program(stand_in);
}

// Takes names and bytes only, so comparing two of these shows a file added, removed or rewritten,
// but not a changed time.
Directory everything(MemoryPlatform& system) {
  Directory files;
  for (const auto& [name, file] : system.files()) files[name] = file.bytes;
  return files;
}

// The game's data files alone: the report is written anew, the list goes and the journal
// keeps the run.
Directory game_files(MemoryPlatform& system) {
  Directory files = everything(system);
  // The list and the journal are matched by their exact names. The report is matched by a piece of
  // its name in either case, without the first letter, so both !SUMMARY.TXT and !Summary.txt are
  // left out.
  std::erase_if(files, [](const auto& entry) {
    return entry.first == "VOXLIST.LST" || entry.first == "!UNDO.DAT" ||
           entry.first.find("UMMARY") != std::string::npos ||
           entry.first.find("ummary") != std::string::npos;
  });
  return files;
}

TEST(Preview, ShowsEveryByteAndWhatElseTheRunWouldDo) {
  MemoryPlatform system;
  // Records 1 and 3 share tile 450, so record 3 lands on record 1's bytes in all three files.
  add_game(system, "BARREL.KVX,5,0,450,3\r\nLAMP,12,1,300,0\r\nOLD,7,1,450,1\r\n");
  // With 400 bytes, offset 300 holds a byte to show as "now", while offset 450 lies past the end
  // and shows as "--".
  system.files()["surface.dat"].bytes = std::string(400, '\x01');
  system.files()["!SUMMARY.TXT"].bytes = "an old report";

  EXPECT_EQ(preview_assignment(system), 0);

  // The surface offset is the tile itself and the voxel offset twice the tile, low byte first: id
  // 5 at 900 is 0500. Tiles 300 and 450 both fall in TILES001.ART, where a step of one tile moves
  // the offset by 4: 1219 + 150 * 4 = 1819. Each new length is the highest offset written plus the
  // bytes there, so 900 + 2 = 902. The "now" column is the file before the run: record 3 still
  // shows "--" at 450, although record 1 comes first. An existing file keeps its own spelling, as
  // surface.dat does.
  EXPECT_EQ(system.standard_output(),
            "record tile file offset now after\n"
            "1 450 surface.dat 450 -- 03\n"
            "2 300 surface.dat 300 01 00\n"
            "3 450 surface.dat 450 -- 01\n"
            "1 450 VOXEL.DAT 900 ---- 0500\n"
            "2 300 VOXEL.DAT 600 ---- 0C00\n"
            "3 450 VOXEL.DAT 900 ---- 0700\n"
            "1 450 TILES001.ART 1819 -- 60\n"
            "2 300 TILES001.ART 1219 -- 70\n"
            "3 450 TILES001.ART 1819 -- 70\n"
            "\n"
            "lengthens surface.dat from 400 to 451 bytes\n"
            "creates VOXEL.DAT, 902 bytes\n"
            "creates TILES001.ART, 1820 bytes\n"
            "record 3 overwrites record 1 in surface.dat at offset 450\n"
            "record 3 overwrites record 1 in VOXEL.DAT at offset 900\n"
            "record 3 overwrites record 1 in TILES001.ART at offset 1819\n"
            "replaces the report !SUMMARY.TXT (13 bytes now)\n"
            "hands DEL VOXLIST.LST to /opt/brenthusk/brenthusk-cmd\n"
            "\n"
            "record 1 tile 450 TILES001.ART: voxel 0 -> 5, surface 0 none -> 3 WOOD, view 0 -> "
            "still; record 3 writes over it\n"
            "record 2 tile 300 TILES001.ART: voxel 0 -> 12, surface 1 STONE -> 0 none, view 0 -> "
            "spinning\n"
            "record 3 tile 450 TILES001.ART: voxel 0 -> 7, surface 0 none -> 1 STONE, view 0 -> "
            "spinning\n");
  EXPECT_EQ(system.standard_error(), "");
  // A whole run clears the screen once and starts the interpreter once, so zero for both shows
  // that the preview does neither.
  EXPECT_EQ(system.screen_clears(), 0);
  EXPECT_TRUE(system.programs_run().empty());
  EXPECT_EQ(system.open_handles(), 0);
}

// Each overwrite names the record whose bytes it replaces, which is the one just before it at
// that place, and the lines keep the order of the writes.
TEST(Preview, AnOverwriteNamesTheRecordJustBeforeItAtThatPlace) {
  MemoryPlatform system;
  // Tile 5 is written by records 1, 3 and 4, and tile 6 by record 2. Record 4 must therefore name
  // record 3, not record 1, and record 2 must not appear.
  add_game(system, "A,1,0,5,1\r\nB,2,0,6,2\r\nC,3,0,5,3\r\nD,4,1,5,4\r\n");

  EXPECT_EQ(preview_assignment(system), 0);

  const std::string shown = system.standard_output();
  const std::string overwrites = shown.substr(shown.find("record 3 overwrites"));
  // With no old report in the directory, the line after the overwrites begins "writes the report",
  // which marks where they end.
  EXPECT_EQ(overwrites.substr(0, overwrites.find("writes the report")),
            "record 3 overwrites record 1 in SURFACE.DAT at offset 5\n"
            "record 4 overwrites record 3 in SURFACE.DAT at offset 5\n"
            "record 3 overwrites record 1 in VOXEL.DAT at offset 10\n"
            "record 4 overwrites record 3 in VOXEL.DAT at offset 10\n"
            "record 3 overwrites record 1 in TILES000.ART at offset 1063\n"
            "record 4 overwrites record 3 in TILES000.ART at offset 1063\n");
}

// The lines for a person read the bytes as the game does: ids signed, low byte first, a byte
// missing read as the 0 the run pads with, codes past 14 by the report's name for them.
TEST(Preview, EachRecordsLineReadsTheBytesNowAndAfter) {
  // Tile 2 has its id at offset 4, so FF FF there reads as -1, and a lone FF is padded to FF 00
  // and reads as 255. The strings with zero bytes inside need the s suffix, since a plain literal
  // would end at the first zero. In the last case records 1 and 2 both name record 4, the last to
  // write tile 7, whereas the overwrite lines name the record just before. The values on the left
  // stay those of the files before the run, so record 4 starts from 0 too.
  const struct {
    const char* name;
    Directory files;
    std::string list;
    const char* lines;
  } cases[] = {
      {"nothing there yet",
       {},
       "A,12,1,300,4\r\n",
       "record 1 tile 300 TILES001.ART: voxel 0 -> 12, surface 0 none -> 4 FLESH, view 0 -> "
       "spinning\n"},
      {"a negative id, a code past 14 and a view of neither kind",
       {{"VOXEL.DAT", "\0\0\0\0\xFF\xFF"s},
        {"surface.dat", "\0\0\xC8"s},
        {"TILES000.ART", std::string(1051, '\0') + "\x11"}},
       "A,-32768,0,2,14\r\n",
       "record 1 tile 2 TILES000.ART: voxel -1 -> -32768, surface 200 #200 -> 14 LAVA, view 17 "
       "-> still\n"},
      {"half an id there",
       {{"Voxel.Dat", "\0\0\0\0\xFF"s}},
       "A,256,0,2,0\r\n",
       "record 1 tile 2 TILES000.ART: voxel 255 -> 256, surface 0 none -> 0 none, view 0 -> "
       "still\n"},
      {"one tile thrice, another between",
       {},
       "A,1,0,7,1\r\nB,2,1,7,2\r\nC,3,0,8,3\r\nD,4,1,7,5\r\n",
       "record 1 tile 7 TILES000.ART: voxel 0 -> 1, surface 0 none -> 1 STONE, view 0 -> still; "
       "record 4 writes over it\n"
       "record 2 tile 7 TILES000.ART: voxel 0 -> 2, surface 0 none -> 2 METAL, view 0 -> "
       "spinning; record 4 writes over it\n"
       "record 3 tile 8 TILES000.ART: voxel 0 -> 3, surface 0 none -> 3 WOOD, view 0 -> still\n"
       "record 4 tile 7 TILES000.ART: voxel 0 -> 4, surface 0 none -> 5 WATER, view 0 -> "
       "spinning\n"},
  };
  for (const auto& example : cases) {
    SCOPED_TRACE(example.name);
    MemoryPlatform system;
    add_game(system, example.list);
    for (const auto& [name, bytes] : example.files) system.files()[name].bytes = bytes;

    ASSERT_EQ(preview_assignment(system), 0) << system.standard_error();

    // The lines for a person are the last section, so the text behind the last blank line is all
    // of them.
    const std::string& shown = system.standard_output();
    EXPECT_EQ(shown.substr(shown.rfind("\n\n") + 2), example.lines);
  }
}

// Each directory is previewed and then run on the same platform, so both start from the same
// bytes.
class PreviewThenRun : public ::testing::TestWithParam<testing::PreviewDirectory> {};

TEST_P(PreviewThenRun, ByteLinesAreTheRunsChanges) {
  const testing::PreviewDirectory& example = GetParam();
  MemoryPlatform system;
  add_game(system, example.list);
  for (const auto& [name, bytes] : example.files) system.files()[name].bytes = bytes;
  const Directory before = everything(system);
  // Must be taken before the run, which changes these files; the byte lines' "now" values are
  // checked against it.
  const Directory game_before = game_files(system);

  ASSERT_EQ(preview_assignment(system), 0) << system.standard_error();
  // Stops the test here, because a preview that wrote something would leave the run a different
  // starting point and make the comparison below meaningless.
  ASSERT_EQ(everything(system), before) << "the preview writes nothing";
  // Taken before the run, so that nothing the run prints can mix with the preview's lines.
  const std::string preview = system.standard_output();
  ASSERT_EQ(run_assignment(system), 0) << system.standard_error();

  const std::vector<testing::ByteLine> lines = testing::byte_lines(preview);
  // Without any byte lines, the comparison that follows could have nothing to check.
  EXPECT_FALSE(lines.empty());
  EXPECT_EQ(testing::preview_mismatch(lines, game_before, game_files(system)), "") << preview;
  EXPECT_EQ(testing::record_lines_mismatch(preview, game_before, game_files(system)), "")
      << preview;
}

// The name becomes part of the test's name, so googletest needs it to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Directories, PreviewThenRun,
                         ::testing::ValuesIn(testing::preview_directories),
                         [](const auto& info) { return std::string(info.param.name); });

// A list or directory the run would refuse gets the run's own report and status, with no key
// awaited even at a console.
TEST(Preview, ARefusalIsTheRunsOwnReportWithoutAKeyPrompt) {
  MemoryPlatform system;
  system.add_program(stand_in);
  // At a console a key prompt would be possible, which gives the count of zero keys below its
  // meaning.
  system.set_interactive(true);

  EXPECT_EQ(preview_assignment(system), failure_number(Failure::file_not_found));

  EXPECT_EQ(system.standard_output(),
            failure_report(Failure::file_not_found, {run_step::intake, 0}));
  EXPECT_NE(system.standard_error().find("VOXLIST.LST is not in the current directory"),
            std::string::npos);
  EXPECT_EQ(system.keys_awaited(), 0);
  // The refusal leaves no report, journal or data file behind; the registered program is not
  // counted among the files.
  EXPECT_EQ(system.files().size(), 0u);
}

// Another run holds the directory: the preview takes no lock, so it still shows the plan.
TEST(Preview, TakesNoLock) {
  MemoryPlatform system;
  add_game(system, "A,1,0,10,1\r\n");
  system.set_directory_locked(true);

  EXPECT_EQ(preview_assignment(system), 0);
  EXPECT_TRUE(system.standard_output().starts_with(preview_header));
  // The run is refused in the same directory, which proves that the lock was in force while the
  // preview succeeded.
  EXPECT_EQ(run_assignment(system), failure_number(Failure::permission_denied));
}

}  // namespace
}  // namespace brenthusk
