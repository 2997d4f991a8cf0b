// Which entry a name opens, the same table for the in-memory platform and for the POSIX one
// in a scratch directory, so that the tests run against the first mean the same on the second.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/memory/memory_platform.h"
#include "platform/posix/posix_platform.h"
#include "support/scratch_directory.h"

namespace brenthusk::platform {
namespace {

// One directory to stand files in and the platform that opens them. Each file holds its own
// name, so the bytes read tell which entry a name opened.
class Directory {
 public:
  virtual ~Directory() = default;
  virtual Platform& platform() = 0;
  virtual void store(const std::string& name) = 0;
  virtual void remove(const std::string& name) = 0;

  // The entry `name` opens, or "<missing>".
  std::string opened(const std::string& name) {
    const OpenResult result = platform().open_file(name, FileAccess::read_only);
    if (result.error == IoError::file_missing) return "<missing>";
    EXPECT_EQ(result.error, IoError::none);
    char bytes[64];
    const TransferResult read = platform().read_file(result.handle, bytes, sizeof bytes);
    platform().close_file(result.handle);
    return std::string(bytes, read.count);
  }
};

class MemoryDirectory final : public Directory {
 public:
  Platform& platform() override { return platform_; }
  void store(const std::string& name) override { platform_.files()[name].bytes = name; }
  void remove(const std::string& name) override { platform_.files().erase(name); }

 private:
  MemoryPlatform platform_;
};

class PosixDirectory final : public Directory {
 public:
  Platform& platform() override { return platform_; }
  void store(const std::string& name) override { scratch_.write(name, name); }
  void remove(const std::string& name) override { std::filesystem::remove(name); }

 private:
  testing::ScratchDirectory scratch_{testing::ScratchDirectory::Current::entered};
  PosixPlatform platform_;
};

class NameLookup : public ::testing::TestWithParam<std::string> {
 protected:
  std::unique_ptr<Directory> fresh_directory() const {
    if (GetParam() == "memory") return std::make_unique<MemoryDirectory>();
    return std::make_unique<PosixDirectory>();
  }
};

// The name asked for and its spellings: as spelled, upper case, lower case, and two further
// variants, of which the byte-wise smaller ("TIles" before "tILES") is the one meant.
const std::string asked = "Tiles001.Art";
const std::string upper = "TILES001.ART";
const std::string lower = "tiles001.art";
const std::string other = "TIles001.ART";
const std::string larger_other = "tILES001.aRT";

TEST_P(NameLookup, TriesAsSpelledThenUpperThenLowerThenTheSmallestVariant) {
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
    const std::unique_ptr<Directory> directory = fresh_directory();
    if (c.spelled) directory->store(asked);
    if (c.upper) directory->store(upper);
    if (c.lower) directory->store(lower);
    if (c.others) {
      directory->store(larger_other);
      directory->store(other);
    }
    EXPECT_EQ(directory->opened(asked), c.opened);
  }
}

TEST_P(NameLookup, ANameKeepsItsEntryForTheRunInAnySpelling) {
  const std::unique_ptr<Directory> directory = fresh_directory();
  directory->store(lower);
  EXPECT_EQ(directory->opened(asked), lower);
  // A fresh lookup would now pick the upper-case or the spelled entry; the run keeps its own.
  directory->store(upper);
  directory->store(asked);
  EXPECT_EQ(directory->opened(asked), lower);
  EXPECT_EQ(directory->opened(upper), lower);
}

TEST_P(NameLookup, AVanishedEntryFallsBackToTheFullLookup) {
  const std::unique_ptr<Directory> directory = fresh_directory();
  directory->store(other);
  directory->store(larger_other);
  EXPECT_EQ(directory->opened(asked), other);
  directory->remove(other);
  // The listing read for the first open still shows it; the next variant serves.
  EXPECT_EQ(directory->opened(asked), larger_other);
  directory->remove(larger_other);
  directory->store(lower);
  EXPECT_EQ(directory->opened(asked), lower);
  directory->remove(lower);
  EXPECT_EQ(directory->opened(asked), "<missing>");
}

TEST_P(NameLookup, AFileTheRunCreatesIsWhatItsNameMeans) {
  const std::unique_ptr<Directory> directory = fresh_directory();
  EXPECT_EQ(directory->opened(lower), "<missing>");
  ASSERT_EQ(directory->platform().create_file(upper), IoError::none);
  // Made by someone else after the create: the run keeps the file it made.
  directory->store(lower);
  const OpenResult opened = directory->platform().open_file(lower, FileAccess::read_only);
  ASSERT_EQ(opened.error, IoError::none);
  char byte = 0;
  EXPECT_EQ(directory->platform().read_file(opened.handle, &byte, 1).count, 0u);  // still empty
  directory->platform().close_file(opened.handle);
}

INSTANTIATE_TEST_SUITE_P(EveryPlatform, NameLookup, ::testing::Values("memory", "posix"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace brenthusk::platform
