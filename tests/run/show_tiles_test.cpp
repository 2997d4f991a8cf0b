// brenthusk --show: what the files hold for the tiles asked for, each file read once, and
// nothing written, locked or cleared.
#include "run/show_tiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "cli/entry.h"
#include "platform/faults/fault_injecting_platform.h"
#include "platform/memory/memory_platform.h"
#include "run/run_sequence.h"
#include "support/memory_files.h"
#include "support/tile_lines.h"

namespace brenthusk {
namespace {

using platform::FaultInjectingPlatform;
using platform::MemoryPlatform;
using testing::Directory;
using Kind = FaultInjectingPlatform::Fault::Kind;

Directory everything(MemoryPlatform& system) {
  Directory files;
  for (const auto& [name, file] : system.files()) files[name] = file.bytes;
  return files;
}

// Tiles 0 to 2 have values; tile 256's art file is too short, TILES002.ART is not there, and
// the property files end within tile 3.
void lay_out_game(MemoryPlatform& system) {
  system.files()["voxel.dat"].bytes = std::string("\x05\x00\x00\x00\xFF\xFF\x07", 7);
  system.files()["Surface.Dat"].bytes = std::string("\x03\x00\xC8\x0E", 4);
  std::string art(2064, '\0');
  art[1043] = 96;
  art[1047] = 112;
  art[1051] = 17;
  system.files()["tiles000.art"].bytes = art;
  system.files()["TILES001.ART"].bytes = std::string(1043, '\0');
}

TEST(ShowTiles, ShowsTilesRangesOrEveryTileInUse) {
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    const char* lines;
  } cases[] = {
      {"a tile", {"--show", "2"}, "tile 2 tiles000.art: voxel -1, surface 200 #200, view 17\n"},
      {"a range and tiles, in their order",
       {"--show", "1-3", "0", "1"},
       "tile 1 tiles000.art: voxel 0, surface 0 none, view spinning\n"
       "tile 2 tiles000.art: voxel -1, surface 200 #200, view 17\n"
       "tile 3 tiles000.art: voxel --, surface 14 LAVA, view 0\n"
       "tile 0 tiles000.art: voxel 5, surface 3 WOOD, view still\n"
       "tile 1 tiles000.art: voxel 0, surface 0 none, view spinning\n"},
      {"files missing or too short",
       {"--show", "256", "512", "255999"},
       "tile 256 TILES001.ART: voxel --, surface --, view --\n"
       "tile 512 --: voxel --, surface --, view --\n"
       "tile 255999 --: voxel --, surface --, view --\n"},
      {"every tile in use",
       {"--show"},
       "tile 0 tiles000.art: voxel 5, surface 3 WOOD, view still\n"
       "tile 2 tiles000.art: voxel -1, surface 200 #200, view 17\n"},
  };
  for (const auto& example : cases) {
    SCOPED_TRACE(example.name);
    MemoryPlatform system;
    lay_out_game(system);

    EXPECT_EQ(run_brenthusk(system, example.arguments), 0) << system.standard_error();

    EXPECT_EQ(system.standard_output(), example.lines);
    EXPECT_EQ(system.standard_error(), "");
  }
}

// What a run wrote, as --show then finds it: every tile of the list, its neighbours, and with
// no tile every tile the run gave a voxel.
class ShowAfterARun : public ::testing::TestWithParam<testing::PreviewDirectory> {};

TEST_P(ShowAfterARun, ShowsWhatTheRunWrote) {
  MemoryPlatform system;
  testing::lay_out_run(system, GetParam().list);
  for (const auto& [name, bytes] : GetParam().files) system.files()[name].bytes = bytes;
  ASSERT_EQ(run_assignment(system), 0) << system.standard_error();
  const Directory after = everything(system);

  std::vector<std::string> arguments = {"--show"};
  std::string expected;
  for (const std::uint32_t tile : testing::tiles_in_use(after)) {
    expected += testing::show_line(after, tile);
    arguments.push_back(std::to_string(tile - (tile > 0 ? 1 : 0)) + "-" + std::to_string(tile + 1));
  }
  EXPECT_EQ(run_brenthusk(system, {"--show"}), 0);
  EXPECT_EQ(system.standard_output(), expected);

  MemoryPlatform again;
  for (const auto& [name, bytes] : after) again.files()[name].bytes = bytes;
  std::string around;
  for (std::size_t index = 1; index < arguments.size(); ++index) {
    const std::string& range = arguments[index];
    const auto first = std::stoul(range.substr(0, range.find('-')));
    const auto last = std::stoul(range.substr(range.find('-') + 1));
    for (auto tile = first; tile <= last; ++tile) {
      around += testing::show_line(after, static_cast<std::uint32_t>(tile));
    }
  }
  EXPECT_EQ(run_brenthusk(again, arguments), 0);
  EXPECT_EQ(again.standard_output(), around);
}

INSTANTIATE_TEST_SUITE_P(Directories, ShowAfterARun,
                         ::testing::ValuesIn(testing::preview_directories),
                         [](const auto& info) { return std::string(info.param.name); });

// Another run may hold the directory, and a person may sit at a console: --show only reads.
TEST(ShowTiles, WritesLocksClearsAndAwaitsNothing) {
  MemoryPlatform system;
  lay_out_game(system);
  testing::lay_out_run(system, "A,1,0,10,1\r\n");
  system.set_directory_locked(true);
  system.set_interactive(true);
  const Directory before = everything(system);

  EXPECT_EQ(run_brenthusk(system, {"--show", "0-600"}), 0);

  EXPECT_EQ(everything(system), before);
  EXPECT_FALSE(system.directory_lock_held());
  EXPECT_EQ(system.screen_clears(), 0);
  EXPECT_EQ(system.keys_awaited(), 0);
  EXPECT_FALSE(system.settings_installed());
  EXPECT_TRUE(system.programs_run().empty());
  EXPECT_EQ(system.open_handles(), 0);
}

// However many tiles a file holds of those asked for, it is opened and read once.
TEST(ShowTiles, ReadsEachFileOnce) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--show", "0-767", "5", "300-301"},
        std::vector<std::string>{"--show"}}) {
    SCOPED_TRACE(arguments.size());
    MemoryPlatform memory;
    lay_out_game(memory);
    memory.files()["TILES002.ART"].bytes = std::string(2064, 'x');
    memory.files()["VOXEL.DAT"].bytes = std::string(1536, '\x01');
    memory.files().erase("voxel.dat");
    FaultInjectingPlatform system(memory);

    ASSERT_EQ(run_brenthusk(system, arguments), 0) << memory.standard_error();

    std::map<std::pair<Kind, std::string>, int> counts;
    for (const auto& operation : system.operations()) counts[{operation.kind, operation.name}] += 1;
    for (const char* name : {"VOXEL.DAT", "SURFACE.DAT", "TILES000.ART", "TILES002.ART"}) {
      EXPECT_EQ((counts[{Kind::open, name}]), 1) << name;
      EXPECT_EQ((counts[{Kind::read, name}]), 1) << name;
    }
    // Too short to hold a view byte: looked at, never opened.
    EXPECT_EQ((counts[{Kind::open, "TILES001.ART"}]), 0);
    EXPECT_EQ(std::count(memory.standard_output().begin(), memory.standard_output().end(), '\n'),
              arguments.size() == 1 ? 768 : 771);
  }
}

// A file that cannot be read ends --show with the failure a channel's read would give, its
// help line naming the file, and nothing shown of the rest.
TEST(ShowTiles, AFileThatCannotBeReadIsAFailureNamingIt) {
  const struct {
    const char* name;
    FaultInjectingPlatform::Fault fault;
    bool directory;  // SURFACE.DAT is a directory
    int status;
    const char* named;
  } cases[] = {
      {"a directory under the name", {}, true, 75, "SURFACE.DAT"},
      {"a refused read",
       {Kind::read, "SURFACE.DAT", 1, platform::IoError::device_failure},
       false,
       57,
       "Surface.Dat"},
      {"a refused open",
       {Kind::open, "TILES000.ART", 1, platform::IoError::sharing_conflict},
       false,
       70,
       "tiles000.art"},
  };
  for (const auto& example : cases) {
    SCOPED_TRACE(example.name);
    MemoryPlatform memory;
    lay_out_game(memory);
    if (example.directory) {
      memory.files().erase("Surface.Dat");
      memory.files()["SURFACE.DAT"].directory = true;
    }
    FaultInjectingPlatform system(memory);
    if (!example.directory) system.add_fault(example.fault);

    EXPECT_EQ(run_brenthusk(system, {"--show", "0-2"}), example.status);

    EXPECT_EQ(memory.standard_output(), "");
    const std::string& said = memory.standard_error();
    EXPECT_TRUE(said.starts_with("brenthusk: ")) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
    EXPECT_NE(said.find(example.named), std::string::npos) << said;
    EXPECT_EQ(said.find("written"), std::string::npos) << "writing is no cure: " << said;
    EXPECT_EQ(memory.open_handles(), 0);
  }
}

// No tile in use shows nothing; a person at a terminal is told why.
TEST(ShowTiles, NoTileInUseIsSaidOnlyAtATerminal) {
  for (const bool terminal : {false, true}) {
    MemoryPlatform system;
    system.files()["VOXEL.DAT"].bytes = std::string(600, '\0');
    system.set_error_terminal(terminal);

    EXPECT_EQ(run_brenthusk(system, {"--show"}), 0);

    EXPECT_EQ(system.standard_output(), "");
    EXPECT_EQ(system.standard_error(),
              terminal ? "brenthusk: no tile has a voxel id other than 0\n" : "");
  }
}

}  // namespace
}  // namespace brenthusk
