// Appending to the undo journal: where the entry goes, what it costs, what a stopped run or
// a damaged byte left behind, the bound on its size, the journals it refuses, and every
// operation of an append failing in turn without anything lost.
#include "journal/journal_append.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "journal/journal_file.h"
#include "journal/journal_framing.h"
#include "platform/faults/fault_injecting_platform.h"
#include "platform/memory/memory_platform.h"
#include "services/help_line.h"
#include "support/injected_refusals.h"
#include "support/journal_bytes.h"
#include "support/platform_directories.h"
#include "support/raised_failure.h"

namespace brenthusk {
namespace {

using Fault = platform::FaultInjectingPlatform::Fault;
using Kind = Fault::Kind;
using journal_format::encode_run_record;
using journal_format::file_header;
using platform::IoError;
using platform::MemoryPlatform;

// The exact spelling a newly made journal gets. A journal already there under another case is used
// under its own name, so tests that look for this key in the file map see only the upper-case one.
// It is also used as a relative path by the tests on the real file system.
const std::string journal = "!UNDO.DAT";

// A run's entry, told apart from others by its list.
RunRecord entry_numbered(int number, std::size_t list_size = 0) {
  RunRecord entry;
  // The figures agree with each other: two bytes at offset 6 replaced by three take 8 bytes to 9,
  // and in the next file a single byte at offset 1819 ends a file of 1820.
  entry.files.push_back({"SURFACE.DAT", true, 8, 9, {{6, "\x01\x02", "\x03\x04\x05"}}, {}});
  entry.files.push_back({"TILES001.ART", false, 0, 1820, {{1819, "", "`"}}, {}});
  entry.report_entry = "!SUMMARY.TXT";
  entry.list_entry = "VOXLIST.LST";
  entry.list_bytes = "LIST" + std::to_string(number) + std::string(list_size, '.');
  return entry;
}

// Indexing the map makes an empty file where the name is missing. That suits laying files out, but
// a check that a file is absent has to use count() instead, and has to come before a call of this
// with the same name.
std::string& bytes_of(MemoryPlatform& system, const std::string& name) {
  return system.files()[name].bytes;
}

// Every sound run entry of the journal, oldest first, walked back from its newest; a record of
// runs dropped is passed over.
std::vector<RunRecord> entries_in(platform::Platform& system) {
  // A missing journal gives an empty vector, the same result as a journal without entries; tests
  // that must tell the two apart look at the file map as well.
  std::optional<OpenJournal> opened = open_journal(system, journal);
  if (!opened) return {};
  const JournalTail tail = read_journal_tail(*opened);
  std::vector<RunRecord> entries;
  // Each step finds the record that ends at `end`, reads just its bytes, and moves `end` to its
  // start, until only the header is in front. With two records the walk goes from the end of the
  // second to the end of the first, then to the header's size, where it stops.
  for (std::uint64_t end = tail.end; end > journal_format::file_header_size;) {
    const std::optional<std::uint64_t> start = record_ending_at(*opened, end);
    if (!start) break;
    const auto decoded = journal_format::decode_record(
        read_journal_bytes(*opened, *start, static_cast<std::size_t>(end - *start)));
    // The walk ends at the first record that does not decode as sound, so entries older than a
    // damaged one, or than one of an unknown version, are left out even when they are whole
    // themselves. Tests with damage therefore check the newest entry, not the full list.
    if (decoded.reading != journal_format::RecordReading::sound) break;
    if (decoded.kind == journal_format::RecordKind::run)
      entries.insert(entries.begin(), decoded.run);
    end = *start;
  }
  return entries;
}

// Turns the exception into a value, so that a test can compare the failure's number and help line;
// nullopt means the append went through. Other exception types are not caught and fail the test by
// themselves.
std::optional<RunFailure> failure_of_append(platform::Platform& system, const RunRecord& entry,
                                            const JournalBounds& bounds = {}) {
  try {
    append_journal_record(system, entry, bounds);
  } catch (const RunFailure& failure) {
    return failure;
  }
  return std::nullopt;
}

// Counts the recorded operations of one kind; an empty `name` matches whatever file or directory
// was touched. The counts cover only what passed through `faults`, so calls made directly on the
// platform beneath it do not appear.
int count_of(const platform::FaultInjectingPlatform& faults, Kind kind, const std::string& name) {
  int count = 0;
  for (const auto& operation : faults.operations()) {
    count += operation.kind == kind && (name.empty() || operation.name == name) ? 1 : 0;
  }
  return count;
}

TEST(UndoJournal, MakesTheJournalInUpperCaseAndBringsItAndTheDirectoryToTheDisk) {
  MemoryPlatform system;
  platform::FaultInjectingPlatform faults(system);
  // Appending through `faults` without an added fault changes nothing about the result and records
  // the operations. The second flush counted below is the one of the directory, without which the
  // new file's name might not survive a power loss even though its bytes were flushed.
  append_journal_record(faults, entry_numbered(1));
  EXPECT_EQ(bytes_of(system, journal), file_header() + encode_run_record(entry_numbered(1)));
  EXPECT_EQ(count_of(faults, Kind::flush, journal), 1);
  EXPECT_EQ(count_of(faults, Kind::flush, "."), 1);
  EXPECT_EQ(system.open_handles(), 0);
}

TEST(UndoJournal, AddsToItWithOneWriteAndOneFlushBehindThreeSmallReads) {
  MemoryPlatform system;
  // This entry goes to `system` directly, before `faults` exists, so the counts below belong to
  // the second append alone. Its list of 100,000 bytes is there so that the cost is measured
  // behind a large entry.
  append_journal_record(system, entry_numbered(1, 100000));
  platform::FaultInjectingPlatform faults(system);
  append_journal_record(faults, entry_numbered(2));
  EXPECT_EQ(bytes_of(system, journal), file_header() +
                                           encode_run_record(entry_numbered(1, 100000)) +
                                           encode_run_record(entry_numbered(2)));
  EXPECT_EQ(count_of(faults, Kind::read, ""), 3);
  EXPECT_EQ(count_of(faults, Kind::write, ""), 1);
  EXPECT_EQ(count_of(faults, Kind::flush, ""), 1) << "the directory is not flushed again";
  EXPECT_EQ(system.open_handles(), 0);
}

TEST(UndoJournal, IsFoundInAnyCase) {
  MemoryPlatform system;
  bytes_of(system, "!undo.dat") = file_header() + encode_run_record(entry_numbered(1));
  append_journal_record(system, entry_numbered(2));
  // An append that looked only for the upper-case name would have made a second journal here,
  // which the comparison of the lower-case file's bytes alone would describe less clearly.
  EXPECT_EQ(system.files().count(journal), 0u);
  EXPECT_EQ(bytes_of(system, "!undo.dat"), file_header() + encode_run_record(entry_numbered(1)) +
                                               encode_run_record(entry_numbered(2)));
}

TEST(UndoJournal, CutsOffWhatARunStoppedAtAnyByteLeftAndAddsBehindTheWholeEntries) {
  const std::string first = encode_run_record(entry_numbered(1));
  const std::string second = encode_run_record(entry_numbered(2));
  const std::string whole = file_header() + first + second;
  const std::size_t first_end = file_header().size() + first.size();
  // Runs from an empty file up to and including the whole journal, so both ends are covered:
  // length 0 is a file made but never written, and the full length must lose nothing.
  for (std::size_t length = 0; length <= whole.size(); ++length) {
    SCOPED_TRACE(length);
    MemoryPlatform system;
    bytes_of(system, journal) = whole.substr(0, length);
    {
      // Reads the tail before the append changes it. The inner block ends the life of the open
      // journal, so that the append below starts with the file closed.
      const std::optional<OpenJournal> opened = open_journal(system, journal);
      const JournalTail tail = read_journal_tail(*opened);
      if (length < file_header().size()) {
        EXPECT_EQ(tail.header, journal_format::FileHeader::unfinished);
      } else {
        // The end is that of the last whole entry. A cut one byte before `first_end` gives the
        // header's size, a cut at `first_end` or anywhere inside the second entry gives
        // `first_end`, and only the full length gives the full size.
        EXPECT_EQ(tail.end, length < first_end      ? file_header().size()
                            : length < whole.size() ? first_end
                                                    : whole.size());
        // Only cuts exactly between records leave nothing behind the end; a cut one byte further
        // on already counts as torn, since the start of an entry is then in the file.
        EXPECT_EQ(tail.rest,
                  length == file_header().size() || length == first_end || length == whole.size()
                      ? JournalRest::none
                      : JournalRest::torn);
      }
    }
    append_journal_record(system, entry_numbered(3));
    // The expected journal is put together from whole pieces: one byte short of `first_end` leaves
    // just the header before entry 3, while one byte short of the full length keeps the first
    // entry and drops the second.
    std::string expected = file_header();
    if (length >= first_end) expected += first;
    if (length == whole.size()) expected += second;
    EXPECT_EQ(bytes_of(system, journal), expected + encode_run_record(entry_numbered(3)));
  }
}

TEST(UndoJournal, AddsBehindADamagedByteAndKeepsItOrRefusesADamagedHeader) {
  const std::string whole =
      file_header() + encode_run_record(entry_numbered(1)) + encode_run_record(entry_numbered(2));
  for (std::size_t at = 0; at < whole.size(); ++at) {
    SCOPED_TRACE(at);
    MemoryPlatform system;
    std::string damaged = whole;
    // Flips one bit of one byte and leaves the length alone, which sets this apart from a torn
    // end: the bytes are all there, so they have to stay in the file, and the new entry goes
    // behind them.
    damaged[at] = static_cast<char>(damaged[at] ^ 0x20);
    bytes_of(system, journal) = damaged;
    const std::optional<RunFailure> failure = failure_of_append(system, entry_numbered(3));
    // Nothing can be added behind a header that cannot be recognised, so the append has to fail
    // and leave the damaged bytes exactly as they are.
    if (at < file_header().size()) {
      ASSERT_TRUE(failure);
      EXPECT_EQ(failure->failure, Failure::path_file_access_error);
      EXPECT_EQ(bytes_of(system, journal), damaged);
      continue;
    }
    ASSERT_FALSE(failure);
    EXPECT_EQ(bytes_of(system, journal), damaged + encode_run_record(entry_numbered(3)));
    const std::vector<RunRecord> entries = entries_in(system);
    ASSERT_FALSE(entries.empty());
    // Just the newest entry is compared, because the walk back stops at a damaged record: damage
    // in the second entry hides the first one from it too.
    EXPECT_EQ(entries.back(), entry_numbered(3));
  }
}

TEST(UndoJournal, AddsBehindAnEntryOfANewerVersion) {
  // A record that this code cannot decode is still one it must step over and preserve; cutting it
  // off as if torn would lose a run that a newer program could undo.
  const std::string newer = testing::entry_of_version(encode_run_record(entry_numbered(1)), 2);
  MemoryPlatform system;
  bytes_of(system, journal) = file_header() + newer;
  append_journal_record(system, entry_numbered(2));
  EXPECT_EQ(bytes_of(system, journal),
            file_header() + newer + encode_run_record(entry_numbered(2)));
}

// How a help line begins that says the journal could not be written.
const std::string not_written =
    "brenthusk: the run keeps an undo journal and could not write it, so nothing was changed: ";

// One journal that an append must refuse. `lay` alters the file in place after the test has made
// it empty, so a case sets only what matters to it.
struct RefusedJournal {
  const char* name;
  std::function<void(MemoryPlatform::File&)> lay;
  Failure failure;
  std::string told;  // how the help line begins
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of a dump
// of the object's bytes.
void PrintTo(const RefusedJournal& c, std::ostream* out) {
  *out << c.name;
}

class UndoJournalRefusal : public ::testing::TestWithParam<RefusedJournal> {};

TEST_P(UndoJournalRefusal, EndsTheRunAndLeavesItAsItWas) {
  MemoryPlatform system;
  // Indexing makes the file empty first. An empty journal is accepted by an append, as the test of
  // cuts at length 0 shows, so in the cases that set only a flag the refusal comes from that flag
  // and not from the contents.
  GetParam().lay(system.files()[journal]);
  const MemoryPlatform::File before = system.files()[journal];
  const std::optional<RunFailure> failure = failure_of_append(system, entry_numbered(1));
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->failure, GetParam().failure);
  // A prefix is compared because some cases end where the system's own wording would follow; a
  // case whose text ends in a newline pins down the whole line.
  EXPECT_TRUE(help_line(*failure).starts_with(GetParam().told)) << help_line(*failure);
  EXPECT_EQ(system.files()[journal].bytes, before.bytes);
  EXPECT_EQ(system.open_handles(), 0);
}

// Some entries build their text from `not_written`, which has to be defined above this table:
// within one source file, such objects are initialised in the order of their definitions.
const RefusedJournal refused_journals[] = {
    {"NotAJournal", [](MemoryPlatform::File& f) { f.bytes = "my own notes, kept here"; },
     Failure::path_file_access_error,
     "brenthusk: '!UNDO.DAT' is not an undo journal of brenthusk, or its beginning is damaged: "
     "the run keeps an undo journal and cannot add to this one, so nothing was changed; move it "
     "away, or use the brenthusk that wrote it\n"},
    {"NewerLayout", [](MemoryPlatform::File& f) { f.bytes = testing::header_of_layout(2); },
     Failure::path_file_access_error,
     "brenthusk: '!UNDO.DAT' was written by a newer brenthusk: the run keeps an undo journal "
     "and cannot add"},
    {"ReadOnly", [](MemoryPlatform::File& f) { f.read_only = true; },
     Failure::path_file_access_error, not_written + "opening '!UNDO.DAT': it may not be written"},
    {"Directory", [](MemoryPlatform::File& f) { f.directory = true; },
     Failure::path_file_access_error, not_written + "opening '!UNDO.DAT'"},
    {"Fifo", [](MemoryPlatform::File& f) { f.special = true; }, Failure::device_unavailable,
     not_written + "opening '!UNDO.DAT'"},
};

// The returned name becomes part of the test's name, so each case needs a unique one made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, UndoJournalRefusal, ::testing::ValuesIn(refused_journals),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brenthusk

namespace brenthusk {
namespace {

TEST(UndoJournal, KeepsTheNewestRunsWithinItsBoundAndDropsTheOldestFirst) {
  MemoryPlatform system;
  platform::FaultInjectingPlatform faults(system);
  // With entries of a little over 5000 bytes, twelve fit in 64 KiB and six in 32 KiB. The 13th
  // append therefore keeps entries 8 to 13, six more fit up to the 19th, and the 20th shortens
  // again. That gives 13, 20, 27, 34, 41, 48 and 55, the seven renames counted after the loop.
  const JournalBounds bounds{64 * 1024, 32 * 1024};
  std::vector<RunRecord> appended;
  for (int number = 1; number <= 60; ++number) {
    appended.push_back(entry_numbered(number, 5000));
    append_journal_record(faults, appended.back(), bounds);
    ASSERT_LE(bytes_of(system, journal).size(), bounds.limit);
    const std::vector<RunRecord> kept = entries_in(system);
    ASSERT_FALSE(kept.empty());
    // Compares the kept entries with the tail of all those appended, so a gap, a wrong order or a
    // missing newest entry fails, however many were kept.
    ASSERT_TRUE(std::equal(kept.begin(), kept.end(), appended.end() - kept.size())) << number;
    ASSERT_EQ(system.files().count(std::string(journal_work_name)), 0u);
  }
  // Not at every run: at the 13th append, which would pass 64 KiB, and then at every 7th,
  // since the shortened journal keeps the newest six.
  EXPECT_EQ(count_of(faults, Kind::rename, ""), 7);

  // Its list alone is longer than the whole limit, so no choice of older entries could bring the
  // journal within the bound. Everything else is dropped and this one is written all the same.
  const RunRecord huge = entry_numbered(61, bounds.limit);
  append_journal_record(system, huge, bounds);
  EXPECT_EQ(entries_in(system), std::vector<RunRecord>{huge}) << "the newest is always kept";
}

// A shortening removes only its own work file left by a stopped run: a plain file of exactly
// that name that begins as a journal does. A person's file of another spelling is no obstacle
// where names tell case apart, and stays; a link, a FIFO or a file of that name that begins
// otherwise is kept, and the shortening refused naming it.
TEST(UndoJournal, AShorteningRemovesOnlyItsOwnWorkFile) {
  // Three entries of a little over 5000 bytes stay under 16 KiB and a fourth passes it, so the
  // laying out never shortens and the append under test has to.
  const JournalBounds bounds{16 * 1024, 8 * 1024};
  // `make` alters a file that already holds "left"; a case with an empty `make` keeps those bytes,
  // which do not begin as a journal does. `shortened` tells whether the append succeeds, `kept`
  // whether the file named `entry` is still there afterwards.
  const struct {
    const char* name;
    const char* entry;
    void (*make)(MemoryPlatform::File&);
    bool shortened;
    bool kept;
  } cases[] = {
      {"its own", "!UNDO.NEW",
       [](MemoryPlatform::File& f) {
         // A whole header and the first 30 bytes of a real entry, as a stopped write leaves them.
         // The case further down with the same header but "notes" behind it must be kept, so the
         // header alone does not decide whether the file may go.
         f.bytes = file_header() + encode_run_record(entry_numbered(9, 50)).substr(0, 30);
       },
       true, false},
      {"its own, cut in its header", "!UNDO.NEW",
       [](MemoryPlatform::File& f) { f.bytes = file_header().substr(0, 9); }, true, false},
      {"its own, its blocks unwritten", "!UNDO.NEW",
       [](MemoryPlatform::File& f) { f.bytes = std::string(4096, '\0'); }, true, false},
      {"a person's", "!undo.new", [](MemoryPlatform::File&) {}, true, true},
      {"a person's of that name", "!UNDO.NEW", [](MemoryPlatform::File&) {}, false, true},
      {"a person's journal", "!UNDO.NEW",
       [](MemoryPlatform::File& f) { f.bytes = file_header() + "notes"; }, false, true},
      {"a link", "!UNDO.NEW", [](MemoryPlatform::File& f) { f.symbolic_link = true; }, false, true},
      {"a FIFO", "!UNDO.NEW", [](MemoryPlatform::File& f) { f.special = true; }, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryPlatform system;
    for (int number = 1; number <= 3; ++number) {
      append_journal_record(system, entry_numbered(number, 5000), bounds);
    }
    MemoryPlatform::File& left = system.files()[c.entry];
    left.bytes = "left";
    c.make(left);
    const std::string left_bytes = left.bytes;
    system.settle();
    const std::string journal_before = bytes_of(system, journal);
    if (c.shortened) {
      append_journal_record(system, entry_numbered(4, 5000), bounds);
      EXPECT_LT(bytes_of(system, journal).size(), journal_before.size());
    } else {
      // The refusal has to come before the journal is touched: the older entries are all still in
      // it, and the new one is not.
      EXPECT_THROW(append_journal_record(system, entry_numbered(4, 5000), bounds), RunFailure);
      EXPECT_TRUE(bytes_of(system, journal) == journal_before) << "the journal changed";
    }
    // After a successful shortening the work file's name is free again, because the finished file
    // was renamed to the journal's. The lower-case file is another file in this platform, so it
    // stays beside it.
    ASSERT_EQ(system.files().count(c.entry), c.kept ? 1u : 0u);
    if (c.kept) {
      EXPECT_EQ(system.files()[c.entry].bytes, left_bytes);
    }
  }
}

TEST(UndoJournal, HoldsSixteenMegabytesAndIsThenShortenedToEight) {
  MemoryPlatform system;
  std::string whole = file_header();
  // Fifteen entries of 1 MiB are laid directly, and the next one of half a MiB brings the journal
  // to about 15.5 MiB, within the default bound, so it is simply added.
  for (int number = 1; number <= 15; ++number)
    whole += encode_run_record(entry_numbered(number, 1u << 20));
  bytes_of(system, journal) = whole;
  append_journal_record(system, entry_numbered(16, 1u << 19));
  EXPECT_EQ(bytes_of(system, journal).size(),
            whole.size() + encode_run_record(entry_numbered(16, 1u << 19)).size());
  // One more MiB would make about 16.5, so the journal is shortened. Entries 10 to 15 (6 MiB), 16
  // (half) and 17 (one) come to about 7.5 MiB; entry 9 would take it to 8.5, past the bound, which
  // is why eight are kept.
  append_journal_record(system, entry_numbered(17, 1u << 20));
  EXPECT_LE(bytes_of(system, journal).size(), JournalBounds{}.shortened_size);
  const std::vector<RunRecord> kept = entries_in(system);
  ASSERT_EQ(kept.size(), 8u);  // the newest within 8 MiB with the new one
  EXPECT_EQ(kept.front(), entry_numbered(10, 1u << 20));
  EXPECT_EQ(kept.back(), entry_numbered(17, 1u << 20));
}

// A starting state for the fault test and the size of the entry added to it. `shortens` is checked
// against the fault-free run, so a scene that stopped reaching the bound would fail instead of
// quietly testing a plain append.
struct AppendScene {
  const char* name;
  std::function<void(MemoryPlatform&)> lay;
  std::size_t list_size;  // of the entry appended
  bool shortens;
};

// Small, so that a journal of a few entries is shortened.
constexpr JournalBounds small_bounds{20000, 9000};

void PrintTo(const AppendScene& c, std::ostream* out) {
  *out << c.name;
}

// Numbers its entries from 1, so they differ from the entry 99 that the fault test appends, and
// one added by mistake would be noticed.
std::string whole_journal(int entries, std::size_t list_size) {
  std::string bytes = file_header();
  for (int number = 1; number <= entries; ++number) {
    bytes += encode_run_record(entry_numbered(number, list_size));
  }
  return bytes;
}

class UndoJournalFaults : public ::testing::TestWithParam<AppendScene> {};

// Every operation of an append made to fail in turn: the run ends with its number, the help
// line names the journal, and the journal is as it was (or, after a shortening's rename, the
// shortened journal without the new entry): no entry lost that was kept, none added.
TEST_P(UndoJournalFaults, EveryFailureLeavesTheJournalAsItWas) {
  // A first run without faults records the operations; the loop then lays the scene afresh for
  // each of them and makes that one fail. A step added to the append is thus covered without a
  // change here.
  const AppendScene& scene = GetParam();
  const RunRecord entry = entry_numbered(99, scene.list_size);
  std::vector<platform::FaultInjectingPlatform::Operation> reference;
  {
    MemoryPlatform system;
    scene.lay(system);
    platform::FaultInjectingPlatform faults(system);
    append_journal_record(faults, entry, small_bounds);
    reference = faults.operations();
    EXPECT_EQ(count_of(faults, Kind::rename, ""), scene.shortens ? 1 : 0);
  }
  for (std::size_t index = 0; index < reference.size(); ++index) {
    const Kind kind = reference[index].kind;
    // A fault is addressed by its kind and its place among the operations of that kind, not by its
    // index in the whole sequence, so the index has to be translated.
    const int occurrence = testing::occurrence_of(reference, index);
    SCOPED_TRACE("operation " + std::to_string(index) + ", kind " +
                 std::to_string(static_cast<int>(kind)));
    MemoryPlatform system;
    scene.lay(system);
    // Keeps a missing journal apart from an empty one: where there was none, a failed append must
    // leave no file at all, not even an empty one.
    const std::optional<std::string> before =
        system.files().count(journal) ? std::optional(bytes_of(system, journal)) : std::nullopt;
    // Read from `system` before it is wrapped, so these reads do not shift the count of
    // occurrences at which the fault strikes.
    const std::vector<RunRecord> entries_before = entries_in(system);
    platform::FaultInjectingPlatform faults(system);
    const testing::InjectedRefusal& injection = *testing::injected_refusal_for(kind);
    faults.add_fault(Fault(kind, "", occurrence, injection.error));

    const std::optional<RunFailure> failure = failure_of_append(faults, entry, small_bounds);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->failure, injection.failure);
    EXPECT_TRUE(help_line(*failure).starts_with(not_written)) << help_line(*failure);
    EXPECT_EQ(system.open_handles(), 0);
    EXPECT_EQ(system.files().count(std::string(journal_work_name)), 0u);
    // A journal that this append made itself must be gone again whichever operation failed, the
    // closing flush of the directory included.
    if (!before) {
      EXPECT_EQ(system.files().count(journal), 0u);
      continue;
    }
    const std::vector<RunRecord> entries_after = entries_in(system);
    ASSERT_FALSE(entries_after.empty());
    EXPECT_TRUE(std::equal(entries_after.begin(), entries_after.end(),
                           entries_before.end() - entries_after.size()));
    // The shortened journal has taken the journal's place when only the directory's flush
    // after the rename fails; otherwise its bytes are as before, a torn end perhaps cut off.
    if (kind == Kind::flush && reference[index].name == ".") continue;
    // In the scene with a torn end, a failure may come before or after the torn bytes are cut off.
    // Both the untouched bytes and the whole entries alone are therefore accepted, and nothing
    // else.
    std::string whole_entries = file_header();
    for (const RunRecord& kept : entries_before) whole_entries += encode_run_record(kept);
    const std::string& after = bytes_of(system, journal);
    EXPECT_TRUE(after == *before || after == whole_entries);
  }
}

// The list read from its file by the append: a small one in the entry's one write, a large
// one copied a block at a time; the journal's bytes are those of the entry holding the list.
// Every operation of the copy failing in turn leaves no journal and nothing open.
TEST(UndoJournal, ReadsTheListFromItsFileAndCopiesALargeOneInBlocks) {
  for (const std::size_t list_size : {std::size_t{100}, std::size_t{(700u << 10) + 3}}) {
    SCOPED_TRACE(list_size);
    RunRecord entry = entry_numbered(7, list_size);
    std::string list = entry.list_bytes;
    // A zero byte in the middle of the list would show up a copy that treats the bytes as a C
    // string and stops there.
    list[list.size() / 2] = '\0';
    entry.list_bytes = list;
    // The append gets the entry without its list and the file to read it from, while `entry` with
    // the list in memory gives the expected bytes. Both ways have to encode to the same journal.
    RunRecord without_list = entry;
    without_list.list_bytes.clear();

    MemoryPlatform system;
    bytes_of(system, "VOXLIST.LST") = list;
    platform::FaultInjectingPlatform faults(system);
    append_journal_record(faults, without_list, ListFile{"VOXLIST.LST", {}});
    EXPECT_EQ(bytes_of(system, journal), file_header() + encode_run_record(entry));
    EXPECT_EQ(count_of(faults, Kind::write, journal), list_size < 1000 ? 1 : 5);
    EXPECT_EQ(system.open_handles(), 0);

    const auto reference = faults.operations();
    // The recorded operations include those on the list's own file, so a failed read of the list
    // halfway through a large copy is among the cases; the half-written journal must then be
    // removed.
    for (std::size_t index = 0; index < reference.size(); ++index) {
      SCOPED_TRACE("operation " + std::to_string(index));
      MemoryPlatform failing;
      bytes_of(failing, "VOXLIST.LST") = list;
      platform::FaultInjectingPlatform injected(failing);
      const testing::InjectedRefusal& injection =
          *testing::injected_refusal_for(reference[index].kind);
      injected.add_fault(Fault(reference[index].kind, "", testing::occurrence_of(reference, index),
                               injection.error));
      EXPECT_THROW(append_journal_record(injected, without_list, ListFile{"VOXLIST.LST", {}}),
                   RunFailure);
      EXPECT_EQ(failing.files().count(journal), 0u);
      EXPECT_EQ(bytes_of(failing, "VOXLIST.LST"), list);
      EXPECT_EQ(failing.open_handles(), 0);
    }
  }
}

// The appended list of 10 bytes keeps three scenes far below `small_bounds`. In the last, five
// lists of over 3000 bytes and one of over 4000 pass 20,000 with what surrounds them, and at most
// one old entry fits beside the new one in 9,000.
const AppendScene append_scenes[] = {
    {"NewJournal", [](MemoryPlatform&) {}, 10, false},
    {"ExistingJournal", [](MemoryPlatform& s) { bytes_of(s, journal) = whole_journal(2, 10); }, 10,
     false},
    {"TornTail",
     [](MemoryPlatform& s) {
       // Thirty bytes off the end tear the third entry and leave the first two whole.
       const std::string whole = whole_journal(3, 10);
       bytes_of(s, journal) = whole.substr(0, whole.size() - 30);
     },
     10, false},
    {"Shortening", [](MemoryPlatform& s) { bytes_of(s, journal) = whole_journal(5, 3000); }, 4000,
     true},
};

INSTANTIATE_TEST_SUITE_P(Cases, UndoJournalFaults, ::testing::ValuesIn(append_scenes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brenthusk

namespace brenthusk {
namespace {

// The system's own files, in a scratch directory: the same bytes as in memory.
TEST(UndoJournalOnTheSystem, WritesTheSameBytesAsInMemory) {
  testing::SystemDirectory directory;
  append_journal_record(directory.platform(), entry_numbered(1));
  append_journal_record(directory.platform(), entry_numbered(2));
  // Compares the whole directory, so a work file or a second journal left behind would fail the
  // test too.
  EXPECT_EQ(directory.contents(),
            (testing::Files{{journal, file_header() + encode_run_record(entry_numbered(1)) +
                                          encode_run_record(entry_numbered(2))}}));
}

// Shortening renames the new journal over the open-then-closed old one, which Windows allows
// only for closed files.
TEST(UndoJournalOnTheSystem, IsShortenedThroughARename) {
  testing::SystemDirectory directory;
  // Six entries with lists of over 300 bytes pass 2,000 bytes, so at least one shortening happens
  // on the real file system before the loop ends.
  const JournalBounds bounds{2000, 1000};
  for (int number = 1; number <= 6; ++number) {
    append_journal_record(directory.platform(), entry_numbered(number, 300), bounds);
  }
  const std::vector<RunRecord> kept = entries_in(directory.platform());
  ASSERT_FALSE(kept.empty());
  EXPECT_LT(kept.size(), 6u);
  EXPECT_EQ(kept.back(), entry_numbered(6, 300));
  EXPECT_EQ(directory.contents().size(), 1u) << "the journal alone";
}

#ifndef _WIN32
// A journal that is a link is not written through, and a FIFO is neither opened to wait for a
// writer nor written: refused as every file of the run is.
TEST(UndoJournalOnTheSystem, RefusesALinkAndAFifo) {
  testing::SystemDirectory directory;
  directory.make("elsewhere.dat", "kept");
  // The link's target exists and could be written, so only the refusal of links keeps "kept"
  // unchanged. The names are relative, which needs the scratch directory to be the working
  // directory.
  std::filesystem::create_symlink("elsewhere.dat", journal);
  const std::optional<RunFailure> linked =
      failure_of_append(directory.platform(), entry_numbered(1));
  ASSERT_TRUE(linked);
  EXPECT_EQ(linked->failure, Failure::path_file_access_error);
  EXPECT_TRUE(std::filesystem::is_symlink(journal));
  EXPECT_EQ(directory.contents()["elsewhere.dat"], "kept");

  // Removes the link and not its target; mkfifo fails where the name is already taken.
  std::filesystem::remove(journal);
  ASSERT_EQ(::mkfifo(journal.c_str(), 0644), 0);
  // Opening a FIFO for writing normally blocks until someone reads from it, so an append that did
  // this would hang the test here instead of failing it.
  const std::optional<RunFailure> fifo = failure_of_append(directory.platform(), entry_numbered(1));
  ASSERT_TRUE(fifo);
  EXPECT_EQ(fifo->failure, Failure::device_unavailable);
  EXPECT_EQ(help_line(*fifo),
            "brenthusk: the run keeps an undo journal and could not write it, so nothing was "
            "changed: opening '!UNDO.DAT': it is not an ordinary file; the name must stand for an "
            "ordinary file, on a drive that exists\n");
}
#endif

}  // namespace
}  // namespace brenthusk
