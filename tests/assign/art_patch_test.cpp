/*
 * Checks the name formed from an art number, and the patching of single view bytes in files held
 * in memory. Each patch runs through the channel table and the fault-injecting platform, which
 * records the names opened, to the memory platform, where the tests read the resulting bytes.
 */
#include "assign/art_patch.h"

#include <gtest/gtest.h>

#include "assign/assignment_table.h"
#include "platform/faults/fault_injecting_platform.h"
#include "platform/memory/memory_platform.h"
#include "support/memory_files.h"
#include "support/raised_failure.h"

namespace brenthusk {
namespace {

using testing::failure_of;
using testing::file_bytes;

TEST(ArtFileName, IsTilesAndThreeDigits) {
  // The name keeps the last three digits and drops the sign, so 4096 gives 096 and -1 gives 001.
  const struct {
    float art_number;
    const char* name;
  } cases[] = {{0, "TILES000.art"},   {7, "TILES007.art"},    {42, "TILES042.art"},
               {999, "TILES999.art"}, {1000, "TILES000.art"}, {4096, "TILES096.art"},
               {-1, "TILES001.art"}};
  for (const auto& example : cases) {
    SCOPED_TRACE(example.art_number);
    EXPECT_EQ(art_file_name(example.art_number), example.name);
  }
}

// The view byte's planned write at a 0-based offset.
PlannedWrite view_write(std::int32_t offset, std::int16_t view) {
  // Positions in a planned write count from 1: offset 1043 is passed as 1044.
  return PlannedWrite{1, 2, offset + 1,
                      bytes_of(FixedText{std::string(1, static_cast<char>(view)), 1})};
}

class ArtPatchTest : public ::testing::Test {
 protected:
  // The order matters: each member is built on the one before it, and destruction runs in reverse.
  platform::MemoryPlatform system;
  platform::FaultInjectingPlatform faults{system};
  ChannelTable channels{faults};
};

TEST_F(ArtPatchTest, AMissingArtFileIsCreatedUpToTheViewByte) {
  patch_art_view(channels, "TILES002.art", view_write(1043, spinning_view), 1);

  // The gap before the view byte is filled with zeros, and the file ends at that byte.
  EXPECT_EQ(file_bytes(system, "TILES002.ART"), std::string(1043, '\0') + "\x70");
  EXPECT_EQ(first_free_channel(channels), 1);
}

TEST_F(ArtPatchTest, EachPatchOpensWritesAndClosesItsFile) {
  // The stored name differs in case from the one patched, yet the same file must be found.
  system.files()["tiles000.art"].bytes = std::string(2064, '\xAA');

  patch_art_view(channels, "TILES000.art", view_write(1043, still_view), 1);
  patch_art_view(channels, "TILES000.art", view_write(1047, spinning_view), 1);

  std::string expected(2064, '\xAA');
  // The view bytes of tiles 0 and 1 lie four bytes apart; every other byte must keep its 0xAA.
  expected[1043] = 96;
  expected[1047] = 112;
  EXPECT_EQ(file_bytes(system, "tiles000.art"), expected);
  EXPECT_EQ(std::count(faults.names_opened().begin(), faults.names_opened().end(), "TILES000.art"),
            2);
  EXPECT_EQ(system.open_handles(), 0);
}

TEST_F(ArtPatchTest, AReadOnlyArtFileFailsAtItsWrite) {
  system.files()["TILES000.ART"] = {std::string(4, 'z'), true, false};

  EXPECT_EQ(failure_of(
                [&] { patch_art_view(channels, "TILES000.art", view_write(1043, still_view), 1); }),
            Failure::path_file_access_error);
  // The failed write must neither lengthen nor pad the four bytes.
  EXPECT_EQ(file_bytes(system, "TILES000.ART"), "zzzz");
}

}  // namespace
}  // namespace brenthusk
