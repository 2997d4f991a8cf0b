// brenthusk --show on real directories: what it shows of the files as they are and as a run
// left them, its refusals, and that it changes nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/preview_lines.h"
#include "support/tile_lines.h"

namespace brenthusk::e2e {
namespace {

// With an empty vector the tool gets a bare --show, which asks for the tiles in use instead of
// named ones.
RunOptions show(std::vector<std::string> tiles) {
  RunOptions options;
  options.arguments = {"--show"};
  options.arguments.insert(options.arguments.end(), tiles.begin(), tiles.end());
  return options;
}

TEST(ShowEndToEnd, ShowsTilesRangesOrEveryTileInUseAndRefusesTheRest) {
  // Named tiles come out in the order of the arguments, 2 before 0. With none named, tile 3 is
  // left out despite its surface 14 and tile 1 despite its spinning view: a voxel number other
  // than 0 is what puts a tile in use. One bad argument refuses the whole call, so tile 1 beside
  // 256000 prints nothing.
  const struct {
    const char* name;
    std::vector<std::string> tiles;
    int status;
    const char* output;
    const char* error_begins;
  } cases[] = {
      {"tiles",
       {"2", "0"},
       0,
       "tile 2 tiles000.art: voxel -1, surface 200 #200, view 17\n"
       "tile 0 tiles000.art: voxel 5, surface 3 WOOD, view still\n",
       ""},
      {"a range",
       {"1-3"},
       0,
       "tile 1 tiles000.art: voxel 0, surface 0 none, view spinning\n"
       "tile 2 tiles000.art: voxel -1, surface 200 #200, view 17\n"
       "tile 3 tiles000.art: voxel --, surface 14 LAVA, view 0\n",
       ""},
      {"none",
       {},
       0,
       "tile 0 tiles000.art: voxel 5, surface 3 WOOD, view still\n"
       "tile 2 tiles000.art: voxel -1, surface 200 #200, view 17\n",
       ""},
      {"a file not there", {"300"}, 0, "tile 300 --: voxel --, surface --, view --\n", ""},
      {"a tile past the last", {"1", "256000"}, 2, "", "brenthusk: --show takes tiles from 0"},
      {"a range backwards", {"9-3"}, 2, "", "brenthusk: --show was given the range \"9-3\""},
      {"a word", {"all"}, 2, "", "brenthusk: --show takes tiles from 0 to 255999"},
  };
  for (const auto& example : cases) {
    SCOPED_TRACE(example.name);
    ScratchDirectory directory;
    // The explicit length keeps the zero bytes, at the first of which a plain literal would end.
    // Each voxel is a signed 16-bit number, low byte first: 5, 0 and -1. The seventh byte is half
    // of tile 3's number, which is therefore shown as missing.
    directory.write("voxel.dat", std::string("\x05\x00\x00\x00\xFF\xFF\x07", 7));
    directory.write("Surface.Dat", std::string("\x03\x00\xC8\x0E", 4));
    std::string art(2064, '\0');
    // The view byte of a tile in this file is at 1043 + 4 * tile, so these are tiles 0, 1 and 2.
    // 96 shows as still, 112 as spinning and 17 as a bare number; tile 3 keeps its 0.
    art[1043] = 96;
    art[1047] = 112;
    art[1051] = 17;
    directory.write("tiles000.art", art);
    const auto before = directory.contents();

    const ToolRun run = run_tool(directory.path(), show(example.tiles));

    EXPECT_EQ(run.exit_status, example.status);
    EXPECT_EQ(run.output, example.output);
    EXPECT_TRUE(run.error_output.starts_with(example.error_begins)) << run.error_output;
    // Every text starts with an empty prefix, so the check above passes for any error output in
    // the successful cases. This one demands that they print no error.
    EXPECT_EQ(run.error_output.empty(), std::string(example.error_begins).empty());
    EXPECT_EQ(directory.contents(), before);
  }
}

// What the run wrote, as --show then finds it in the files: with no tile, and for each tile
// of the list with its neighbours.
class ShowAfterARunE2e : public ::testing::TestWithParam<testing::PreviewDirectory> {};

TEST_P(ShowAfterARunE2e, ShowsWhatTheRunWrote) {
  ScratchDirectory directory;
  directory.write("VOXLIST.LST", GetParam().list);
  for (const auto& [name, bytes] : GetParam().files) directory.write(name, bytes);
  const ToolRun run = run_tool(directory.path());
  ASSERT_EQ(run.exit_status, 0) << run.error_output;
  // The expected lines are built from this snapshot of the files and not from the list, so they
  // describe what is really stored after the run.
  const testing::Directory after = directory.contents();

  std::string in_use;
  std::vector<std::string> around;
  std::string around_lines;
  for (const std::uint32_t tile : testing::tiles_in_use(after)) {
    in_use += testing::show_line(after, tile);
    // The range of neighbours goes before the tile itself: tile 450 gives "451-452" and "450", so
    // the lines must come in the order 451, 452, 450. Neighbouring tiles in use are named more
    // than once and must be shown as often. A tile in use above 255997 would push the range past
    // 255999, the last tile --show takes.
    around.push_back(std::to_string(tile + 1) + "-" + std::to_string(tile + 2));
    around.push_back(std::to_string(tile));
    around_lines += testing::show_line(after, tile + 1) + testing::show_line(after, tile + 2) +
                    testing::show_line(after, tile);
  }
  const ToolRun all = run_tool(directory.path(), show({}));
  const ToolRun some = run_tool(directory.path(), show(around));

  EXPECT_EQ(all.exit_status, 0) << all.error_output;
  EXPECT_EQ(all.output, in_use);
  EXPECT_EQ(some.exit_status, 0) << some.error_output;
  EXPECT_EQ(some.output, around_lines);
  EXPECT_EQ(directory.contents(), after);
}

INSTANTIATE_TEST_SUITE_P(Directories, ShowAfterARunE2e,
                         ::testing::ValuesIn(testing::preview_directories),
                         [](const auto& info) { return std::string(info.param.name); });

// Every tile in use among a full VOXEL.DAT, shown once each: one read of each file.
TEST(ShowEndToEnd, EveryTileOfAFullVoxelFile) {
  ScratchDirectory directory;
  std::string voxels(512000, '\0');
  // Setting the high byte alone makes each number 256, which a reader that took just the low byte
  // would see as 0 and leave out.
  for (std::size_t tile = 0; tile < 256000; tile += 7) voxels[2 * tile + 1] = '\x01';
  directory.write("VOXEL.DAT", voxels);

  const ToolRun run = run_tool(directory.path(), show({}));

  EXPECT_EQ(run.exit_status, 0) << run.error_output;
  // Tiles 0, 7, 14 and so on are in use, so the count is 256000 / 7 rounded up, 36572, and the
  // last one is 7 * 36571 = 255997.
  EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), (256000 + 6) / 7);
  EXPECT_TRUE(run.output.starts_with("tile 0 --: voxel 256, surface --, view --\n"));
  EXPECT_TRUE(run.output.ends_with("tile 255997 --: voxel 256, surface --, view --\n"));
}

}  // namespace
}  // namespace brenthusk::e2e
