#include "services/file_names.h"

#include <gtest/gtest.h>

namespace brenthusk {
namespace {

// A run gives no other names, so the refusals and the fitting of longer names are never
// reached and are not pinned here.
TEST(CheckedFileName, TheRunsOwnNamesPassAsSpelled) {
  for (const char* name : {"VOXLIST.LST", "SURFACE.DAT", "VOXEL.DAT", "!SUMMARY.TXT",
                           "TILES000.art", "TILES999.art"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(checked_file_name(name), name);
  }
}

}  // namespace
}  // namespace brenthusk
