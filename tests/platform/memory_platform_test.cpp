/*
 * Exercises an in-memory platform that stands in for a directory, its file handles, program
 * starts, standard output and the clock. Tests lay entries out through files(), act through the
 * platform's own calls, then compare error codes, entry details or the bytes left. The power cut
 * tests rest on two separate kinds of flush: flushing a file keeps its contents, while
 * flush_directory() keeps names that were created, removed or renamed. power_cut() takes back what
 * was not flushed, whereas kill_process() keeps the bytes written and gives up only the open
 * handles and the directory lock.
 */
#include "platform/memory/memory_platform.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace brenthusk::platform {
namespace {

// Reads from the handle's current position until a read succeeds with a count of zero, which marks
// the end of the file. The caller keeps the handle and must close it.
std::string read_all(MemoryPlatform& system, FileHandle file) {
  std::string result;
  // Four bytes are enough for the three of "abc"; longer contents would be gathered over several
  // reads, which is why the count and not the buffer size decides how much is appended.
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
  // The count goes back to zero only if close_file really gave the handle up, so this catches a
  // leak that the returned error code would not show.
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
    // A fresh platform for each case keeps a handle opened by one case from bearing on the next.
    MemoryPlatform system;
    // Assigning an empty entry is what makes the file exist, and its defaults are a regular,
    // writable file. The backslash case therefore fails on the directory part, although a
    // PLAIN.DAT is there.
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
  // The name given back is the stored spelling, not the one asked for: asking for PLAIN.DAT yields
  // plain.dat.
  EXPECT_EQ(system.inspect_entry("PLAIN.DAT").entry, "plain.dat");
  EXPECT_EQ(system.inspect_entry("PLAIN.DAT").length, 3u);
  EXPECT_FALSE(system.inspect_entry("locked.dat").writable);
  EXPECT_EQ(system.inspect_entry("pipe").kind, EntryKind::special);
  EXPECT_EQ(system.inspect_entry("link.dat").kind, EntryKind::symbolic_link);
  EXPECT_EQ(system.inspect_entry("names.dat").links, 2u);
  EXPECT_EQ(system.inspect_entry("tiles").kind, EntryKind::directory);
  EXPECT_EQ(system.inspect_entry("MISSING.DAT").kind, EntryKind::missing);
  // A symbolic link is refused both when opened by name and when opened through open_inspected,
  // with the same error, so neither way follows it.
  EXPECT_EQ(system.open_file("LINK.DAT", FileAccess::read_write).error, IoError::symbolic_link);
  EXPECT_EQ(system.open_inspected("link.dat").error, IoError::symbolic_link);
}

// A directory that may not be listed or written, as the system's refusals would show it.
TEST(MemoryPlatform, ADirectoryThatMayNotBeListedOrWritten) {
  MemoryPlatform system;
  system.files()["Surface.Dat"] = {};
  system.files()["VOXEL.DAT"] = {};
  // Finding a name whose case differs takes a listing of the directory. With listing refused,
  // SURFACE.dat cannot be matched to Surface.Dat, and the answer is an error and not "missing",
  // since nobody can tell whether the entry exists.
  system.set_listable(false);
  system.set_creatable(false);
  EXPECT_EQ(system.inspect_entry("SURFACE.dat").error, IoError::listing_refused);
  EXPECT_EQ(system.open_file("SURFACE.dat", FileAccess::read_write).error,
            IoError::listing_refused);
  // The request voxel.dat still succeeds because its upper-case form, VOXEL.DAT, is exactly the
  // stored name and needs no listing.
  EXPECT_EQ(system.inspect_entry("voxel.dat").kind, EntryKind::regular) << "upper case is direct";
  EXPECT_EQ(system.may_create_entries(), IoError::access_refused);
  EXPECT_EQ(system.create_file("NEW.DAT"), IoError::access_refused);
}

// Creation is exclusive: a file, a read-only file and a directory of that name are refused with
// the same error, the old bytes stay as they were, and no handle is left behind.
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
  // Each record holds the program's path followed by its arguments. The earlier attempt at
  // /bin/other is absent, so a start that fails for want of the program leaves no record.
  EXPECT_EQ(system.programs_run(),
            (std::vector<std::vector<std::string>>{{"/bin/interp", "/C", "DEL VOXLIST.lst"}}));
  // Added environment entries are kept in a list of their own, one element per started program,
  // and do not appear among the arguments.
  EXPECT_EQ(system.environments_added(),
            (std::vector<std::vector<std::string>>{{"BRENTHUSK_LIST=1:2:3:4"}}));
  // The error set here makes even a registered program fail to start. The record stays at one
  // entry afterwards, as a refused start is not counted as a run.
  system.set_start_error(IoError::out_of_memory);
  const StartResult refused = system.run_program("/bin/interp", {}, {});
  EXPECT_FALSE(refused.started);
  EXPECT_EQ(refused.error, IoError::out_of_memory);
  EXPECT_EQ(system.programs_run().size(), 1u);
}

TEST(MemoryPlatform, KeepsWhatWasWrittenToStandardOutput) {
  MemoryPlatform system;
  EXPECT_EQ(system.write_standard_output("\r\nFile").error, IoError::none);
  // The count is that of this call alone, the 10 bytes of " not found", while standard_output()
  // joins the text of both calls.
  EXPECT_EQ(system.write_standard_output(" not found").count, 10u);
  EXPECT_EQ(system.standard_output(), "\r\nFile not found");
}

// Overwrites the first three bytes and flushes nothing, so the caller decides what becomes
// durable. The handle comes back open. Over "old", which is just as long, the whole content
// becomes "NEW".
FileHandle write_new_of(MemoryPlatform& system, const char* name) {
  const FileHandle file = system.open_exact(name, FileAccess::read_write).handle;
  system.write_file_at(file, 0, "NEW", 3);
  return file;
}

// Makes a new file holding "made" with neither its bytes nor its name flushed, and returns the
// handle still open. Both flushes are needed before a power cut would leave the file with its
// contents.
FileHandle create_of(MemoryPlatform& system, const char* name) {
  const FileHandle file = system.create_exact(name, 0644).handle;
  system.write_file(file, "made", 4);
  return file;
}

// What a power cut leaves of each step, by whether the file and the directory were flushed
// after it: the bytes by name, laid out as {"OLD.DAT": "old", "GONE.DAT": "gone"} before.
TEST(MemoryPlatform, APowerCutKeepsWhatWasFlushed) {
  struct Case {
    const char* label;
    // A plain function pointer, so the steps can capture nothing and work only on the platform
    // handed to them.
    void (*steps)(MemoryPlatform&);
    std::map<std::string, std::string> survives;
  };
  const Case cases[] = {
      {"a write never flushed",
       [](MemoryPlatform& m) { m.close_file(write_new_of(m, "OLD.DAT")); },
       {{"OLD.DAT", "old"}, {"GONE.DAT", "gone"}}},
      {"a write flushed through its handle",
       [](MemoryPlatform& m) { m.flush_handle(write_new_of(m, "OLD.DAT")); },
       {{"OLD.DAT", "NEW"}, {"GONE.DAT", "gone"}}},
      {"a write flushed by its entry",
       [](MemoryPlatform& m) {
         m.close_file(write_new_of(m, "OLD.DAT"));
         // The flush finds the file by name after the writing handle is closed, and still covers
         // what was written through that handle.
         m.flush_file("OLD.DAT");
       },
       {{"OLD.DAT", "NEW"}, {"GONE.DAT", "gone"}}},
      {"a write after the flush",
       [](MemoryPlatform& m) {
         const FileHandle file = write_new_of(m, "OLD.DAT");
         m.flush_handle(file);
         // Shortening to one byte would leave "N", but it comes after the flush, so the cut goes
         // back to the three bytes flushed.
         m.resize_file(file, 1);
       },
       {{"OLD.DAT", "NEW"}, {"GONE.DAT", "gone"}}},
      {"a cut never flushed",
       [](MemoryPlatform& m) {
         m.resize_file(m.open_exact("OLD.DAT", FileAccess::write_only).handle, 0);
       },
       {{"OLD.DAT", "old"}, {"GONE.DAT", "gone"}}},
      {"a new file whose name was never flushed",
       [](MemoryPlatform& m) { m.flush_handle(create_of(m, "NEW.DAT")); },
       {{"OLD.DAT", "old"}, {"GONE.DAT", "gone"}}},
      {"a new name flushed, its bytes not",
       [](MemoryPlatform& m) {
         create_of(m, "NEW.DAT");
         // Flushing the directory keeps the name only. The bytes of the new file were never
         // flushed, so an empty NEW.DAT is left.
         m.flush_directory();
       },
       {{"OLD.DAT", "old"}, {"GONE.DAT", "gone"}, {"NEW.DAT", ""}}},
      {"a new file flushed, and its name",
       [](MemoryPlatform& m) {
         m.flush_handle(create_of(m, "NEW.DAT"));
         m.flush_directory();
       },
       {{"OLD.DAT", "old"}, {"GONE.DAT", "gone"}, {"NEW.DAT", "made"}}},
      {"a removal never flushed",
       [](MemoryPlatform& m) { m.remove_file("GONE.DAT"); },
       {{"OLD.DAT", "old"}, {"GONE.DAT", "gone"}}},
      {"a removal flushed",
       [](MemoryPlatform& m) {
         m.remove_file("GONE.DAT");
         m.flush_directory();
       },
       {{"OLD.DAT", "old"}}},
      {"a rename over another never flushed",
       [](MemoryPlatform& m) { m.rename_file("OLD.DAT", "GONE.DAT"); },
       {{"OLD.DAT", "old"}, {"GONE.DAT", "gone"}}},
      {"a rename flushed",
       [](MemoryPlatform& m) {
         m.rename_exclusively("OLD.DAT", "MOVED.DAT");
         // The directory flush alone is enough here: the bytes "old" were already settled, and
         // only the change of name was waiting.
         m.flush_directory();
       },
       {{"MOVED.DAT", "old"}, {"GONE.DAT", "gone"}}},
      {"a file written under a name flushed before, renamed since",
       [](MemoryPlatform& m) {
         const FileHandle file = write_new_of(m, "OLD.DAT");
         m.flush_handle(file);
         m.close_file(file);
         // The flush belongs to the file and the rename to the directory. Without a directory
         // flush the old name returns, but with the flushed bytes: OLD.DAT holds "NEW" and
         // MOVED.DAT is gone.
         m.rename_file("OLD.DAT", "MOVED.DAT");
       },
       {{"OLD.DAT", "NEW"}, {"GONE.DAT", "gone"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    MemoryPlatform system;
    system.files()["OLD.DAT"].bytes = "old";
    system.files()["GONE.DAT"].bytes = "gone";
    c.steps(system);
    std::map<std::string, std::string> seen;
    // Taken before the cut, because afterwards files() holds only the survivors and the forecast
    // could no longer be compared with the outcome.
    for (const auto& [name, file] : system.surviving_files()) seen[name] = file.bytes;
    system.power_cut();
    std::map<std::string, std::string> after;
    for (const auto& [name, file] : system.files()) after[name] = file.bytes;
    EXPECT_EQ(after, c.survives);
    EXPECT_EQ(seen, after) << "what survives is what the cut leaves";
    // Several cases leave their handle open, so this holds only because the cut itself closes
    // handles.
    EXPECT_EQ(system.open_handles(), 0);
  }
}

TEST(MemoryPlatform, APowerCutTakesBackPermissionsAndTimesNotFlushed) {
  MemoryPlatform system;
  struct Change {
    const char* name;
    bool flushed;
  };
  for (const Change change : {Change{"KEPT.DAT", false}, Change{"SET.DAT", true}}) {
    // Setting up SET.DAT through files() happens while the changes to KEPT.DAT still wait for a
    // flush. Those changes are nevertheless lost in the cut, so touching one entry this way does
    // not settle another.
    system.files()[change.name].modified_time = 5;
    const FileHandle file = system.open_exact(change.name, FileAccess::read_write).handle;
    system.set_permissions(file, 0400);
    system.set_modified_time(file, 77);
    // Flushing the handle keeps permissions and times along with the bytes. No directory flush is
    // needed, since both names were laid out through files().
    if (change.flushed) system.flush_handle(file);
  }
  system.power_cut();
  EXPECT_EQ(system.inspect_exact("KEPT.DAT").permissions, 0644u);
  EXPECT_EQ(system.inspect_exact("KEPT.DAT").modified_time, 5);
  EXPECT_TRUE(system.inspect_exact("KEPT.DAT").writable);
  EXPECT_EQ(system.inspect_exact("SET.DAT").permissions, 0400u);
  EXPECT_EQ(system.inspect_exact("SET.DAT").modified_time, 77);
  EXPECT_FALSE(system.inspect_exact("SET.DAT").writable);
}

TEST(MemoryPlatform, AKilledProcessLeavesEveryByteItWrote) {
  MemoryPlatform system;
  system.files()["OLD.DAT"].bytes = "old";
  ASSERT_EQ(system.lock_directory(), IoError::none);
  // The returned handle is dropped, leaving one open for kill_process() to close.
  write_new_of(system, "OLD.DAT");
  system.kill_process();
  EXPECT_EQ(system.files().at("OLD.DAT").bytes, "NEW");
  EXPECT_EQ(system.open_handles(), 0);
  EXPECT_FALSE(system.directory_lock_held());
  // Bytes that outlive the process are not yet durable. The cut that follows returns to "old",
  // which shows that killing the process does not count as a flush.
  system.power_cut();
  EXPECT_EQ(system.files().at("OLD.DAT").bytes, "old") << "still not flushed";
}

// Changes that tests make through files() stand for a settled disk, and settle() makes
// everything the platform did so too.
TEST(MemoryPlatform, SettledFilesSurviveACut) {
  MemoryPlatform system;
  const FileHandle file = system.create_exact("NEW.DAT", 0600).handle;
  system.write_file(file, "new", 3);
  system.close_file(file);
  // Stands in for both flushes at once: NEW.DAT keeps its name and its bytes although neither the
  // file nor the directory was flushed.
  system.settle();
  system.files()["LAID.DAT"].bytes = "laid out";
  system.power_cut();
  EXPECT_EQ(system.files().at("NEW.DAT").bytes, "new");
  EXPECT_EQ(system.files().at("LAID.DAT").bytes, "laid out");
}

// As another program saves its files: entries that a test makes or replaces while the platform's
// own changes wait for a flush are kept by the cut, and those changes are lost.
TEST(MemoryPlatform, FilesATestSavesMeanwhileSurviveACut) {
  MemoryPlatform system;
  system.files()["VOXLIST.LST"].bytes = "old list";
  system.close_file(create_of(system, "NEW.DAT"));
  // Replaces the whole entry, as opposed to changing its bytes in place, while the creation of
  // NEW.DAT is still pending. The cut must keep this replacement and still drop NEW.DAT, whose
  // name was never flushed.
  system.files()["VOXLIST.LST"] = MemoryPlatform::File{"saved list"};
  system.files()["LAID.DAT"].bytes = "laid out";
  system.power_cut();
  std::map<std::string, std::string> after;
  for (const auto& [name, file] : system.files()) after[name] = file.bytes;
  EXPECT_EQ(after, (std::map<std::string, std::string>{{"LAID.DAT", "laid out"},
                                                       {"VOXLIST.LST", "saved list"}}));
}

}  // namespace
}  // namespace brenthusk::platform

namespace brenthusk::platform {
namespace {

// The file system's times as dates in UTC, leap days, centuries and times before 1970 too.
TEST(MemoryPlatform, GivesTheDateAndTimeOfAFileTimeInUtc) {
  constexpr std::int64_t second = 1'000'000'000;
  // Times are nanoseconds since 1970 and are rounded down to the second. So -1 falls in 23:59:59
  // of the day before, and 999'999'999 extra nanoseconds do not move 12:34:56 on. The year 2000
  // has a 29 February but 2100 has none, so one second after 28 February 2100, 23:59:59 comes 1
  // March.
  const struct {
    std::int64_t nanoseconds;
    ClockReading reading;
  } cases[] = {
      {0, {1970, 1, 1, 0, 0, 0, 0}},
      {-1, {1969, 12, 31, 23, 59, 59, 0}},
      {951'782'400 * second, {2000, 2, 29, 0, 0, 0, 0}},
      {1'709'210'096 * second + 999'999'999, {2024, 2, 29, 12, 34, 56, 0}},
      {4'107'542'399 * second, {2100, 2, 28, 23, 59, 59, 0}},
      {4'107'542'400 * second, {2100, 3, 1, 0, 0, 0, 0}},
  };
  MemoryPlatform system;
  for (const auto& example : cases) {
    SCOPED_TRACE(example.nanoseconds);
    const ClockReading got = system.local_time_of(example.nanoseconds);
    const ClockReading& want = example.reading;
    // Compares year down to second as plain lists, so a failure prints both dates in full. The
    // seventh number of each reading is not compared.
    EXPECT_EQ(
        std::vector<int>({got.year, got.month, got.day, got.hour, got.minute, got.second}),
        std::vector<int>({want.year, want.month, want.day, want.hour, want.minute, want.second}));
  }
}

}  // namespace
}  // namespace brenthusk::platform
