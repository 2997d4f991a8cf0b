// Which entry a name opens, the same table for the in-memory platform and for the POSIX one
// in a scratch directory, so that the tests run against the first mean the same on the second.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "support/exfat_mount.h"
#include "support/platform_directories.h"

namespace brenthusk::platform {
namespace {

// Each file holds its own name, so the bytes read tell which entry a name opened.
template <typename Directory>
struct Lookup {
  void store(const std::string& name) { directory.make(name, name); }

  // The entry `name` opens, or "<missing>".
  std::string opened(const std::string& name) {
    Platform& system = directory.platform();
    const OpenResult result = system.open_file(name, FileAccess::read_only);
    if (result.error == IoError::file_missing) return "<missing>";
    EXPECT_EQ(result.error, IoError::none);
    char bytes[64];
    const TransferResult read = system.read_file(result.handle, bytes, sizeof bytes);
    system.close_file(result.handle);
    return std::string(bytes, read.count);
  }

  Directory directory;
};

template <typename Directory>
class NameLookup : public ::testing::Test {};

using Directories = ::testing::Types<testing::MemoryDirectory, testing::SystemDirectory>;

class DirectoryNames {
 public:
  template <typename Directory>
  static std::string GetName(int index) {
    return index == 0 ? "memory" : "posix";
  }
};

TYPED_TEST_SUITE(NameLookup, Directories, DirectoryNames);

// The name asked for and its spellings: as spelled, upper case, lower case, and two further
// variants, of which the byte-wise smaller ("TIles" before "tILES") is the one meant.
const std::string asked = "Tiles001.Art";
const std::string upper = "TILES001.ART";
const std::string lower = "tiles001.art";
const std::string other = "TIles001.ART";
const std::string larger_other = "tILES001.aRT";

TYPED_TEST(NameLookup, TriesAsSpelledThenUpperThenLowerThenTheSmallestVariant) {
  struct Case {
    bool spelled, upper, lower, others;
    std::string opened;
  };
  const Case cases[] = {
      {false, false, false, false, "<missing>"},  //
      {false, false, false, true, other},         //
      {false, false, true, false, lower},         //
      {false, false, true, true, lower},          //
      {false, true, false, false, upper},         //
      {false, true, false, true, upper},          //
      {false, true, true, false, upper},          //
      {false, true, true, true, upper},           //
      {true, false, false, false, asked},         //
      {true, false, false, true, asked},          //
      {true, false, true, false, asked},          //
      {true, false, true, true, asked},           //
      {true, true, false, false, asked},          //
      {true, true, false, true, asked},           //
      {true, true, true, false, asked},           //
      {true, true, true, true, asked},            //
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "spelled " << c.spelled << ", upper " << c.upper
                                      << ", lower " << c.lower << ", others " << c.others);
    // A directory of its own for each case.
    Lookup<TypeParam> lookup;
    if (c.spelled) lookup.store(asked);
    if (c.upper) lookup.store(upper);
    if (c.lower) lookup.store(lower);
    if (c.others) {
      lookup.store(larger_other);
      lookup.store(other);
    }
    EXPECT_EQ(lookup.opened(asked), c.opened);
  }
}

TYPED_TEST(NameLookup, ANameKeepsItsEntryForTheRunInAnySpelling) {
  Lookup<TypeParam> lookup;
  lookup.store(lower);
  EXPECT_EQ(lookup.opened(asked), lower);
  // A fresh lookup would now pick the upper-case or the spelled entry; the run keeps its own.
  lookup.store(upper);
  lookup.store(asked);
  EXPECT_EQ(lookup.opened(asked), lower);
  EXPECT_EQ(lookup.opened(upper), lower);
}

TYPED_TEST(NameLookup, AVanishedEntryFallsBackToTheFullLookup) {
  Lookup<TypeParam> lookup;
  lookup.store(other);
  lookup.store(larger_other);
  EXPECT_EQ(lookup.opened(asked), other);
  lookup.directory.remove(other);
  // The listing read for the first open still shows it; the next variant serves.
  EXPECT_EQ(lookup.opened(asked), larger_other);
  lookup.directory.remove(larger_other);
  lookup.store(lower);
  EXPECT_EQ(lookup.opened(asked), lower);
  lookup.directory.remove(lower);
  EXPECT_EQ(lookup.opened(asked), "<missing>");
}

TYPED_TEST(NameLookup, AFileTheRunCreatesIsWhatItsNameMeans) {
  Lookup<TypeParam> lookup;
  EXPECT_EQ(lookup.opened(lower), "<missing>");
  ASSERT_EQ(lookup.directory.platform().create_file(upper), IoError::none);
  // Made by someone else after the create: the run keeps the file it made.
  lookup.store(lower);
  const OpenResult opened = lookup.directory.platform().open_file(lower, FileAccess::read_only);
  ASSERT_EQ(opened.error, IoError::none);
  char byte = 0;
  EXPECT_EQ(lookup.directory.platform().read_file(opened.handle, &byte, 1).count,
            0u);  // still empty
  lookup.directory.platform().close_file(opened.handle);
}

// The current directory for as long as the object lives.
class Entered {
 public:
  explicit Entered(const std::string& path) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(path);
  }
  ~Entered() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
  }
  Entered(const Entered&) = delete;
  Entered& operator=(const Entered&) = delete;

 private:
  std::filesystem::path previous_;
};

// A directory that matches names itself finds every spelling, so the spelling that found an
// entry tells nothing of how it is stored: each is named as stored, and every request names
// it alike (FUSE gives the node of each spelling a number of its own).
TEST(NameLookupOnExfat, NamesEveryEntryAsStored) {
  const testing::ExfatMount exfat;
  if (!exfat.skip_reason().empty()) GTEST_SKIP() << exfat.skip_reason();
  const Entered here(exfat.path());
  std::ofstream("voxlist.lst") << "list";
  std::ofstream("Tiles001.Art") << "art";
  PosixPlatform system;
  const OpenResult opened = system.open_file("VOXLIST.LST", FileAccess::read_only);
  ASSERT_EQ(opened.error, IoError::none);
  EXPECT_EQ(opened.entry, "voxlist.lst");
  EXPECT_EQ(system.file_state(opened.handle).index, system.entry_state("voxlist.lst").index);
  system.close_file(opened.handle);
  EXPECT_EQ(system.inspect_entry("TILES001.ART").entry, "Tiles001.Art");
  EXPECT_EQ(system.inspect_exact("tiles001.art").entry, "Tiles001.Art");
  const OpenResult exact = system.open_exact("VOXLIST.lst", FileAccess::read_write);
  ASSERT_EQ(exact.error, IoError::none);
  EXPECT_EQ(exact.entry, "voxlist.lst");
  system.close_file(exact.handle);
  // A new entry is stored as it was made, and another spelling of it is no new entry.
  ASSERT_EQ(system.create_file("!SUMMARY.TXT"), IoError::none);
  EXPECT_EQ(system.inspect_entry("!summary.txt").entry, "!SUMMARY.TXT");
  EXPECT_EQ(system.create_exact("!Summary.Txt", 0644).error, IoError::other);
  EXPECT_EQ(system.rename_exclusively("voxlist.lst", "!summary.txt"), IoError::other);
  // The driver cannot refuse to replace, nor give a second name: the move looks first.
  EXPECT_EQ(system.rename_exclusively("!SUMMARY.TXT", "!Report.Txt"), IoError::none);
  EXPECT_EQ(system.inspect_entry("!REPORT.TXT").entry, "!Report.Txt");
}

}  // namespace
}  // namespace brenthusk::platform
