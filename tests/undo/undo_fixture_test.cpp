// Journals written by the POSIX build and by the Windows build, each checked in with the
// directory it belongs to, undone by whichever build runs this test: a journal written on
// one system is undone on the other.
//
// How they were made: in tests/fixtures/undo_<system>/before, the list
// "A.KVX,5,1,3,7\r\nB.KVX,-2,0,5,1\r\n" as VOXLIST.LST, eight 0x11 bytes as surface.dat (in
// lower case, whose spelling the undo must keep) and "old\r\n" as !SUMMARY.TXT; that
// directory copied to after/ and the tool run there once: `brenthusk` on POSIX, `wine
// brenthusk.exe` (Wine's cmd.exe deleting the list) for Windows. after/ is what the run left.
#include <gtest/gtest.h>

#include <string>

#include "support/fixture_files.h"
#include "support/platform_directories.h"
#include "undo/undo_run.h"

namespace brenthusk {
namespace {

using testing::Files;

// The fixture's files under `folder`, by their names.
Files fixture(const std::string& folder) {
  Files files;
  const std::string prefix = folder + "/";
  for (const testing::FixtureFile& file : testing::fixture_files) {
    const std::string path = file.path;
    if (path.starts_with(prefix)) files[path.substr(prefix.size())] = file.bytes;
  }
  return files;
}

class UndoOfACheckedInJournal : public ::testing::TestWithParam<const char*> {};

TEST_P(UndoOfACheckedInJournal, PutsItsDirectoryBackExactly) {
  const Files after = fixture(std::string(GetParam()) + "/after");
  const Files before = fixture(std::string(GetParam()) + "/before");
  ASSERT_EQ(after.count("!UNDO.DAT"), 1u);
  ASSERT_EQ(before.count("VOXLIST.LST"), 1u);

  testing::SystemDirectory directory;
  for (const auto& [name, bytes] : after) directory.make(name, bytes);
  EXPECT_EQ(run_undo(directory.platform()), 0);
  EXPECT_EQ(directory.contents(), before);
}

INSTANTIATE_TEST_SUITE_P(Systems, UndoOfACheckedInJournal,
                         ::testing::Values("undo_posix", "undo_windows"),
                         [](const auto& info) { return std::string(info.param).substr(5); });

}  // namespace
}  // namespace brenthusk
