/*
 * Checks which directory entry is picked as the likely meaning of VOXLIST.LST, with an empty
 * string when none comes close.
 */
#include "services/near_miss.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brenthusk {
namespace {

TEST(NearMiss, NamesTheEntryAPersonMostLikelyMeant) {
  // The full name with something added beats the same stem with another extension, even when
  // listed later. A bare or altered stem does not count.
  const struct {
    std::vector<std::string> entries;
    std::string meant;
  } cases[] = {
      {{"VOXLIST.LST.txt", "SURFACE.DAT"}, "VOXLIST.LST.txt"},
      {{"voxlist.lst.TXT"}, "voxlist.lst.TXT"},
      {{"VOXLIST.LST "}, "VOXLIST.LST "},
      {{"VOXLIST.TXT", "VOXLIST.LST.bak"}, "VOXLIST.LST.bak"},
      {{"VOXLIST.TXT", "voxlist.csv"}, "VOXLIST.TXT"},
      {{"VOXLIST", "VOXLIST2.LST", "MYVOXLIST.LST", "SURFACE.DAT"}, ""},
      {{}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.entries));
    EXPECT_EQ(entry_nearly_named("VOXLIST.LST", c.entries), c.meant);
  }
}

}  // namespace
}  // namespace brenthusk
