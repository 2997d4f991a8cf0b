#include "platform/memory/memory_platform.h"

#include <gtest/gtest.h>

#include <string>

namespace brenthusk::platform {
namespace {

std::string read_all(MemoryPlatform& system, FileHandle file) {
  std::string result;
  char chunk[4];
  for (;;) {
    const TransferResult got = system.read_file(file, chunk, sizeof chunk);
    EXPECT_EQ(got.error, IoError::none);
    if (got.count == 0) return result;
    result.append(chunk, got.count);
  }
}

TEST(MemoryPlatform, OpensByNameWithoutRegardToCase) {
  MemoryPlatform system;
  system.files()["VOXLIST.LST"].bytes = "abc";
  const OpenResult opened = system.open_file("voxlist.Lst", FileAccess::read_only);
  ASSERT_EQ(opened.error, IoError::none);
  EXPECT_EQ(read_all(system, opened.handle), "abc");
  EXPECT_EQ(system.close_file(opened.handle), IoError::none);
  EXPECT_EQ(system.open_handles(), 0);
}

// What the contract table cannot hold every system to: a backslash, a read-only file (which the
// superuser may write) and a FIFO (none on Windows), as the in-memory platform stands them in.
TEST(MemoryPlatform, OpenRefusalsByEntryAndAccess) {
  struct Case {
    const char* label;
    const char* name;
    FileAccess access;
    IoError expected;
  };
  const Case cases[] = {
      {"backslash directory part", "SUB\\PLAIN.DAT", FileAccess::read_write,
       IoError::directory_missing},
      {"read-only file read", "LOCKED.DAT", FileAccess::read_only, IoError::none},
      {"read-only file written", "LOCKED.DAT", FileAccess::write_only, IoError::access_refused},
      {"read-only file updated", "locked.dat", FileAccess::read_write, IoError::access_refused},
      {"FIFO read", "PIPE", FileAccess::read_only, IoError::not_regular_file},
      {"FIFO written", "PIPE", FileAccess::write_only, IoError::not_regular_file},
      {"plain file updated", "plain.dat", FileAccess::read_write, IoError::none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    MemoryPlatform system;
    system.files()["PLAIN.DAT"] = {};
    system.files()["LOCKED.DAT"].read_only = true;
    system.files()["PIPE"].special = true;
    EXPECT_EQ(system.open_file(c.name, c.access).error, c.expected);
  }
}

// The same entries looked at: what each stands in for, as the system's look would tell it.
TEST(MemoryPlatform, InspectTellsWhatEachEntryStandsFor) {
  MemoryPlatform system;
  system.files()["plain.dat"].bytes = "abc";
  system.files()["LOCKED.DAT"].read_only = true;
  system.files()["PIPE"].special = true;
  system.files()["LINK.DAT"].symbolic_link = true;
  system.files()["NAMES.DAT"].links = 2;
  system.files()["TILES"].directory = true;
  EXPECT_EQ(system.inspect_entry("PLAIN.DAT").kind, EntryKind::regular);
  EXPECT_EQ(system.inspect_entry("PLAIN.DAT").entry, "plain.dat");
  EXPECT_EQ(system.inspect_entry("PLAIN.DAT").length, 3u);
  EXPECT_FALSE(system.inspect_entry("locked.dat").writable);
  EXPECT_EQ(system.inspect_entry("pipe").kind, EntryKind::special);
  EXPECT_EQ(system.inspect_entry("link.dat").kind, EntryKind::symbolic_link);
  EXPECT_EQ(system.inspect_entry("names.dat").links, 2u);
  EXPECT_EQ(system.inspect_entry("tiles").kind, EntryKind::directory);
  EXPECT_EQ(system.inspect_entry("MISSING.DAT").kind, EntryKind::missing);
  EXPECT_EQ(system.open_file("LINK.DAT", FileAccess::read_write).error, IoError::symbolic_link);
  EXPECT_EQ(system.open_inspected("link.dat").error, IoError::symbolic_link);
}

// A directory that may not be listed or written, as the system's refusals would show it.
TEST(MemoryPlatform, ADirectoryThatMayNotBeListedOrWritten) {
  MemoryPlatform system;
  system.files()["Surface.Dat"] = {};
  system.files()["VOXEL.DAT"] = {};
  system.set_listable(false);
  system.set_creatable(false);
  EXPECT_EQ(system.inspect_entry("SURFACE.dat").error, IoError::listing_refused);
  EXPECT_EQ(system.open_file("SURFACE.dat", FileAccess::read_write).error,
            IoError::listing_refused);
  EXPECT_EQ(system.inspect_entry("voxel.dat").kind, EntryKind::regular) << "upper case is direct";
  EXPECT_EQ(system.may_create_entries(), IoError::access_refused);
  EXPECT_EQ(system.create_file("NEW.DAT"), IoError::access_refused);
}

TEST(MemoryPlatform, CreateRefusesEveryEntryOfThatName) {
  MemoryPlatform system;
  system.files()["OLD.DAT"].bytes = "old";
  system.files()["LOCKED.DAT"].read_only = true;
  system.files()["FOLDER"].directory = true;
  for (const char* name : {"OLD.DAT", "LOCKED.DAT", "FOLDER"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(system.create_file(name), IoError::other);
  }
  EXPECT_EQ(system.files()["OLD.DAT"].bytes, "old");
  EXPECT_EQ(system.open_handles(), 0);
}

TEST(MemoryPlatform, RunsOnlyRegisteredProgramsAndRecordsThem) {
  MemoryPlatform system;
  system.add_program("/bin/interp");
  EXPECT_EQ(system.check_program("/bin/interp"), IoError::none);
  EXPECT_EQ(system.check_program("/bin/other"), IoError::file_missing);
  EXPECT_EQ(system.run_program("/bin/other", {"x"}, {}).error, IoError::file_missing);
  const StartResult started =
      system.run_program("/bin/interp", {"/C", "DEL VOXLIST.lst"}, {"BRENTHUSK_LIST=1:2:3:4"});
  EXPECT_TRUE(started.started);
  EXPECT_EQ(system.programs_run(),
            (std::vector<std::vector<std::string>>{{"/bin/interp", "/C", "DEL VOXLIST.lst"}}));
  EXPECT_EQ(system.environments_added(),
            (std::vector<std::vector<std::string>>{{"BRENTHUSK_LIST=1:2:3:4"}}));
  system.set_start_error(IoError::out_of_memory);
  const StartResult refused = system.run_program("/bin/interp", {}, {});
  EXPECT_FALSE(refused.started);
  EXPECT_EQ(refused.error, IoError::out_of_memory);
  EXPECT_EQ(system.programs_run().size(), 1u);
}

TEST(MemoryPlatform, KeepsWhatWasWrittenToStandardOutput) {
  MemoryPlatform system;
  EXPECT_EQ(system.write_standard_output("\r\nFile").error, IoError::none);
  EXPECT_EQ(system.write_standard_output(" not found").count, 10u);
  EXPECT_EQ(system.standard_output(), "\r\nFile not found");
}

}  // namespace
}  // namespace brenthusk::platform
