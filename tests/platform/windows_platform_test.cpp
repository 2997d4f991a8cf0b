/*
 * Checks the Windows platform layer against the real system: files, links, locks, the environment
 * and child processes. The file tests make a scratch directory the current one, fill it, and then
 * use mostly bare names, so they depend on the process's current directory. Where another program
 * must be in the way, a second handle in the same process plays its part. Links, read-only files
 * and byte-range locks do not work alike on every system, so those tests try the condition first
 * and skip themselves where it does not hold.
 */
#include "platform/windows/windows_platform.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/name_match.h"
#include "platform/windows/windows_errors.h"
#include "support/scratch_directory.h"

namespace brenthusk::platform {
namespace {

using testing::ScratchDirectory;

// Holds a file open the way another program might, with its own sharing.
class ForeignHandle {
 public:
  // The sharing value is what this handle allows other opens to do: 0 shuts them all out, while
  // read and write sharing lets another writer in beside it. Because it asks for both accesses
  // itself, another open must in turn share both or be refused. A failed open is not reported
  // here; it shows as INVALID_HANDLE_VALUE from get().
  ForeignHandle(const char* name, DWORD sharing)
      : handle_(::CreateFileA(name, GENERIC_READ | GENERIC_WRITE, sharing, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  // CreateFileA marks failure with INVALID_HANDLE_VALUE and not with null, so that is the value to
  // test before closing.
  ~ForeignHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  // The destructor closes the handle, so a copy would close it a second time.
  ForeignHandle(const ForeignHandle&) = delete;
  ForeignHandle& operator=(const ForeignHandle&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

TEST(WindowsPlatform, TheSystemMatchesNamesWithoutRegardToCase) {
  const ScratchDirectory scratch(ScratchDirectory::Current::entered);
  scratch.write("voxlist.lst", "list");
  WindowsPlatform system;
  const OpenResult opened = system.open_file("VOXLIST.LST", FileAccess::read_only);
  ASSERT_EQ(opened.error, IoError::none);
  char bytes[8] = {};
  // The buffer holds 8 bytes and the file 4, so the count must come from the file's end and not
  // from the size asked for.
  EXPECT_EQ(system.read_file(opened.handle, bytes, sizeof bytes).count, 4U);
  EXPECT_EQ(system.close_file(opened.handle), IoError::none);
  // A create of an existing name in another case takes nothing over.
  EXPECT_EQ(system.create_file("VOXLIST.LST"), IoError::other);
  // One name in its first spelling shows that neither the open nor the refused create renamed the
  // file or added a second one.
  EXPECT_EQ(scratch.names(), std::set<std::string>{"voxlist.lst"});
}

// Every platform speaks one unit of time: nanoseconds since 1970. An exact entry keeps its
// stored spelling, and a move that would replace one is refused with the system's code.
TEST(WindowsPlatform, FileTimesAreNanosecondsSince1970) {
  const ScratchDirectory scratch(ScratchDirectory::Current::entered);
  scratch.write("voxlist.lst", "list");
  WindowsPlatform system;
  constexpr std::int64_t second = 1'000'000'000;
  // std::time counts whole seconds, so this value may lag the platform's clock by up to a second
  // even when both agree.
  const std::int64_t wall = static_cast<std::int64_t>(std::time(nullptr)) * second;
  const std::int64_t now = system.file_time_now();
  // The smaller value is taken from the larger, which allows a difference in either direction.
  // Windows file times count 100-nanosecond steps from 1601, so a value passed on unconverted
  // would miss the 60 seconds by far.
  EXPECT_LT(now > wall ? now - wall : wall - now, 60 * second);
  const EntryStatus status = system.inspect_exact("VOXLIST.LST");
  EXPECT_EQ(status.entry, "voxlist.lst");
  EXPECT_LT(now - status.modified_time, 3600 * second);
  // Two different queries must give the same change time for an untouched file, or a comparison
  // between their results would report a change that never happened.
  EXPECT_EQ(system.entry_state("voxlist.lst").change_time, status.change_time);
  scratch.write("!UNDO.LST", "new");
  // The target exists under another case, so the move has to be refused by the system's own name
  // matching. The Refusal compares as an IoError and also carries the raw code, of which two are
  // accepted.
  const Refusal refused = system.rename_exclusively("!UNDO.LST", "VOXLIST.LST");
  EXPECT_EQ(refused, IoError::other);
  EXPECT_TRUE(refused.code == ERROR_ALREADY_EXISTS || refused.code == ERROR_FILE_EXISTS);
  EXPECT_EQ(scratch.read("voxlist.lst"), "list");
}

TEST(WindowsPlatform, RefusedOpensAreClassified) {
  struct Case {
    const char* title;
    const char* name;
    FileAccess access;
    IoError error;
  };
  // NUL exists as a device in whatever directory is current, so its rows are about what kind of
  // thing was opened and not about a missing name. The missing directory has its own error, apart
  // from that of a missing file.
  const Case cases[] = {
      {"missing directory", "NODIR\\SURFACE.DAT", FileAccess::read_write,
       IoError::directory_missing},
      {"a read-only file for reading", "VOXEL.DAT", FileAccess::read_only, IoError::none},
      {"a file another holder keeps to itself", "HELD.DAT", FileAccess::read_only,
       IoError::sharing_conflict},
      {"a device for reading", "NUL", FileAccess::read_only, IoError::not_regular_file},
      {"a device for writing", "NUL", FileAccess::write_only, IoError::not_regular_file},
  };
  const ScratchDirectory scratch(ScratchDirectory::Current::entered);
  scratch.write("VOXEL.DAT");
  scratch.write("HELD.DAT");
  // Sharing 0 makes any further open of HELD.DAT fail for as long as this object lives, which is
  // until the loop below is done.
  const ForeignHandle holder("HELD.DAT", 0);
  ASSERT_NE(holder.get(), INVALID_HANDLE_VALUE);

  WindowsPlatform system;
  for (const Case& test : cases) {
    SCOPED_TRACE(test.title);
    const OpenResult opened = system.open_file(test.name, test.access);
    EXPECT_EQ(opened.error, test.error);
    // A handle comes only with a successful open, so the refused rows have nothing to close.
    if (opened.error == IoError::none) system.close_file(opened.handle);
  }
}

TEST(WindowsPlatform, ALinkIsReadThroughButNeverWrittenThrough) {
  // This directory is not entered, so the target can be reached from the current directory only by
  // its full path or through the link.
  const ScratchDirectory outside;
  outside.write("TARGET.DAT", "outside");
  const ScratchDirectory scratch(ScratchDirectory::Current::entered);
  const std::string target = outside.path() + "\\TARGET.DAT";
  // Making a symbolic link can need a privilege the account lacks, so a refusal here skips the
  // test instead of failing it.
  if (::CreateSymbolicLinkA("SURFACE.DAT", target.c_str(), 0) == 0) {
    GTEST_SKIP() << "no symbolic links here: " << ::GetLastError();
  }
  WindowsPlatform system;
  const OpenResult reading = system.open_file("SURFACE.DAT", FileAccess::read_only);
  // Wine makes the link but does not follow it.
  if (reading.error != IoError::none) GTEST_SKIP() << "links made here do not resolve";
  system.close_file(reading.handle);
  // Both kinds of access that can write are tried, and in another case than the link's own name,
  // so the link must be recognised by its entry and not by its spelling.
  for (const FileAccess access : {FileAccess::read_write, FileAccess::write_only}) {
    EXPECT_EQ(system.open_file("surface.dat", access).error, IoError::symbolic_link);
  }
  EXPECT_EQ(outside.read("TARGET.DAT"), "outside");
}

// Whether the system refuses a write that these two conditions should refuse. Wine run by
// root refuses neither (root may write a read-only file, and Wine keeps byte-range locks only
// among its own lock calls), so there the tests below have nothing to show.
bool system_refuses_write(const char* name) {
  // The probe shares reading and writing so that it can open beside a ForeignHandle that has write
  // access. Otherwise the open would fail for its sharing and the lock would never be put to the
  // test.
  const HANDLE probe = ::CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // A read-only file is already refused here, at the open; a locked range lets the open pass and
  // is refused at the write below.
  if (probe == INVALID_HANDLE_VALUE) return true;
  DWORD stored = 0;
  // The byte goes to offset 0, where both callers' files already hold a '0', so a probe that gets
  // through leaves the content as it was.
  const bool refused = ::WriteFile(probe, "0", 1, &stored, nullptr) == 0;
  ::CloseHandle(probe);
  return refused;
}

TEST(WindowsPlatform, AReadOnlyFileIsRefusedForWriting) {
  const ScratchDirectory scratch(ScratchDirectory::Current::entered);
  scratch.write("VOXEL.DAT", "0");
  ::SetFileAttributesA("VOXEL.DAT", FILE_ATTRIBUTE_READONLY);
  if (!system_refuses_write("VOXEL.DAT")) GTEST_SKIP() << "read-only files are writable here";
  WindowsPlatform system;
  for (const FileAccess access : {FileAccess::read_write, FileAccess::write_only}) {
    EXPECT_EQ(system.open_file("voxel.dat", access).error, IoError::access_refused);
  }
}

// The look before a run's first write reads the read-only attribute itself, which binds
// every user alike, and the spelling the directory keeps.
TEST(WindowsPlatform, InspectTellsTheAttributesAndTheStoredSpelling) {
  const ScratchDirectory scratch(ScratchDirectory::Current::entered);
  scratch.write("voxel.dat", "abc");
  scratch.write("SURFACE.DAT", "abcd");
  ::SetFileAttributesA("voxel.dat", FILE_ATTRIBUTE_READONLY);
  ::CreateDirectoryA("TILES000.ART", nullptr);
  WindowsPlatform system;

  const EntryStatus voxel = system.inspect_entry("VOXEL.DAT");
  EXPECT_EQ(voxel.kind, EntryKind::regular);
  EXPECT_EQ(voxel.entry, "voxel.dat");
  EXPECT_EQ(voxel.length, 3u);
  EXPECT_FALSE(voxel.writable);
  EXPECT_TRUE(system.inspect_entry("surface.dat").writable);
  EXPECT_EQ(system.inspect_entry("tiles000.art").kind, EntryKind::directory);
  // A missing file is an answer and not a failure: the kind says missing while the error stays
  // none, so callers must look at both.
  EXPECT_EQ(system.inspect_entry("MISSING.DAT").kind, EntryKind::missing);
  EXPECT_EQ(system.inspect_entry("MISSING.DAT").error, IoError::none);
  ::SetFileAttributesA("voxel.dat", FILE_ATTRIBUTE_NORMAL);
}

TEST(WindowsPlatform, AWriteIntoAnotherHoldersLockIsAConflict) {
  const ScratchDirectory scratch(ScratchDirectory::Current::entered);
  scratch.write("VOXEL.DAT", "0123456789");
  // Sharing for reading and writing lets the platform's open succeed, so that the conflict can
  // arise only at the write.
  const ForeignHandle holder("VOXEL.DAT", FILE_SHARE_READ | FILE_SHARE_WRITE);
  // Offset 0 and length 10, each given as a low and a high half, lock bytes 0 to 9, the whole
  // file. The one-byte write at the start falls inside.
  ASSERT_NE(::LockFile(holder.get(), 0, 0, 10, 0), 0);
  if (!system_refuses_write("VOXEL.DAT")) GTEST_SKIP() << "locks do not hold off writes here";
  WindowsPlatform system;
  const OpenResult writing = system.open_file("VOXEL.DAT", FileAccess::read_write);
  ASSERT_EQ(writing.error, IoError::none);
  const TransferResult written = system.write_file(writing.handle, "x", 1);
  EXPECT_EQ(written.count, 0U);
  EXPECT_EQ(written.error, IoError::sharing_conflict);
  system.close_file(writing.handle);
  ::UnlockFile(holder.get(), 0, 0, 10, 0);
}

// One run per directory: a second platform in the same directory cannot take the lock until
// the first has gone, whatever becomes of the list meanwhile, and another directory has a
// lock of its own.
TEST(WindowsPlatform, TheDirectoryLockHoldsOffASecondRunUntilTheFirstHasGone) {
  const ScratchDirectory elsewhere;
  const ScratchDirectory scratch(ScratchDirectory::Current::entered);
  scratch.write("VOXLIST.LST", "list");
  {
    // The block sets the lifetime: its platforms are destroyed at the closing brace, and that
    // alone must release the lock, as no unlock is called.
    WindowsPlatform first;
    ASSERT_EQ(first.lock_directory(), IoError::none);
    // The delete must succeed while the lock is held, and the list is then written as a new file.
    // The second platform is still refused, so the lock cannot hang on the list file itself.
    ASSERT_NE(::DeleteFileA("VOXLIST.LST"), 0);
    scratch.write("VOXLIST.LST", "a list saved anew");
    WindowsPlatform second;
    EXPECT_EQ(second.lock_directory(), IoError::sharing_conflict);
    // The lock is taken on the current directory, so the test moves away for the third platform
    // and must come back before the last one tries.
    std::filesystem::current_path(elsewhere.path());
    WindowsPlatform beside;
    EXPECT_EQ(beside.lock_directory(), IoError::none);
    std::filesystem::current_path(scratch.path());
  }
  WindowsPlatform later;
  EXPECT_EQ(later.lock_directory(), IoError::none);
}

// The file opened for the run is held against others while it is deleted, so nothing can be
// saved in its place between the look and the removal; one that another program holds open
// for writing is kept.
TEST(WindowsPlatform, RemovesAFileUnchangedAndKeepsOneHeldForWriting) {
  const ScratchDirectory scratch(ScratchDirectory::Current::entered);
  scratch.write("VOXLIST.LST", "list");
  WindowsPlatform system;
  // This state is what the removal compares the file with. The editor below opens the file but
  // writes nothing, so it still fits at the second attempt.
  const FileState held = system.entry_state("voxlist.lst");
  ASSERT_EQ(held.error, IoError::none);
  {
    // The editor shares even deletion, so its own sharing would let a plain delete through. The
    // refusal has to come from the removal's demand that nobody else has the file open for
    // writing.
    const ForeignHandle editor("VOXLIST.LST",
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    EXPECT_EQ(system.remove_file_if_unchanged("VOXLIST.LST", held).error,
              IoError::sharing_conflict);
  }
  EXPECT_EQ(system.remove_file_if_unchanged("VOXLIST.lst", held).error, IoError::none);
  EXPECT_TRUE(scratch.names().empty());
}

TEST(WindowsPlatform, FlushesAFileByItsNameAndFailsForOneThatIsGone) {
  const ScratchDirectory scratch(ScratchDirectory::Current::entered);
  scratch.write("SURFACE.DAT", "abc");
  WindowsPlatform system;
  EXPECT_EQ(system.flush_file("surface.dat"), IoError::none);
  EXPECT_EQ(system.flush_file("VOXEL.DAT"), IoError::file_missing);
  EXPECT_EQ(system.flush_directory(), IoError::none);
  // Opening the file for the flush must not cut it short or change its bytes.
  EXPECT_EQ(scratch.read("SURFACE.DAT"), "abc");
}

TEST(WindowsPlatform, ARelativeProgramPathIsNeverStarted) {
  const ScratchDirectory scratch(ScratchDirectory::Current::entered);
  WindowsPlatform system;
  const std::string stand_in = system.own_directory().path + "\\brenthusk-cmd.exe";
  // Real programs are put under both names in the current directory, so a refusal below cannot be
  // due to a file that is not there.
  std::filesystem::copy_file(stand_in, "COMMAND.COM");
  std::filesystem::copy_file(stand_in, "CMD.EXE");
  scratch.write("voxlist.lst");
  // The last path has a drive letter but no backslash after it, so Windows resolves it against the
  // current directory of that drive: it is as relative as the other two.
  for (const char* path : {"COMMAND.COM", ".\\CMD.EXE", "C:CMD.EXE"}) {
    SCOPED_TRACE(path);
    const StartResult started = system.run_program(path, {"/C", "DEL", "VOXLIST.lst"}, {});
    EXPECT_FALSE(started.started);
    EXPECT_EQ(started.error, IoError::file_missing);
  }
  // The list would be gone if any of the three had run its DEL command.
  EXPECT_TRUE(std::filesystem::exists("voxlist.lst"));
  EXPECT_TRUE(is_absolute_path("C:\\GAMES\\CMD.EXE"));
  // A leading backslash is enough to count as absolute, even with no drive named.
  EXPECT_TRUE(is_absolute_path("\\COMMAND.COM"));
  EXPECT_TRUE(is_absolute_path("\\\\server\\share\\cmd.exe"));
}

TEST(WindowsPlatform, ErrorCodesMeanWhatTheRequestMakesOfThem) {
  using windows::Operation;
  using windows::refusal_of;
  struct Case {
    DWORD code;
    Operation operation;
    IoError error;
  };
  // The same code can mean different things: ERROR_DISK_FULL is disk_full for a write but
  // directory_full for a create, and ERROR_ACCESS_DENIED is access_refused for an open but
  // not_writable for a write. The operation must therefore be passed along with the code.
  const Case cases[] = {
      {ERROR_DISK_FULL, Operation::write, IoError::disk_full},
      {ERROR_HANDLE_DISK_FULL, Operation::write, IoError::disk_full},
      {ERROR_DISK_FULL, Operation::create, IoError::directory_full},
      {ERROR_CANNOT_MAKE, Operation::create, IoError::directory_full},
      {ERROR_TOO_MANY_OPEN_FILES, Operation::create, IoError::too_many_open},
      {ERROR_TOO_MANY_OPEN_FILES, Operation::open, IoError::too_many_open},
      {ERROR_ACCESS_DENIED, Operation::open, IoError::access_refused},
      {ERROR_ACCESS_DENIED, Operation::write, IoError::not_writable},
      {ERROR_LOCK_VIOLATION, Operation::close, IoError::sharing_conflict},
      {ERROR_WRITE_PROTECT, Operation::write, IoError::write_protected},
      {ERROR_NOT_READY, Operation::open, IoError::not_ready},
      {ERROR_WRITE_FAULT, Operation::write, IoError::write_fault},
      {ERROR_NOT_ENOUGH_MEMORY, Operation::start, IoError::out_of_memory},
      {ERROR_OUTOFMEMORY, Operation::start, IoError::out_of_memory},
      {ERROR_BAD_EXE_FORMAT, Operation::start, IoError::access_refused},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.code);
    const Refusal refusal = refusal_of(test.code, test.operation);
    EXPECT_EQ(refusal, test.error);
    EXPECT_EQ(refusal.code, test.code);
  }
}

// The system spells its interpreter's variable "ComSpec"; the run must find it as COMSPEC.
TEST(WindowsPlatform, TheEnvironmentComesInOrderWithNamesInUpperCase) {
  char interpreter[MAX_PATH] = {};
  // The result is the length without the terminator if the value fits, the size needed if it does
  // not, and 0 if there is no value. The restoring call at the end uses it to tell a value it can
  // put back from one it must drop.
  const DWORD kept = ::GetEnvironmentVariableA("ComSpec", interpreter, sizeof interpreter);
  // The value holds a second equals sign, a space and small letters: only the part before the
  // first equals sign may be changed to upper case.
  ASSERT_NE(::SetEnvironmentVariableA("Brenthusk_Probe", "a=b c"), 0);
  ASSERT_NE(::SetEnvironmentVariableA("ComSpec", "C:\\Dos\\Command.com"), 0);
  WindowsPlatform system;
  const std::vector<std::string> entries = system.environment();
  std::vector<std::string> raw;
  char* block = ::GetEnvironmentStringsA();
  // The block is a row of zero-terminated strings closed by an empty one. Each step is the entry's
  // length plus its terminator: after "A=b", 3 characters long, the next entry starts 4 further
  // on.
  for (const char* entry = block; *entry != '\0'; entry += raw.back().size() + 1) {
    raw.emplace_back(entry);
  }
  ::FreeEnvironmentStringsA(block);
  ASSERT_EQ(entries.size(), raw.size());
  for (std::size_t index = 0; index < raw.size(); ++index) {
    SCOPED_TRACE(raw[index]);
    // Comparing position by position proves the order, but ignores case in names and values alike.
    // The exact spelling is checked by the two lookups below.
    EXPECT_TRUE(same_name_ignoring_case(entries[index], raw[index]));
  }
  const auto has = [&](const std::string& entry) {
    return std::find(entries.begin(), entries.end(), entry) != entries.end();
  };
  EXPECT_TRUE(has("BRENTHUSK_PROBE=a=b c"));
  EXPECT_TRUE(has("COMSPEC=C:\\Dos\\Command.com"));
  ::SetEnvironmentVariableA("Brenthusk_Probe", nullptr);
  ::SetEnvironmentVariableA("ComSpec",
                            kept > 0 && kept < sizeof interpreter ? interpreter : nullptr);
}

// The path is quoted whether or not it holds a space, the arguments are joined by single spaces
// without quotes, and an empty list leaves no space behind the path.
TEST(WindowsPlatform, TheCommandLineQuotesThePathAndJoinsTheArguments) {
  EXPECT_EQ(command_line_of("C:\\windows\\system32\\cmd.exe", {"/C", "DEL", "VOXLIST.lst"}),
            "\"C:\\windows\\system32\\cmd.exe\" /C DEL VOXLIST.lst");
  EXPECT_EQ(command_line_of("C:\\Program Files\\x.exe", {}), "\"C:\\Program Files\\x.exe\"");
}

TEST(WindowsPlatform, StartsTheStandInByItsNameWithoutExtensionAndWaitsForIt) {
  WindowsPlatform system;
  const std::string stand_in = system.own_directory().path + "/brenthusk-cmd";
  // This must hold before the rest means anything: it shows that the program exists, so a later
  // failure concerns the shortened name.
  ASSERT_EQ(system.check_program(stand_in + ".exe"), IoError::none);
  EXPECT_EQ(system.check_program(stand_in), IoError::none) << "found as the stand-in is started";
  EXPECT_NE(system.check_program(system.own_directory().path), IoError::none);
  EXPECT_EQ(system.check_program("brenthusk-cmd.exe"), IoError::file_missing) << "relative";

  const ScratchDirectory scratch(ScratchDirectory::Current::entered);
  scratch.write("voxlist.lst");
  scratch.write("keep.dat");
  // The child starts in the scratch directory and is given the bare name in another case, so it
  // removes the list there and must leave keep.dat alone.
  const StartResult started = system.run_program(stand_in, {"/C", "DEL", "VOXLIST.lst"}, {});
  EXPECT_TRUE(started.started);
  // Waited for: the file is gone as soon as the call returns.
  EXPECT_EQ(scratch.names(), std::set<std::string>{"keep.dat"});
}

TEST(WindowsPlatform, AProgramThatCannotBeStartedIsReportedAsSuch) {
  const ScratchDirectory scratch(ScratchDirectory::Current::entered);
  std::filesystem::create_directory("SUB");
  scratch.write("NOTEXE.EXE", "not a program");
  struct Case {
    const char* title;
    std::string path;
  };
  // Full paths are needed here: a relative one would be refused as such before the directory or
  // the file's content mattered.
  const std::string here = std::filesystem::current_path().string() + "\\";
  const Case cases[] = {
      {"missing program", "C:\\NOSUCH\\COMMAND.COM"},
      {"a directory", here + "SUB"},
      {"a file that is no program", here + "NOTEXE.EXE"},
  };
  WindowsPlatform system;
  for (const Case& test : cases) {
    SCOPED_TRACE(test.title);
    const StartResult started = system.run_program(test.path, {"/C", "DEL", "VOXLIST.lst"}, {});
    EXPECT_FALSE(started.started);
    EXPECT_NE(started.error, IoError::none);
    // The exact error is left open, but lack of memory is ruled out, as it would give a wrong
    // reason for a program that cannot be started at all.
    EXPECT_NE(started.error, IoError::out_of_memory);
  }
}

}  // namespace
}  // namespace brenthusk::platform
