#include "platform/posix/posix_platform.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/directory_listing.h"
#include "platform/posix/posix_errors.h"
#include "support/scratch_directory.h"

namespace brenthusk::platform {
namespace {

// Each test works in a fresh directory of its own, made current for the test.
class PosixPlatformTest : public ::testing::Test {
 protected:
  void store(const std::string& name, const std::string& bytes) const {
    scratch_.write(name, bytes);
  }
  // The bytes of the file that `name` opens, or "<error>" when it opens none.
  std::string bytes_opened_as(const std::string& name) {
    const OpenResult opened = platform_.open_file(name, FileAccess::read_only);
    if (opened.error != IoError::none) return "<error>";
    char buffer[64];
    const TransferResult read = platform_.read_file(opened.handle, buffer, sizeof buffer);
    platform_.close_file(opened.handle);
    return std::string(buffer, read.count);
  }

  testing::ScratchDirectory scratch_{testing::ScratchDirectory::Current::entered};
  PosixPlatform platform_;
};

TEST_F(PosixPlatformTest, FindsAnEntryWhateverCaseItIsStoredIn) {
  struct Case {
    std::vector<std::string> stored;  // each file holds its own name
    std::string asked;
    std::string found;
  };
  const Case cases[] = {
      {{"VOXLIST.LST"}, "VOXLIST.lst", "VOXLIST.LST"},
      {{"VOXLIST.lst"}, "VOXLIST.LST", "VOXLIST.lst"},
      {{"tiles003.art"}, "TILES003.art", "tiles003.art"},
      {{"Mixed.Dat"}, "mIXED.dAT", "Mixed.Dat"},
      // The name as spelled wins over every other spelling.
      {{"data.bin", "DATA.BIN", "Data.bin"}, "data.bin", "data.bin"},
      // Then the upper-case spelling, though a smaller variant exists.
      {{"DATA.BIN", "Data.bin", "data.bin"}, "dAta.bin", "DATA.BIN"},
      // Then the byte-wise smallest: 'D' (0x44) sorts before 'd' (0x64).
      {{"dATA.bin", "data.BIN", "Data.bin"}, "daTa.bin", "Data.bin"},
      {{"dATA.bin", "data.BIN"}, "daTa.bin", "dATA.bin"},
      // Letters only: bytes outside ASCII are compared as they are.
      {{"\xe9t\xe9.txt"}, "\xe9T\xe9.TXT", "\xe9t\xe9.txt"},
      {{"\xe9t\xe9.txt"}, "\xc9T\xc9.TXT", "<error>"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.asked);
    PosixPlatform platform;
    for (const std::string& name : test.stored) store(name, name);
    const OpenResult opened = platform.open_file(test.asked, FileAccess::read_only);
    std::string found = "<error>";
    if (opened.error == IoError::none) {
      char buffer[64];
      found.assign(buffer, platform.read_file(opened.handle, buffer, sizeof buffer).count);
      platform.close_file(opened.handle);
    }
    EXPECT_EQ(found, test.found);
    for (const std::string& name : test.stored) std::filesystem::remove(name);
  }
}

TEST_F(PosixPlatformTest, MatchesTheLastPartOfANameInItsOwnDirectory) {
  std::filesystem::create_directory("sub");
  store("sub/tiles001.art", "art");
  EXPECT_EQ(bytes_opened_as("sub/TILES001.ART"), "art");
  // Directory parts are used as spelled.
  EXPECT_EQ(bytes_opened_as("SUB/TILES001.ART"), "<error>");
}

TEST_F(PosixPlatformTest, FindsEntriesTheRunCreatesAfterTheListingWasRead) {
  EXPECT_EQ(platform_.open_file("surface.dat", FileAccess::read_write).error,
            IoError::file_missing);  // this miss reads the listing
  ASSERT_EQ(platform_.create_file("Surface.Dat"), IoError::none);
  EXPECT_EQ(bytes_opened_as("surface.dat"), "");
  EXPECT_TRUE(std::filesystem::exists("Surface.Dat"));
}

TEST_F(PosixPlatformTest, ReadsTheListingOnceAndNotAgainForEachOpen) {
  EXPECT_EQ(bytes_opened_as("voxel.dat"), "<error>");
  store("Voxel.Dat", "made by someone else");
  // Neither the spelled nor the upper-case name exists, and the listing is not read again.
  EXPECT_EQ(bytes_opened_as("voxel.dat"), "<error>");
  // A fresh platform (a fresh run) sees it.
  PosixPlatform next_run;
  const OpenResult opened = next_run.open_file("voxel.dat", FileAccess::read_only);
  EXPECT_EQ(opened.error, IoError::none);
  next_run.close_file(opened.handle);
}

// Enough entries to grow the table many times over, among them the case variants that must
// share one chain whatever their hash neighbours.
TEST(DirectoryListing, FindsEveryCaseVariantAmongManyEntries) {
  posix::DirectoryListing listing;
  for (int number = 0; number < 5000; ++number) listing.add("EXTRA" + std::to_string(number));
  for (const char* variant : {"tiles003.art", "TILES003.ART", "Tiles003.Art", "tiles003.art"}) {
    listing.add(variant);
  }
  EXPECT_EQ(listing.size(), 5003u);  // the repeated spelling is kept once

  struct Case {
    std::string name;
    std::vector<std::string> spellings;
  };
  const Case cases[] = {
      {"TILES003.art", {"TILES003.ART", "Tiles003.Art", "tiles003.art"}},
      {"extra4999", {"EXTRA4999"}},
      {"TILES004.ART", {}},
      {"TILES003.AR", {}},
      {"", {}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    std::vector<std::string> found = listing.spellings_of(test.name);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, test.spellings);
  }
  EXPECT_TRUE(posix::DirectoryListing().spellings_of("TILES003.ART").empty());
}

TEST_F(PosixPlatformTest, ClassifiesRefusedOpens) {
  std::filesystem::create_directory("tiles");
  std::filesystem::create_directory("dir");
  store("plain.txt", "x");
  ASSERT_EQ(::mkfifo("pipe", 0644), 0);
  std::filesystem::create_symlink("plain.txt", "link.txt");
  std::filesystem::create_symlink("/dev/zero", "zero.lst");
  struct Case {
    std::string name;
    FileAccess access;
    IoError error;
  };
  const Case cases[] = {
      {"missing.txt", FileAccess::read_only, IoError::file_missing},
      {"dir/missing.txt", FileAccess::read_write, IoError::file_missing},
      {"nowhere/missing.txt", FileAccess::read_only, IoError::directory_missing},
      {"nowhere/deeper/missing.txt", FileAccess::write_only, IoError::directory_missing},
      {"plain.txt/missing.txt", FileAccess::read_only, IoError::directory_missing},
      // Only regular files open, and none by waiting for a FIFO's other end.
      {"TILES", FileAccess::read_write, IoError::access_refused},
      {"Tiles", FileAccess::write_only, IoError::access_refused},
      {"tiles", FileAccess::read_only, IoError::access_refused},
      {"pipe", FileAccess::read_only, IoError::not_regular_file},
      {"PIPE", FileAccess::write_only, IoError::not_regular_file},
      {"zero.lst", FileAccess::read_only, IoError::not_regular_file},
      // A link is read through, never written through.
      {"link.txt", FileAccess::read_only, IoError::none},
      {"LINK.TXT", FileAccess::read_write, IoError::symbolic_link},
      {"link.txt", FileAccess::write_only, IoError::symbolic_link},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const OpenResult opened = platform_.open_file(test.name, test.access);
    EXPECT_EQ(opened.error, test.error);
    if (opened.error == IoError::none) platform_.close_file(opened.handle);
  }
}

// A link put in the place of an entry looked at is refused by the open itself, in any case.
TEST_F(PosixPlatformTest, AnEntryLookedAtOpensNoLink) {
  store("plain.txt", "x");
  std::filesystem::create_symlink("plain.txt", "link.txt");
  EXPECT_EQ(platform_.open_inspected("LINK.TXT").error, IoError::symbolic_link);
  const OpenResult opened = platform_.open_inspected("PLAIN.TXT");
  EXPECT_EQ(opened.error, IoError::none);
  EXPECT_EQ(opened.entry, "plain.txt");
  platform_.close_file(opened.handle);
}

TEST_F(PosixPlatformTest, InspectTellsAnEntrysKindWithoutOpeningOrFollowingIt) {
  std::filesystem::create_directory("tiles");
  store("plain.txt", "abc");
  ASSERT_EQ(::link("plain.txt", "second.txt"), 0);
  ASSERT_EQ(::mkfifo("pipe", 0644), 0);
  std::filesystem::create_symlink("plain.txt", "link.txt");
  std::filesystem::create_symlink("/nonexistent", "dangling.txt");
  struct Case {
    std::string name;
    EntryKind kind;
    std::string entry;
    std::uint32_t links;
  };
  const Case cases[] = {
      {"PLAIN.TXT", EntryKind::regular, "plain.txt", 2},
      {"Tiles", EntryKind::directory, "tiles", 2},
      {"pipe", EntryKind::special, "pipe", 1},
      {"LINK.TXT", EntryKind::symbolic_link, "link.txt", 1},
      {"dangling.txt", EntryKind::symbolic_link, "dangling.txt", 1},
      {"missing.txt", EntryKind::missing, "", 1},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const EntryStatus status = platform_.inspect_entry(test.name);
    EXPECT_EQ(status.error, IoError::none);
    EXPECT_EQ(status.kind, test.kind);
    EXPECT_EQ(status.entry, test.entry);
    if (test.kind == EntryKind::regular) {
      EXPECT_EQ(status.length, 3u);
      EXPECT_EQ(status.links, test.links);
    }
  }
  // The spelling found is remembered, as an open's is.
  EXPECT_EQ(bytes_opened_as("Plain.Txt"), "abc");
}

// The look tells the entry's own mode and times: a link's, not its target's.
TEST_F(PosixPlatformTest, InspectTellsAnEntrysOwnModeAndTimes) {
  store("plain.txt", "abc");
  ASSERT_EQ(::chmod("plain.txt", 02640), 0);
  const timespec times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 123'456'789}};
  ASSERT_EQ(::utimensat(AT_FDCWD, "plain.txt", times, 0), 0);
  std::filesystem::create_symlink("plain.txt", "link.txt");
  const EntryStatus plain = platform_.inspect_exact("plain.txt");
  EXPECT_EQ(plain.permissions, 02640u);
  EXPECT_EQ(plain.modified_time, 1'000'000'000'123'456'789);
  struct stat status {};
  ASSERT_EQ(::stat("plain.txt", &status), 0);
  EXPECT_EQ(plain.index, status.st_ino);
  EXPECT_EQ(plain.change_time, status.st_ctim.tv_sec * 1'000'000'000 + status.st_ctim.tv_nsec);
  const EntryStatus link = platform_.inspect_entry("LINK.TXT");
  EXPECT_EQ(link.permissions, 0777u);
  EXPECT_NE(link.modified_time, plain.modified_time);
  EXPECT_EQ(platform_.entry_state("link.txt").modified_time, plain.modified_time) << "followed";
}

// The umask takes no bit of the mode asked for.
TEST_F(PosixPlatformTest, CreateExactGivesTheModeWhateverTheUmask) {
  const mode_t umask_before = ::umask(077);
  const OpenResult created = platform_.create_exact("NEW.LST", 0664);
  ::umask(umask_before);
  ASSERT_EQ(created.error, IoError::none);
  platform_.close_file(created.handle);
  struct stat status {};
  ASSERT_EQ(::stat("NEW.LST", &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0664u);
}

// Opening a FIFO, even without waiting, would let a writer blocked on it go on.
TEST_F(PosixPlatformTest, OpenExactLeavesAWriterBlockedOnAFifoBlocked) {
  ASSERT_EQ(::mkfifo("VOXLIST.LST", 0644), 0);
  const pid_t writer = ::fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    const int opened = ::open("VOXLIST.LST", O_WRONLY);
    std::_Exit(opened < 0 ? 1 : 0);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(platform_.open_exact("VOXLIST.LST", FileAccess::read_only).error,
            IoError::not_regular_file);
  EXPECT_EQ(platform_.open_exact("VOXLIST.LST", FileAccess::read_write).error,
            IoError::not_regular_file);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  int status = 0;
  EXPECT_EQ(::waitpid(writer, &status, WNOHANG), 0) << "the writer went on";
  // Its reader comes now, and it ends.
  const int reader = ::open("VOXLIST.LST", O_RDONLY | O_NONBLOCK);
  ASSERT_EQ(::waitpid(writer, &status, 0), writer);
  ::close(reader);
}

// Runs `checks` as an ordinary user, who owns the scratch directory and what it holds: in a
// child of its own when the tests run as the superuser, who passes every permission check.
// The checks give true when all of them held.
void as_ordinary_user(const std::function<bool()>& checks) {
  if (::geteuid() != 0) {
    EXPECT_TRUE(checks());
    return;
  }
  constexpr uid_t nobody = 65534;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(".")) {
    ASSERT_EQ(::lchown(entry.path().c_str(), nobody, nobody), 0);
  }
  ASSERT_EQ(::chown(".", nobody, nobody), 0);
  EXPECT_EXIT(
      {
        const bool dropped =
            ::setgroups(0, nullptr) == 0 && ::setgid(nobody) == 0 && ::setuid(nobody) == 0;
        std::_Exit(dropped && checks() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// The look tells what an open for writing and a create would meet.
TEST_F(PosixPlatformTest, InspectTellsWhatTheUserMayWriteAndCreate) {
  store("plain.txt", "abc");
  store("read-only.txt", "abc");
  ASSERT_EQ(::chmod("read-only.txt", 0444), 0);
  as_ordinary_user([] {
    PosixPlatform platform;
    const bool files = platform.inspect_entry("plain.txt").writable &&
                       !platform.inspect_entry("read-only.txt").writable;
    const bool creatable = platform.may_create_entries() == IoError::none;
    const bool closed =
        ::chmod(".", 0555) == 0 && platform.may_create_entries() == IoError::access_refused;
    return files && creatable && closed && ::chmod(".", 0755) == 0;
  });
}

// Without a listing, only the direct spellings can be found; a name found under none of them
// may still be there, so the refusal says the directory could not be read.
TEST_F(PosixPlatformTest, AnUnreadableDirectoryRefusesANameItWouldHaveToList) {
  store("Voxel.Dat", "mixed");
  store("SURFACE.DAT", "upper");
  as_ordinary_user([] {
    PosixPlatform platform;
    if (::chmod(".", 0333) != 0) return false;
    const OpenResult upper = platform.open_file("SURFACE.dat", FileAccess::read_write);
    if (upper.error == IoError::none) platform.close_file(upper.handle);
    const Refusal unlisted = platform.inspect_entry("VOXEL.dat").error;
    const bool held =
        upper.error == IoError::none &&
        platform.open_file("VOXEL.dat", FileAccess::read_write).error == IoError::listing_refused &&
        unlisted == IoError::listing_refused &&
        platform.error_text(unlisted) == "Permission denied";
    return ::chmod(".", 0755) == 0 && held;
  });
}

// Where names differ in case, only the entry spelled exactly so is looked at and removed: a
// twin spelling beside the list is never taken for it. A link is followed to see the file,
// and removed itself.
TEST_F(PosixPlatformTest, LooksAtAndRemovesTheEntrySpelledExactlySoAndALinkItself) {
  const testing::ScratchDirectory outside;
  outside.write("list", "the list");
  std::filesystem::create_symlink(outside.path() + "/list", "VOXLIST.LST");
  store("voxlist.lst", "a twin");
  const OpenResult opened = platform_.open_file("VOXLIST.LST", FileAccess::read_only);
  ASSERT_EQ(opened.error, IoError::none);
  const FileState held = platform_.file_state(opened.handle);
  platform_.close_file(opened.handle);

  EXPECT_EQ(platform_.entry_state("Voxlist.lst").error, IoError::file_missing);
  EXPECT_EQ(platform_.remove_file_if_unchanged("Voxlist.lst", held).error, IoError::file_missing);
  EXPECT_EQ(platform_.remove_file_if_unchanged("voxlist.lst", held).error, IoError::file_changed);
  EXPECT_EQ(platform_.remove_file_if_unchanged("VOXLIST.LST", held).error, IoError::none);

  EXPECT_EQ(scratch_.names(), (std::set<std::string>{"voxlist.lst"}));
  EXPECT_EQ(outside.read("list"), "the list");
}

// One run per directory: a second platform in the same directory cannot take the lock until
// the first has gone, whatever becomes of the files meanwhile.
TEST_F(PosixPlatformTest, TheDirectoryLockHoldsOffASecondRunUntilTheFirstHasGone) {
  store("VOXLIST.LST", "list");
  {
    PosixPlatform first;
    ASSERT_EQ(first.lock_directory(), IoError::none);
    EXPECT_EQ(first.lock_directory(), IoError::none) << "taken once, kept";
    std::filesystem::remove("VOXLIST.LST");
    store("VOXLIST.LST", "a list saved anew");
    PosixPlatform second;
    EXPECT_EQ(second.lock_directory(), IoError::sharing_conflict);
  }
  PosixPlatform later;
  EXPECT_EQ(later.lock_directory(), IoError::none);
}

TEST(PosixErrors, TheSameErrorMeansDifferentThingsForDifferentRequests) {
  using posix::Operation;
  using posix::refusal_of;
  struct Case {
    int error_number;
    Operation operation;
    IoError error;
  };
  const Case cases[] = {
      {ENOSPC, Operation::write, IoError::disk_full},
      {ENOSPC, Operation::create, IoError::directory_full},
      {EMFILE, Operation::create, IoError::too_many_open},
      {EMFILE, Operation::open, IoError::too_many_open},
      {ENFILE, Operation::lock, IoError::too_many_open},
      {EWOULDBLOCK, Operation::lock, IoError::sharing_conflict},
      {ENOLCK, Operation::lock, IoError::locks_unavailable},
      {EBADF, Operation::lock, IoError::locks_unavailable},
      {EFBIG, Operation::write, IoError::disk_full},
      {EBADF, Operation::write, IoError::not_writable},
      {EBADF, Operation::close, IoError::other},
      {ETXTBSY, Operation::open, IoError::sharing_conflict},
      {EROFS, Operation::open, IoError::write_protected},
      {EIO, Operation::close, IoError::device_failure},
      {ENXIO, Operation::open, IoError::device_unavailable},
      {ENOMEM, Operation::start, IoError::out_of_memory},
      {ENOENT, Operation::start, IoError::file_missing},
      {ENOEXEC, Operation::start, IoError::access_refused},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(std::to_string(test.error_number) + " op " +
                 std::to_string(static_cast<int>(test.operation)));
    const Refusal refusal = refusal_of(test.error_number, test.operation);
    EXPECT_EQ(refusal, test.error);
    EXPECT_EQ(refusal.code, test.error_number);
  }
}

TEST_F(PosixPlatformTest, EnvironmentIsEveryEntryInOrder) {
  std::vector<std::string> expected;
  for (char** entry = environ; *entry != nullptr; ++entry) expected.emplace_back(*entry);
  EXPECT_EQ(platform_.environment(), expected);
}

TEST_F(PosixPlatformTest, RunsAProgramByItsPathWithTheArgumentsAsGiven) {
  const StartResult started = platform_.run_program("/bin/touch", {"a b*", "$HOME"}, {});
  EXPECT_TRUE(started.started);
  EXPECT_EQ(started.error, IoError::none);
  // Nothing was split, expanded or searched for.
  EXPECT_TRUE(std::filesystem::exists("a b*"));
  EXPECT_TRUE(std::filesystem::exists("$HOME"));
  // A program that runs and fails has still been started.
  EXPECT_TRUE(platform_.run_program("/bin/false", {}, {}).started);
}

// The entries added take the place of those of their name; the rest goes as it is.
TEST_F(PosixPlatformTest, RunsAProgramWithTheEntriesAddedToTheEnvironment) {
  ::setenv("BRENTHUSK_TEST_KEPT", "kept", 1);
  ::setenv("BRENTHUSK_TEST_REPLACED", "old", 1);
  const std::string script = "echo \"$BRENTHUSK_TEST_KEPT $BRENTHUSK_TEST_REPLACED\" > seen";
  const StartResult started = platform_.run_program(
      "/bin/sh", {"-c", script}, {"BRENTHUSK_TEST_REPLACED=new", "BRENTHUSK_TEST_EXTRA=x"});
  ::unsetenv("BRENTHUSK_TEST_KEPT");
  ::unsetenv("BRENTHUSK_TEST_REPLACED");
  ASSERT_TRUE(started.started);
  EXPECT_EQ(scratch_.read("seen"), "kept new\n");
}

TEST_F(PosixPlatformTest, AProgramThatCannotStartIsReportedAsNotStarted) {
  store("not-a-program", "plain text");
  ::chmod("not-a-program", 0755);
  std::filesystem::copy_file("/bin/true", "COMMAND.COM");
  std::filesystem::create_directory("folder");
  struct Case {
    std::string path;
    IoError error;
  };
  const std::string here = std::filesystem::current_path().string();
  const Case cases[] = {
      {"/nonexistent/COMMAND.COM", IoError::file_missing},
      {"true", IoError::file_missing},  // no search of PATH
      {here + "/folder", IoError::access_refused},
      {here + "/not-a-program", IoError::access_refused},
      // Not even a program that is there is started by a relative path.
      {"COMMAND.COM", IoError::file_missing},
      {"./COMMAND.COM", IoError::file_missing},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.path);
    const StartResult started = platform_.run_program(test.path, {"/C", "DEL", "VOXLIST.lst"}, {});
    EXPECT_FALSE(started.started);
    EXPECT_EQ(started.error, test.error);
  }
}

TEST_F(PosixPlatformTest, OnlyAnExecutableFileByAnAbsolutePathCanBeStarted) {
  store("script", "x");
  const std::string script = std::filesystem::current_path() / "script";
  EXPECT_EQ(platform_.check_program("/bin/true"), IoError::none);
  EXPECT_EQ(platform_.check_program("/bin"), IoError::access_refused);
  EXPECT_EQ(platform_.check_program("script"), IoError::file_missing);
  EXPECT_EQ(platform_.check_program(script), IoError::access_refused) << "not executable";
  EXPECT_EQ(platform_.check_program("/nonexistent/COMMAND.COM"), IoError::file_missing);
}

TEST_F(PosixPlatformTest, OwnDirectoryHoldsTheRunningProgram) {
  const std::string own = platform_.own_directory().path;
  ASSERT_FALSE(own.empty());
  EXPECT_TRUE(std::filesystem::is_directory(own));
  EXPECT_TRUE(
      std::filesystem::equivalent(own, std::filesystem::canonical("/proc/self/exe").parent_path()));
}

TEST_F(PosixPlatformTest, ClosedStandardOutputIsAFailureNotADeathUnderTheRunSettings) {
  std::fflush(stdout);
  const int saved_output = ::dup(STDOUT_FILENO);
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  ::close(pipe_ends[0]);
  ::dup2(pipe_ends[1], STDOUT_FILENO);
  ::close(pipe_ends[1]);

  platform_.install_run_settings();
  const bool written = platform_.write_standard_output("lost").error == IoError::none;
  platform_.restore_settings();

  ::dup2(saved_output, STDOUT_FILENO);
  ::close(saved_output);
  EXPECT_FALSE(written);
  struct sigaction now {};
  ::sigaction(SIGPIPE, nullptr, &now);
  EXPECT_NE(now.sa_handler, SIG_IGN);  // put back as it was
}

// A command that only reads and shows ends by SIGPIPE when its reader goes, even where its
// caller ignored the signal; the caller's action is back afterwards.
TEST_F(PosixPlatformTest, ReadOnlySettingsLeaveSigpipeAtItsDefault) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction before {};
  ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &before), 0);

  platform_.install_read_only_settings();
  struct sigaction during {};
  ::sigaction(SIGPIPE, nullptr, &during);
  platform_.restore_settings();
  struct sigaction after {};
  ::sigaction(SIGPIPE, &before, &after);

  EXPECT_EQ(during.sa_handler, SIG_DFL);
  EXPECT_EQ(after.sa_handler, SIG_IGN);
}

TEST_F(PosixPlatformTest, ClockReadingIsADateAndTimeOfDay) {
  const ClockReading now = platform_.read_clock();
  EXPECT_GE(now.year, 2020);
  EXPECT_TRUE(now.month >= 1 && now.month <= 12);
  EXPECT_TRUE(now.day >= 1 && now.day <= 31);
  EXPECT_TRUE(now.hour >= 0 && now.hour <= 23);
  EXPECT_TRUE(now.minute >= 0 && now.minute <= 59);
  EXPECT_TRUE(now.second >= 0 && now.second <= 60);
  EXPECT_TRUE(now.hundredths >= 0 && now.hundredths <= 99);
}

}  // namespace
}  // namespace brenthusk::platform
