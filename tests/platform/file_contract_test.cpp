// One table of file operations and their refusals, run against every platform through the
// same Platform&: the in-memory one, the system's own in a scratch directory, and each of
// them behind a fault-injecting wrapper that has no faults to inject. The run's tests stand
// on the in-memory platform, so what they show holds only as far as this table agrees.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/faults/fault_injecting_platform.h"
#include "platform/file_state.h"
#include "platform/platform.h"
#include "support/platform_directories.h"

namespace brenthusk::platform {
namespace {

using testing::Files;
using testing::MemoryDirectory;
using testing::SystemDirectory;

// The wrapper passes every operation through unchanged when it has no fault to inject.
template <typename Directory>
class BehindFaults {
 public:
  // Passed on from the directory behind, so that a departure of the system's platform is also
  // expected when the wrapper stands before it.
  static constexpr bool the_systems = Directory::the_systems;
  // Only the script's operations go through the wrapper. The helpers below reach the directory
  // directly, as another program would, and so pass no fault and enter no log.
  Platform& platform() { return faults_; }
  void lock_elsewhere() { directory_.lock_elsewhere(); }
  void make(const std::string& name, const std::string& bytes) { directory_.make(name, bytes); }
  void remove(const std::string& name) { directory_.remove(name); }
  void rewrite(const std::string& name, const std::string& bytes) {
    directory_.rewrite(name, bytes);
  }
  void replace(const std::string& name, const std::string& bytes) {
    directory_.replace(name, bytes);
  }
  Files contents() { return directory_.contents(); }

 private:
  // Must stay above faults_, whose initializer takes the platform from it.
  Directory directory_;
  FaultInjectingPlatform faults_{directory_.platform()};
};

// The kind alone: the system's code is not the in-memory platform's to give.
std::string text_of(const Refusal& refusal) {
  // The words returned here are part of the expected transcripts, so changing one means changing
  // the table too. A kind without a word of its own comes out as its number, which still shows up
  // in a failed comparison.
  switch (refusal.kind) {
    case IoError::none:
      return "none";
    case IoError::file_missing:
      return "file_missing";
    case IoError::directory_missing:
      return "directory_missing";
    case IoError::access_refused:
      return "access_refused";
    case IoError::not_writable:
      return "not_writable";
    case IoError::sharing_conflict:
      return "sharing_conflict";
    case IoError::not_regular_file:
      return "not_regular_file";
    case IoError::symbolic_link:
      return "symbolic_link";
    case IoError::file_changed:
      return "file_changed";
    case IoError::other:
      return "other";
    default:
      return "error " + std::to_string(static_cast<int>(refusal.kind));
  }
}

// What other programs do to the directory between two steps, beside the platform.
struct Meanwhile {
  // Writes new bytes into the same file, which a later look reports as "changed".
  std::function<void(const std::string&, const std::string&)> rewrite;
  // Puts a different file under the name, which a later look reports as "another file" even when
  // the bytes are equal.
  std::function<void(const std::string&, const std::string&)> replace;
  std::function<void(const std::string&)> remove;
  std::function<void()> lock;  // another run takes the directory's lock
};

// File operations one after another on one handle, each outcome written down in a line.
class Script {
 public:
  // Keeps a reference to the platform, so the directory that owns it has to outlive the script.
  Script(Platform& platform, Meanwhile meanwhile)
      : platform_(platform), meanwhile_(std::move(meanwhile)) {}

  // A refused open leaves handle_ as it was. A step that follows then works on the earlier handle,
  // or on -1 if there was none, which is how a case can show that nothing was opened.
  Script& open(const std::string& name, FileAccess access) {
    const OpenResult opened = platform_.open_file(name, access);
    if (opened.error == IoError::none) handle_ = opened.handle;
    return note("open " + text_of(opened.error));
  }
  // Yields no handle, unlike create_exact: a case that wants to write into the new file opens it
  // in a further step.
  Script& create(const std::string& name) {
    return note("create " + text_of(platform_.create_file(name)));
  }
  // The buffer is cut to the count the platform reports, so a read at the end of the file is
  // written down as '' without an error.
  Script& read(std::size_t size) {
    std::string bytes(size, '\0');
    const TransferResult got = platform_.read_file(handle_, bytes.data(), size);
    bytes.resize(got.count);
    return note("read " + text_of(got.error) + " '" + bytes + "'");
  }
  // Takes the same handle slot as open, so the read and write steps work on either.
  Script& open_inspected(const std::string& name) {
    const OpenResult opened = platform_.open_inspected(name);
    if (opened.error == IoError::none) handle_ = opened.handle;
    return note("open_inspected " + text_of(opened.error));
  }
  Script& read_at(std::uint64_t offset, std::size_t size) {
    std::string bytes(size, '\0');
    const TransferResult got = platform_.read_file_at(handle_, offset, bytes.data(), size);
    bytes.resize(got.count);
    return note("read_at " + text_of(got.error) + " '" + bytes + "'");
  }
  Script& seek(std::uint64_t offset) {
    return note("seek " + text_of(platform_.seek_file(handle_, offset)));
  }
  Script& write(const std::string& bytes) {
    const TransferResult put = platform_.write_file(handle_, bytes.data(), bytes.size());
    return note("write " + text_of(put.error) + " " + std::to_string(put.count));
  }
  // Writes down two outcomes, the seek's and then the write's. Thus "none not_writable 0" means
  // that the position was accepted and the write itself was refused.
  Script& write_at(std::uint64_t offset, const std::string& bytes) {
    const PositionedTransfer put =
        platform_.write_file_at(handle_, offset, bytes.data(), bytes.size());
    return note("write_at " + text_of(put.seek_error) + " " + text_of(put.written.error) + " " +
                std::to_string(put.written.count));
  }
  // Empties the open file without moving the position; resize is the step that takes a length.
  Script& cut() { return note("cut " + text_of(platform_.truncate_file(handle_))); }
  Script& length() {
    const LengthResult measured = platform_.file_length(handle_);
    return note("length " + text_of(measured.error) + " " + std::to_string(measured.length));
  }
  Script& resize(std::uint64_t length) {
    return note("resize " + text_of(platform_.resize_file(handle_, length)));
  }
  Script& rename(const std::string& from, const std::string& to) {
    return note("rename " + text_of(platform_.rename_file(from, to)));
  }
  Script& close() { return note("close " + text_of(platform_.close_file(handle_))); }
  Script& remove(const std::string& name) {
    return note("remove " + text_of(platform_.remove_file(name)));
  }
  // The spelling found is left out: where the system matches names itself it is not told.
  Script& inspect(const std::string& name) {
    // The words are indexed by the value of EntryKind, so their order has to follow that
    // enumeration.
    const EntryStatus status = platform_.inspect_entry(name);
    static constexpr const char* kinds[] = {"missing", "regular", "directory", "link", "special"};
    std::string line =
        "inspect " + text_of(status.error) + " " + kinds[static_cast<std::size_t>(status.kind)];
    // Only a regular file gets a length and a writable mark. For other kinds the line ends at the
    // kind, as in "inspect none directory".
    if (status.kind == EntryKind::regular) {
      line += " " + std::to_string(status.length) + (status.writable ? " writable" : " read-only");
    }
    return note(line);
  }
  Script& may_create() { return note("may create " + text_of(platform_.may_create_entries())); }
  Script& entries() {
    // Sorted, because the order in which a platform lists its entries is not compared.
    std::vector<std::string> names = platform_.directory_entries();
    std::sort(names.begin(), names.end());
    std::string line = "entries";
    for (const std::string& name : names) line += " " + name;
    return note(line);
  }
  // The state of the open file, kept to compare later states with.
  Script& hold() {
    // Needs an open handle. The state is kept by value, so it stays usable after the handle is
    // closed, and look and remove_held both measure against it.
    held_ = platform_.file_state(handle_);
    return note("hold " + text_of(held_.error));
  }
  // The state of the entry, and whether it is the file held, unchanged.
  Script& look(const std::string& name) {
    // Identity is asked before change: a file put in place of the held one is "another file",
    // whatever its contents. Only for the same file does the line tell "unchanged" from "changed".
    const FileState now = platform_.entry_state(name);
    if (now.error != IoError::none) return note("look " + text_of(now.error));
    return note(std::string("look ") + (!same_file(held_, now)  ? "another file"
                                        : unchanged(held_, now) ? "unchanged"
                                                                : "changed"));
  }
  Script& lock() { return note("lock " + text_of(platform_.lock_directory())); }
  Script& flush(const std::string& entry) {
    return note("flush " + text_of(platform_.flush_file(entry)));
  }
  Script& flush_directory() {
    return note("flush directory " + text_of(platform_.flush_directory()));
  }
  // --- Exact entries ---
  Script& inspect_exact(const std::string& name) {
    // The spelling must match here, while inspect takes any case. The writable mark is left to the
    // mode step, which gives the full permission bits.
    const EntryStatus status = platform_.inspect_exact(name);
    static constexpr const char* kinds[] = {"missing", "regular", "directory", "link", "special"};
    std::string line = "inspect_exact " + text_of(status.error) + " " +
                       kinds[static_cast<std::size_t>(status.kind)];
    if (status.kind == EntryKind::regular) line += " " + std::to_string(status.length);
    return note(line);
  }
  Script& open_exact(const std::string& name, FileAccess access) {
    const OpenResult opened = platform_.open_exact(name, access);
    if (opened.error == IoError::none) handle_ = opened.handle;
    return note("open_exact " + text_of(opened.error));
  }
  // Opens the file it makes and keeps the handle. When the name is taken, the earlier handle stays
  // in place.
  Script& create_exact(const std::string& name, std::uint32_t permissions) {
    const OpenResult created = platform_.create_exact(name, permissions);
    if (created.error == IoError::none) handle_ = created.handle;
    return note("create_exact " + text_of(created.error));
  }
  Script& flush_handle() {
    return note("flush_handle " + text_of(platform_.flush_handle(handle_)));
  }
  Script& chmod(std::uint32_t permissions) {
    return note("chmod " + text_of(platform_.set_permissions(handle_, permissions)));
  }
  Script& touch(std::int64_t modified_time) {
    return note("touch " + text_of(platform_.set_modified_time(handle_, modified_time)));
  }
  // The permission bits of the entry and of the open file, in octal.
  Script& mode(const std::string& name) {
    // Eight characters hold seven octal digits and the closing zero; snprintf would cut a longer
    // value off rather than overrun. 0666 comes out as "666".
    const auto octal = [](std::uint32_t bits) {
      char text[8];
      std::snprintf(text, sizeof text, "%o", static_cast<unsigned>(bits));
      return std::string(text);
    };
    // Asks both by name and by handle, so a platform whose two answers disagree fails the case.
    // The handle has to be open on the same file.
    return note("mode " + octal(platform_.inspect_exact(name).permissions) + " " +
                octal(platform_.file_state(handle_).permissions));
  }
  // The time of the last write, as the entry and the open file give it.
  Script& modified(const std::string& name) {
    // Gives the time by name and then by handle, in the same form as mode, so that the two can be
    // seen to agree.
    return note("modified " + std::to_string(platform_.inspect_exact(name).modified_time) + " " +
                std::to_string(platform_.file_state(handle_).modified_time));
  }
  Script& rename_exclusively(const std::string& from, const std::string& to) {
    return note("rename_exclusively " + text_of(platform_.rename_exclusively(from, to)));
  }
  Script& read_link(const std::string& name) {
    const FileSystem::LinkTarget link = platform_.read_link(name);
    return note("read_link " + text_of(link.error) + " '" + link.target + "'");
  }
  Script& make_link(const std::string& name, const std::string& target) {
    return note("make_link " + text_of(platform_.make_link(name, target)));
  }
  // The time a change made now would be stamped with, kept to compare the entry's with.
  Script& now() {
    // Writes no line, since the value differs from run to run and could not stand in a fixed
    // transcript. stamped_since turns it into a yes or no.
    now_ = platform_.file_time_now();
    return *this;
  }
  Script& stamped_since(const std::string& name) {
    const EntryStatus status = platform_.inspect_exact(name);
    const FileState state = platform_.entry_state(name);
    // Equal counts as since: a change can fall within the same tick as the reading of the clock.
    // Both ways of asking for the change time have to pass.
    const bool since = status.change_time >= now_ && state.change_time >= now_;
    return note(std::string("stamped since ") + (since ? "yes" : "no"));
  }

  Script& remove_held(const std::string& name) {
    const RemoveResult removed = platform_.remove_file_if_unchanged(name, held_);
    // kept_as follows the error without a space. The expected lines end at the error, so a kept_as
    // that is not empty fails the case.
    return note("remove_held " + text_of(removed.error) + removed.kept_as);
  }
  // What others do is not an outcome of the platform, so this step and the three after it leave no
  // line in the transcript.
  Script& rewritten(const std::string& name, const std::string& bytes) {
    meanwhile_.rewrite(name, bytes);
    return *this;
  }
  Script& replaced(const std::string& name, const std::string& bytes) {
    meanwhile_.replace(name, bytes);
    return *this;
  }
  Script& removed(const std::string& name) {
    meanwhile_.remove(name);
    return *this;
  }
  Script& locked_elsewhere() {
    meanwhile_.lock();
    return *this;
  }

  const std::string& transcript() const { return transcript_; }

 private:
  // Adds one line for a step and returns the script, which is what lets the steps be chained. Each
  // line ends with a newline, the last one too, and the expected transcripts are written the same
  // way.
  Script& note(const std::string& line) {
    transcript_ += line + "\n";
    return *this;
  }

  Platform& platform_;
  Meanwhile meanwhile_;
  // -1 stands for no handle yet. Closing it is refused with "other", as the read-only case expects
  // after its first refused open.
  FileHandle handle_ = -1;
  FileState held_;
  std::int64_t now_ = 0;
  std::string transcript_;
};

// Where the system's own platform does otherwise than the in-memory one, by design: when it
// does, and what it gives then.
struct Departure {
  // A function and not a value, so that the condition is worked out only when a case needs it; one
  // of them has to try the file system first.
  bool (*holds)();
  // Stands in for the whole transcript of the case, not just for the lines that differ.
  const char* transcript;
  Files after;
};

// One row of the table: the directory before, the steps, and what they must leave behind in the
// transcript and in the directory. A row passes only if both match, so a refusal that still
// changed a file is caught.
struct ContractCase {
  const char* label;
  Files before;
  // A plain function pointer, so the lambdas in the table can capture nothing. All they work with
  // comes from the script.
  void (*steps)(Script&);
  const char* transcript;
  Files after;
  // Null means that every platform has to give the same outcome.
  const Departure* departure = nullptr;
};

// Whether the permissions of a file bind this user, as the in-memory platform's read-only
// files pretend they do: not for the superuser, nor under Wine run by it.
bool permissions_bind() {
  namespace fs = std::filesystem;
  const testing::ScratchDirectory probe;
  const std::string name = probe.path() + "/probe";
  // The file has to exist before its permissions can be taken away, as fs::permissions throws on a
  // missing one.
  probe.write("probe");
  // Takes all three write bits away, so that neither owner, group nor others could write if
  // permissions bind.
  fs::permissions(name, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  // The attempt itself decides: if the file still opens for writing, permissions do not bind this
  // user. Append mode opens an existing file without emptying it.
  return !std::ofstream(name, std::ios::app).is_open();
}

// All three opens succeed here, where the table expects two refusals. Nothing is written through
// them, so the file is left with the same bytes and still read-only.
const Departure superuser_writes_read_only_files{
    [] { return !permissions_bind(); },
    "open none\nclose none\nopen none\nclose none\nopen none\nread none 'abc'\nclose none\n",
    {{"LOCKED.DAT", "<read-only>abc"}}};

// POSIX removes and renames a file that is open; Windows keeps it, as the in-memory platform
// does, so that the run never counts on either.
constexpr bool open_files_may_be_removed =
#ifdef _WIN32
    false;
#else
    true;
#endif

// The remove succeeds while the handle is open, so the rename that follows finds no REPORT.TXT and
// gives file_missing. The handle still closes normally, and the directory ends up empty.
const Departure posix_removes_open_files{
    [] { return open_files_may_be_removed; },
    "open none\nremove none\nrename file_missing\nclose none\n",
    {}};

// Windows matches the spelling of a name itself, even where one entry alone is wanted.
constexpr bool names_match_without_case =
#ifdef _WIN32
    true;
#else
    false;
#endif

// Only the last two lines differ from the table's: "voxlist.lst" finds VOXLIST.LST, so it opens
// and is inspected as a regular file of 4 bytes, where the table expects it to be missing.
const Departure windows_matches_spellings{
    [] { return names_match_without_case; },
    "open_exact none\nclose none\ninspect_exact none regular 4\nopen_exact access_refused\n"
    "inspect_exact none directory\nopen_exact none\ninspect_exact none regular 4\n",
    {{"VOXLIST.LST", "list"}, {"TILES", "<directory>"}}};

// A time of last write that every system keeps to the digit (Windows in steps of 100 ns).
constexpr std::int64_t some_time = 1'234'567'890'123'456'700;

// In the directory's contents a leading mark tells what an entry is: "<directory>", "<special>"
// for a FIFO, "<read-only>" before the bytes, and "<link>" before a link's target. A row without
// steps that change anything repeats its contents from before, which shows that looking and
// refusing leave no trace.
const ContractCase contract[] = {
    {"open refuses a missing file for every access",
     {},
     [](Script& s) {
       // The directory is still empty afterwards: opening for writing does not create a file
       // either.
       s.open("VOXLIST.LST", FileAccess::read_only)
           .open("SURFACE.DAT", FileAccess::write_only)
           .open("VOXEL.DAT", FileAccess::read_write);
     },
     "open file_missing\nopen file_missing\nopen file_missing\n",
     {}},
    {"a name in a directory that does not exist",
     {},
     [](Script& s) { s.open("NOWHERE/A.DAT", FileAccess::read_write).create("NOWHERE/A.DAT"); },
     "open directory_missing\ncreate directory_missing\n",
     {}},
    {"open finds the entry in another case and reads it to its end",
     {{"voxlist.lst", "abc"}},
     [](Script& s) {
       // Asking for 8 bytes with one left gives 'c' and no error. The end shows itself only as an
       // empty read.
       s.open("VOXLIST.LST", FileAccess::read_only).read(2).read(8).read(8).close();
     },
     "open none\nread none 'ab'\nread none 'c'\nread none ''\nclose none\n",
     {{"voxlist.lst", "abc"}}},
    {"a read at an offset takes the bytes there, fewer at the end, none past it",
     {{"ART.DAT", "abcdef"}},
     [](Script& s) {
       // From "abcdef", offset 2 gives 'cde', offset 4 has just 'ef' left of the 5 asked, and
       // offset 9 lies past the end, which is no error. The last read goes back to 0 on the same
       // handle.
       s.open("art.dat", FileAccess::read_only).read_at(2, 3).read_at(4, 5).read_at(9, 2);
       s.read_at(0, 1).close();
     },
     "open none\nread_at none 'cde'\nread_at none 'ef'\nread_at none ''\nread_at none 'a'\n"
     "close none\n",
     {{"ART.DAT", "abcdef"}}},
    {"an entry looked at opens for reading alone, in any case; a missing one is missing",
     {{"tiles000.art", "abc"}},
     [](Script& s) {
       // The entry is writable, as inspect says, yet a write through this handle is refused: the
       // limit comes from how it was opened.
       s.inspect("TILES000.ART").open_inspected("TILES000.ART").read_at(1, 5).write_at(0, "z");
       s.close().open_inspected("MISSING.DAT");
     },
     "inspect none regular 3 writable\nopen_inspected none\nread_at none 'bc'\n"
     "write_at none not_writable 0\nclose none\nopen_inspected file_missing\n",
     {{"tiles000.art", "abc"}}},
#ifndef _WIN32
    // Windows looks at what it opens in the same call and refuses these as open_file does.
    {"a FIFO or directory in place of an entry looked at opens, but is not read",
     {{"PIPE", "<special>"}, {"TILES", "<directory>"}},
     [](Script& s) {
       // The opening succeeds and the refusal comes with the read, so a caller cannot take a
       // successful open_inspected as proof of a regular file.
       s.open_inspected("pipe").read_at(0, 1).close();
       s.open_inspected("tiles").read_at(0, 1).close();
     },
     "open_inspected none\nread_at not_regular_file ''\nclose none\n"
     "open_inspected none\nread_at access_refused ''\nclose none\n",
     {{"PIPE", "<special>"}, {"TILES", "<directory>"}}},
#endif
    {"create makes an empty file of exactly its name, once",
     {},
     [](Script& s) { s.create("!SUMMARY.TXT").create("!SUMMARY.TXT"); },
     "create none\ncreate other\n",
     {{"!SUMMARY.TXT", ""}}},
    {"create takes no existing entry over",
     {{"OLD.DAT", "old"}, {"TILES", "<directory>"}},
     [](Script& s) { s.create("OLD.DAT").create("TILES"); },
     "create other\ncreate other\n",
     {{"OLD.DAT", "old"}, {"TILES", "<directory>"}}},
    {"a directory opens for nothing",
     {{"TILES", "<directory>"}},
     [](Script& s) {
       s.open("TILES", FileAccess::write_only).open("tiles", FileAccess::read_write);
       s.open("TILES", FileAccess::read_only);
     },
     "open access_refused\nopen access_refused\nopen access_refused\n",
     {{"TILES", "<directory>"}}},
    {"a handle for reading stores nothing",
     {{"ART.DAT", "abc"}},
     [](Script& s) {
       s.open("ART.DAT", FileAccess::read_only).write("z").write_at(0, "z").close();
     },
     "open none\nwrite not_writable 0\nwrite_at none not_writable 0\nclose none\n",
     {{"ART.DAT", "abc"}}},
    {"positioned writes land at their offset, past the end after zero bytes",
     {{"VOXEL.DAT", "ab"}},
     [](Script& s) {
       // The length 2 is given because the bytes include a zero, at which a plain string literal
       // would end. Writing at 5 into two bytes fills 2 to 4 with zeros and makes the length 7;
       // the write at 0 then changes the first byte and leaves the length alone.
       s.open("voxel.dat", FileAccess::read_write).write_at(5, std::string("\x05\0", 2));
       s.write_at(0, "A").close();
     },
     "open none\nwrite_at none none 2\nwrite_at none none 1\nclose none\n",
     {{"VOXEL.DAT", std::string("Ab\0\0\0\x05\0", 7)}}},
    {"a positioned write fills a new file up to itself",
     {},
     [](Script& s) {
       // The new file is empty, so a byte written at 3 gets three zero bytes before it.
       s.create("TILES000.ART").open("TILES000.ART", FileAccess::read_write);
       s.write_at(3, "`").close();
     },
     "create none\nopen none\nwrite_at none none 1\nclose none\n",
     {{"TILES000.ART", std::string("\0\0\0`", 4)}}},
    {"plain writes go on from where a seek put the position",
     {{"REPORT.TXT", "abcdef"}},
     [](Script& s) {
       // "XY" lands on 2 and 3 and "Z" on 4, which leaves the "f" at 5 in place: "abXYZf".
       s.open("REPORT.TXT", FileAccess::read_write).seek(2).write("XY").write("Z").close();
     },
     "open none\nseek none\nwrite none 2\nwrite none 1\nclose none\n",
     {{"REPORT.TXT", "abXYZf"}}},
    {"a cut at the start, then the new bytes",
     {{"REPORT.TXT", "an old and longer report"}},
     [](Script& s) { s.open("report.txt", FileAccess::write_only).cut().write("new").close(); },
     "open none\ncut none\nwrite none 3\nclose none\n",
     {{"REPORT.TXT", "new"}}},
    {"a cut leaves the position where it was",
     {{"REPORT.TXT", "an old report"}},
     [](Script& s) {
       // After "new" the position is 3, and it stays there when the file is emptied. The "!"
       // therefore lands at 3 behind three zero bytes; a caller who wants to start afresh cuts
       // first or seeks back to 0.
       s.open("REPORT.TXT", FileAccess::write_only).write("new").cut().write("!").close();
     },
     "open none\nwrite none 3\ncut none\nwrite none 1\nclose none\n",
     {{"REPORT.TXT", std::string("\0\0\0!", 4)}}},
    {"remove takes the entry in another case, once",
     {{"voxlist.lst", "list"}, {"KEEP.DAT", "k"}},
     [](Script& s) { s.remove("VOXLIST.lst").remove("VOXLIST.lst"); },
     "remove none\nremove file_missing\n",
     {{"KEEP.DAT", "k"}}},
    {"remove refuses a directory and a name in a directory that does not exist",
     {{"TILES", "<directory>"}},
     [](Script& s) { s.remove("tiles").remove("NOWHERE/A.DAT"); },
     "remove access_refused\nremove directory_missing\n",
     {{"TILES", "<directory>"}}},
    {"inspect tells an entry's kind and length, in any case, and opens nothing",
     {{"voxlist.lst", "abc"}, {"TILES", "<directory>"}},
     [](Script& s) {
       // A missing entry is an answer and not a refusal, "none missing". Only when the directory
       // part is missing too does inspect give an error.
       s.inspect("VOXLIST.LST").inspect("tiles").inspect("SURFACE.DAT").may_create();
       s.inspect("NOWHERE/A.DAT");
     },
     "inspect none regular 3 writable\ninspect none directory\ninspect none missing\n"
     "may create none\ninspect directory_missing missing\n",
     {{"voxlist.lst", "abc"}, {"TILES", "<directory>"}}},
    {"the entries are listed as stored, directories too",
     {{"voxlist.lst.txt", "list"}, {"TILES", "<directory>"}, {"A.DAT", ""}},
     [](Script& s) { s.entries(); },
     "entries A.DAT TILES voxlist.lst.txt\n",
     {{"voxlist.lst.txt", "list"}, {"TILES", "<directory>"}, {"A.DAT", ""}}},
    {"a resize cuts, then lengthens with zero bytes, and leaves the position",
     {{"ART.DAT", "abcdef"}},
     [](Script& s) {
       // The read puts the position at 3. Cutting to 2 leaves "ab", lengthening to 5 adds three
       // zero bytes and not the old "cde", and "Z" lands on 3, within the file, so the length
       // remains 5.
       s.open("art.dat", FileAccess::read_write).length().read(3).resize(2).resize(5);
       s.write("Z").length().close();
     },
     "open none\nlength none 6\nread none 'abc'\nresize none\nresize none\nwrite none 1\n"
     "length none 5\nclose none\n",
     {{"ART.DAT", std::string("ab\0Z\0", 5)}}},
    {"rename replaces the entry of the new name, once, and needs the directory",
     {{"!UNDO.NEW", "new"}, {"!UNDO.DAT", "old"}, {"A.NEW", "a"}},
     [](Script& s) {
       // The first rename replaces the old !UNDO.DAT and uses up !UNDO.NEW, so the same call
       // repeated finds nothing to rename.
       s.rename("!UNDO.NEW", "!UNDO.DAT").rename("!UNDO.NEW", "!UNDO.DAT");
       s.rename("A.NEW", "B.DAT").rename("NOWHERE/A.DAT", "B.DAT");
     },
     "rename none\nrename file_missing\nrename none\nrename directory_missing\n",
     {{"!UNDO.DAT", "new"}, {"B.DAT", "a"}}},
    {"a file left alone is removed by the state it was held in",
     {{"VOXLIST.LST", "list"}, {"KEEP.DAT", "k"}},
     [](Script& s) {
       // The state is taken while the file is open and compared after it is closed: opening,
       // holding and closing must not count as a change themselves.
       s.open("VOXLIST.LST", FileAccess::read_only).hold().close().look("VOXLIST.LST");
       s.remove_held("VOXLIST.LST").look("VOXLIST.LST");
     },
     "open none\nhold none\nclose none\nlook unchanged\nremove_held none\nlook file_missing\n",
     {{"KEEP.DAT", "k"}}},
    {"a file written anew in place, to the same length, is changed and kept",
     {{"VOXLIST.LST", "list"}},
     [](Script& s) {
       s.open("VOXLIST.LST", FileAccess::read_only).hold().close();
       // "LIST" is as long as "list", so a comparison of lengths alone would miss it and the
       // removal would lose the newer bytes.
       s.rewritten("VOXLIST.LST", "LIST").look("VOXLIST.LST").remove_held("VOXLIST.LST");
     },
     "open none\nhold none\nclose none\nlook changed\nremove_held file_changed\n",
     {{"VOXLIST.LST", "LIST"}}},
    {"another file saved under the name is another file and kept",
     {{"VOXLIST.LST", "list"}},
     [](Script& s) {
       s.open("VOXLIST.LST", FileAccess::read_only).hold().close();
       // The bytes are the same as before. Only the identity of the file tells the two apart, and
       // that has to be enough to keep it.
       s.replaced("VOXLIST.LST", "list").look("VOXLIST.LST").remove_held("VOXLIST.LST");
     },
     "open none\nhold none\nclose none\nlook another file\nremove_held file_changed\n",
     {{"VOXLIST.LST", "list"}}},
    {"a file deleted since it was held is missing",
     {{"VOXLIST.LST", "list"}},
     [](Script& s) {
       s.open("VOXLIST.LST", FileAccess::read_only).hold().close();
       // A vanished file is told apart from a changed one: file_missing here, file_changed in the
       // two cases above.
       s.removed("VOXLIST.LST").look("VOXLIST.LST").remove_held("VOXLIST.LST");
     },
     "open none\nhold none\nclose none\nlook file_missing\nremove_held file_missing\n",
     {}},
    {"a handle closes once",
     {{"A.DAT", ""}},
     [](Script& s) { s.open("A.DAT", FileAccess::read_only).close().close(); },
     "open none\nclose none\nclose other\n",
     {{"A.DAT", ""}}},
    {"a read-only file opens for reading alone",
     {{"LOCKED.DAT", "<read-only>abc"}},
     [](Script& s) {
       // Each refused open leaves no handle, so the close after it gives "other". Where the
       // superuser runs this, the opens succeed and the closes do too, which is why the case
       // carries a departure.
       s.open("locked.dat", FileAccess::write_only).close();
       s.open("LOCKED.DAT", FileAccess::read_write).close();
       s.open("LOCKED.DAT", FileAccess::read_only).read(3).close();
     },
     "open access_refused\nclose other\nopen access_refused\nclose other\nopen none\n"
     "read none 'abc'\nclose none\n",
     {{"LOCKED.DAT", "<read-only>abc"}},
     &superuser_writes_read_only_files},
#ifndef _WIN32
    // A directory on Windows holds no FIFO or device.
    {"a special file opens for nothing and is looked at as one",
     {{"PIPE", "<special>"}},
     [](Script& s) {
       // The kinds of access are all refused at the opening, unlike with open_inspected, so
       // open_file never hands out a handle on a FIFO.
       s.open("PIPE", FileAccess::read_only).open("pipe", FileAccess::write_only);
       s.open("PIPE", FileAccess::read_write).inspect("pipe");
     },
     "open not_regular_file\nopen not_regular_file\nopen not_regular_file\n"
     "inspect none special\n",
     {{"PIPE", "<special>"}}},
#endif
    {"an open file is neither removed nor renamed",
     {{"REPORT.TXT", "r"}},
     [](Script& s) {
       // The handle stays open across both attempts; closing it first would let them through and
       // the case would show nothing.
       s.open("REPORT.TXT", FileAccess::write_only).remove("REPORT.TXT");
       s.rename("REPORT.TXT", "OLD.TXT").close();
     },
     "open none\nremove sharing_conflict\nrename sharing_conflict\nclose none\n",
     {{"REPORT.TXT", "r"}},
     &posix_removes_open_files},
    {"the directory's lock is taken once for the whole run",
     {},
     [](Script& s) { s.lock().lock(); },
     "lock none\nlock none\n",
     {}},
    {"the directory's lock is refused while another run holds it",
     {{"VOXLIST.LST", "list"}},
     [](Script& s) { s.locked_elsewhere().lock(); },
     "lock sharing_conflict\n",
     {{"VOXLIST.LST", "list"}}},
    {"a flush takes a file by its entry, and the directory; nothing else",
     {{"A.DAT", "a"}, {"TILES", "<directory>"}},
     [](Script& s) { s.flush("A.DAT").flush_directory().flush("MISSING.DAT").flush("TILES"); },
     "flush none\nflush directory none\nflush file_missing\nflush access_refused\n",
     {{"A.DAT", "a"}, {"TILES", "<directory>"}}},
    {"open_exact takes the entry as spelled alone, and a directory for nothing",
     {{"VOXLIST.LST", "list"}, {"TILES", "<directory>"}},
     [](Script& s) {
       // The spelling as stored works, the directory is refused for what it is, and the lower-case
       // spelling is a missing entry. The two inspect_exact answers for the file show that looking
       // follows the same rule as opening.
       s.open_exact("VOXLIST.LST", FileAccess::read_only).close().inspect_exact("VOXLIST.LST");
       s.open_exact("TILES", FileAccess::read_only).inspect_exact("TILES");
       s.open_exact("voxlist.lst", FileAccess::read_write).inspect_exact("voxlist.lst");
     },
     "open_exact none\nclose none\ninspect_exact none regular 4\nopen_exact access_refused\n"
     "inspect_exact none directory\nopen_exact file_missing\ninspect_exact none missing\n",
     {{"VOXLIST.LST", "list"}, {"TILES", "<directory>"}},
     &windows_matches_spellings},
    // The two modes Windows can tell apart; the umask would take write bits of the first.
    {"create_exact makes exactly the permissions asked, and only once",
     {},
     [](Script& s) {
       // The write comes while the bits are still 0666. The chmod then goes through the open
       // handle, and both views must show 444 at once. The directory lists the file as read-only
       // in the end.
       s.create_exact("NEW.LST", 0666).mode("NEW.LST").write("n").chmod(0444).mode("NEW.LST");
       // The name is taken now, so the second call is refused and the bits it asks for are not
       // applied: the file remains read-only.
       s.close().create_exact("NEW.LST", 0666);
     },
     "create_exact none\nmode 666 666\nwrite none 1\nchmod none\nmode 444 444\nclose none\n"
     "create_exact other\n",
     {{"NEW.LST", "<read-only>n"}}},
    {"a time of last write set through the handle reads back, and outlasts a flush",
     {{"VOXEL.DAT", "voxels"}},
     [](Script& s) {
       // The time is set after the write, because a write stamps the file anew and would replace
       // it. The flush comes before the reading, so that a platform that stamps the file while
       // flushing is caught.
       s.open_exact("VOXEL.DAT", FileAccess::read_write).write_at(0, "V").touch(some_time);
       s.flush_handle().modified("VOXEL.DAT").close();
     },
     "open_exact none\nwrite_at none none 1\ntouch none\nflush_handle none\n"
     "modified 1234567890123456700 1234567890123456700\nclose none\n",
     {{"VOXEL.DAT", "Voxels"}}},
    {"a change made after the clock is read is stamped no earlier",
     {{"VOXEL.DAT", "voxels"}},
     [](Script& s) {
       // The clock has to be read before the write, or the comparison would prove nothing. Opening
       // for writing alone keeps the old bytes, so one "V" turns "voxels" into "Voxels".
       s.now().open_exact("VOXEL.DAT", FileAccess::write_only).write("V").close();
       s.stamped_since("VOXEL.DAT");
     },
     "open_exact none\nwrite none 1\nclose none\nstamped since yes\n",
     {{"VOXEL.DAT", "Voxels"}}},
    {"rename_exclusively never takes the place of an entry",
     {{"!UNDO.LST", "new"}, {"VOXLIST.LST", "saved"}, {"TILES", "<directory>"}},
     [](Script& s) {
       // Refused for a file and for a directory alike, with both left as they were. The source
       // survives the refusals too, since the last rename still finds it and moves it to a free
       // name.
       s.rename_exclusively("!UNDO.LST", "VOXLIST.LST").rename_exclusively("!UNDO.LST", "TILES");
       s.rename_exclusively("MISSING.LST", "A.LST").rename_exclusively("!UNDO.LST", "B.LST");
     },
     "rename_exclusively other\nrename_exclusively other\nrename_exclusively file_missing\n"
     "rename_exclusively none\n",
     {{"B.LST", "new"}, {"VOXLIST.LST", "saved"}, {"TILES", "<directory>"}}},
#ifndef _WIN32
    // Windows keeps no links the tool could restore, and no FIFOs.
    {"a link is made once, read back, and opened exactly for nothing",
     {{"VOXLIST.LST", "list"}},
     [](Script& s) {
       // The second make_link is refused and must not redirect the link, as read_link still gives
       // the first target.
       s.make_link("LIST.LNK", "VOXLIST.LST").make_link("LIST.LNK", "OTHER").read_link("LIST.LNK");
       s.inspect_exact("LIST.LNK").open_exact("LIST.LNK", FileAccess::read_only);
       // Reading a link tells a regular file, "other", from a name that is not there,
       // "file_missing".
       s.read_link("VOXLIST.LST").read_link("MISSING");
     },
     "make_link none\nmake_link other\nread_link none 'VOXLIST.LST'\ninspect_exact none link\n"
     "open_exact symbolic_link\nread_link other ''\nread_link file_missing ''\n",
     {{"VOXLIST.LST", "list"}, {"LIST.LNK", "<link>VOXLIST.LST"}}},
    {"a dangling link and a FIFO are looked at exactly and opened for nothing",
     {{"VOXLIST.LST", "<link>GONE.LST"}, {"PIPE", "<special>"}},
     [](Script& s) {
       // The target GONE.LST does not exist, yet the answer is symbolic_link and not file_missing:
       // an exact request looks at the link itself and does not follow it.
       s.inspect_exact("VOXLIST.LST").open_exact("VOXLIST.LST", FileAccess::read_write);
       s.inspect_exact("PIPE").open_exact("PIPE", FileAccess::read_only);
     },
     "inspect_exact none link\nopen_exact symbolic_link\ninspect_exact none special\n"
     "open_exact not_regular_file\n",
     {{"VOXLIST.LST", "<link>GONE.LST"}, {"PIPE", "<special>"}}},
#endif
};

// Empty, because a fixture is built once for a test, while the one test below runs the whole table
// and needs a fresh directory for each row.
template <typename Directory>
class FileContract : public ::testing::Test {};

using Directories = ::testing::Types<MemoryDirectory, SystemDirectory,
                                     BehindFaults<MemoryDirectory>, BehindFaults<SystemDirectory>>;

class DirectoryNames {
 public:
  template <typename Directory>
  static std::string GetName(int index) {
    // In the order of Directories. A type added there needs a name here, or the index runs past
    // the end of this array.
    const char* names[] = {"Memory", "System", "FaultsBeforeMemory", "FaultsBeforeSystem"};
    return names[index];
  }
};

TYPED_TEST_SUITE(FileContract, Directories, DirectoryNames);

TYPED_TEST(FileContract, EveryOperationAndItsRefusals) {
  for (const ContractCase& c : contract) {
    // Names the row in a failure's message. The checks below are EXPECTs, so one failing row does
    // not keep the others from running.
    SCOPED_TRACE(c.label);
    // A directory of its own for each case, left behind by nothing before it.
    auto directory = std::make_unique<TypeParam>();
    // Made beside the platform, so that a row does not depend on the very operations it is
    // testing.
    for (const auto& [name, bytes] : c.before) directory->make(name, bytes);
    TypeParam& files = *directory;
    // The callbacks refer to the directory and the script to its platform. The directory is
    // declared earlier in the loop's body, so it is destroyed after both.
    Script script(
        directory->platform(),
        {[&](const std::string& name, const std::string& bytes) { files.rewrite(name, bytes); },
         [&](const std::string& name, const std::string& bytes) { files.replace(name, bytes); },
         [&](const std::string& name) { files.remove(name); }, [&] { files.lock_elsewhere(); }});
    c.steps(script);
    // The order of the conditions matters: the in-memory platform is held to the table without
    // exception, a row without a departure is not followed through its null pointer, and holds()
    // runs last, so its probe of the file system happens only where the answer counts.
    const bool departs = TypeParam::the_systems && c.departure != nullptr && c.departure->holds();
    EXPECT_EQ(script.transcript(), departs ? c.departure->transcript : c.transcript);
    // Compared after the transcript and with the same choice of outcome, so a departure has to be
    // right in its contents as well as in its lines.
    EXPECT_EQ(directory->contents(), departs ? c.departure->after : c.after);
  }
}

}  // namespace
}  // namespace brenthusk::platform
