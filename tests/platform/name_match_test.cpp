/*
 * Checks the name matching on plain strings and lists, without touching a directory: folding of
 * ASCII case, comparison without case, and the choice of one entry among several spellings.
 */
#include "platform/name_match.h"

#include <gtest/gtest.h>

namespace brenthusk::platform {
namespace {

TEST(UpperCase, FoldsOnlyAsciiLetters) {
  EXPECT_EQ(upper_case("voxlist.lst"), "VOXLIST.LST");
  EXPECT_EQ(upper_case("!summary.txt"), "!SUMMARY.TXT");
  // The ~ ends the hex escape, and with { and } it lies just past z, so a fold with too wide a
  // range would change it.
  EXPECT_EQ(upper_case("caf\xe9~{z}"), "CAF\xe9~{Z}");
}

TEST(SameNameIgnoringCase, ComparesAsciiLettersWithoutCase) {
  EXPECT_TRUE(same_name_ignoring_case("VOXLIST.lst", "voxlist.LST"));
  EXPECT_FALSE(same_name_ignoring_case("VOXLIST.LST", "VOXLIST.LS"));
  EXPECT_FALSE(same_name_ignoring_case("\xe9", "\xc9"));  // beyond ASCII no case is known
  // [ is 0x5B and { is 0x7B, 0x20 apart like a letter's two cases, so comparing with that bit
  // masked out would accept them.
  EXPECT_FALSE(same_name_ignoring_case("[", "{"));
}

TEST(MatchEntry, PrefersSpellingThenUpperThenLowerCaseThenSmallestMatch) {
  struct Case {
    const char* name;
    std::vector<std::string> entries;
    std::optional<std::string> expected;
  };
  // In the fifth row neither SURFACE.DAT nor surface.dat is stored, so the byte-wise smallest
  // wins: S (0x53) sorts before s (0x73).
  const Case cases[] = {
      {"VOXLIST.lst", {"VOXLIST.LST"}, "VOXLIST.LST"},
      {"VOXLIST.LST", {"VOXLIST.lst"}, "VOXLIST.lst"},
      {"Surface.dat", {"surface.dat", "SURFACE.DAT", "Surface.dat"}, "Surface.dat"},
      {"Surface.dat", {"surface.dat", "SURFACE.DAT"}, "SURFACE.DAT"},
      {"surface.dat", {"sUrface.dat", "suRface.dat", "Surface.DAT"}, "Surface.DAT"},
      // The lower-case spelling before smaller variants.
      {"SURFACE.dat", {"Surface.dat", "surface.dat"}, "surface.dat"},
      {"surface.dat", {"voxel.dat", "surface.da"}, std::nullopt},
      {"x", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(match_entry(c.name, c.entries), c.expected);
  }
}

}  // namespace
}  // namespace brenthusk::platform
