// What a run does to the game's files: only the listed bytes change, wherever they are stored.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>

#include "e2e/e2e_support.h"

namespace brenthusk::e2e {
namespace {

// An offset past the end yields 0xFF, a value none of the callers here expect, so a file that is
// too short fails the comparison instead of being read out of bounds.
unsigned char byte_at(const std::string& bytes, std::size_t offset) {
  return offset < bytes.size() ? static_cast<unsigned char>(bytes[offset]) : 0xFF;
}

TEST(PatchEndToEnd, MissingFilesAreCreatedUpToTheirHighestByte) {
  ScratchDirectory directory;
  directory.write("VOXLIST.LST", "BARREL.KVX,5,0,450,3\r\n");

  ASSERT_EQ(run_tool(directory.path()).exit_status, 0);

  const std::string surface = directory.read("SURFACE.DAT");
  const std::string voxel = directory.read("VOXEL.DAT");
  const std::string art = directory.read("TILES001.ART");
  EXPECT_EQ(surface, std::string(450, '\0') + "\x03");
  // Each tile has a two-byte id, so tile 450 starts at 900; the explicit length of 2 keeps the
  // literal's NUL high byte.
  EXPECT_EQ(voxel, std::string(900, '\0') + std::string("\x05\x00", 2));
  // Tile 450 is 256 + 194, hence entry 194 of the second art file, at four bytes per tile from
  // 1043; a spin flag of 0 stores 0x60.
  EXPECT_EQ(art, std::string(1043 + 4 * 194, '\0') + "\x60");
}

TEST(PatchEndToEnd, ExistingLowerCaseFilesArePatchedInPlace) {
  ScratchDirectory directory;
  directory.write("VOXLIST.LST", "BARREL.KVX,-2,1,450,3\r\n");
  // Non-zero and longer than the highest offset touched (1819), so a stray write, a truncation or
  // a zero fill would show.
  const std::string filler(4000, '\xEE');
  directory.write("surface.dat", filler);
  directory.write("voxel.dat", filler);
  directory.write("tiles001.art", filler);

  ASSERT_EQ(run_tool(directory.path()).exit_status, 0);

  std::string surface = filler;
  surface[450] = 3;
  std::string voxel = filler;
  // -2 is stored as 16-bit two's complement, 0xFFFE, low byte first.
  voxel[900] = '\xFE';
  voxel[901] = '\xFF';
  std::string art = filler;
  art[1043 + 4 * 194] = 112;
  EXPECT_EQ(directory.read("surface.dat"), surface);
  EXPECT_EQ(directory.read("voxel.dat"), voxel);
  EXPECT_EQ(directory.read("tiles001.art"), art);
  EXPECT_FALSE(directory.exists("SURFACE.DAT"));
  EXPECT_FALSE(directory.exists("TILES001.ART"));
}

TEST(PatchEndToEnd, TilesLandInTheirArtFileAtTheirViewByte) {
  ScratchDirectory directory;
  // Both edges of an art file's 256 tiles: 0 and 255 share TILES000, 256 opens TILES001, and
  // 255999 = 999 * 256 + 255 is the last of TILES999.
  directory.write("VOXLIST.LST", "A,1,0,0,1\r\nB,2,1,255,2\r\nC,3,0,256,3\r\nD,4,1,255999,4\r\n");

  ASSERT_EQ(run_tool(directory.path()).exit_status, 0);

  const std::string tiles000 = directory.read("TILES000.ART");
  EXPECT_EQ(tiles000.size(), 2064u);
  EXPECT_EQ(byte_at(tiles000, 1043), 96);
  EXPECT_EQ(byte_at(tiles000, 2063), 112);
  EXPECT_EQ(directory.read("TILES001.ART"), std::string(1043, '\0') + "\x60");
  const std::string tiles999 = directory.read("TILES999.ART");
  EXPECT_EQ(tiles999.size(), 2064u);
  EXPECT_EQ(byte_at(tiles999, 2063), 112);
  const std::string voxel = directory.read("VOXEL.DAT");
  EXPECT_EQ(voxel.size(), 2u * 255999 + 2);
  EXPECT_EQ(byte_at(voxel, 2 * 255999), 4);
}

TEST(PatchEndToEnd, TheLaterOfTwoRecordsForOneTileStands) {
  ScratchDirectory directory;
  // 300 is 0x012C and the flags differ, so anything left of record A would show in each file.
  directory.write("VOXLIST.LST", "A,300,1,7,3\r\nB,-1,0,7,9\r\n");

  ASSERT_EQ(run_tool(directory.path()).exit_status, 0);

  EXPECT_EQ(byte_at(directory.read("SURFACE.DAT"), 7), 9);
  const std::string voxel = directory.read("VOXEL.DAT");
  // Taking the rest from offset 14 (2 * 7) also proves that the file ends with this id.
  EXPECT_EQ(voxel.substr(14), "\xFF\xFF");
  EXPECT_EQ(byte_at(directory.read("TILES000.ART"), 1043 + 28), 96);
}

TEST(PatchEndToEnd, ADirectoryForAnArtFileStopsTheRunBeforeAnyWrite) {
  ScratchDirectory directory;
  // Only the second record reaches TILES001 (300 = 256 + 44); the first could be written if the
  // obstacle were noticed only on reaching the second.
  const std::string list = "A,1,0,10,1\r\nB,2,0,300,2\r\nC,3,0,20,3\r\n";
  directory.write("VOXLIST.LST", list);
  // Known from its entry before the first write, for the record that would open it.
  ASSERT_EQ(mkdir((directory.path() + "/TILES001.ART").c_str(), 0755), 0);

  const ToolRun run = run_tool(directory.path());

  // The report's second number is the failing record's, here 2.
  EXPECT_EQ(run.output, failure_report_bytes("Path/File access error", "0073:0002"));
  EXPECT_EQ(run.exit_status, 75);
  const std::map<std::string, std::string> untouched = {{"TILES001.ART", "<directory>"},
                                                        {"VOXLIST.LST", list}};
  EXPECT_EQ(directory.contents(), untouched);
}

}  // namespace
}  // namespace brenthusk::e2e
