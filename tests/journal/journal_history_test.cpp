// brenthusk --history: the runs the journal holds, newest first, from their summaries; runs a
// shortening dropped, told by the run, by --history and by --undo at the bottom; and a journal
// of 1.1.0, which records no drop.
#include "run/history_lines.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/entry.h"
#include "journal/journal_append.h"
#include "journal/journal_framing.h"
#include "platform/faults/fault_injecting_platform.h"
#include "platform/memory/memory_platform.h"
#include "platform/platform_wrapper.h"
#include "services/shown_text.h"
#include "support/fixture_files.h"
#include "support/memory_files.h"

namespace brenthusk {
namespace {

using platform::FaultInjectingPlatform;
using platform::MemoryPlatform;
using Kind = FaultInjectingPlatform::Fault::Kind;

const std::string journal = "!UNDO.DAT";

// A list of `records` records, on tiles 300 on (TILES001.ART).
std::string list_of(int records) {
  std::string list;
  for (int index = 0; index < records; ++index) {
    list += "M" + std::to_string(index) + ".KVX,5,1," + std::to_string(300 + index) + ",3\r\n";
  }
  return list;
}

void run_list(MemoryPlatform& system, const std::string& list) {
  testing::lay_out_run(system, list);
  ASSERT_EQ(run_brenthusk(system, {}), 0) << system.standard_error();
}

struct Looked {
  int status;
  std::string output;
  std::string error;
};

// What --history tells, through `system`, of the directory `memory` holds.
Looked history_of(platform::Platform& system, MemoryPlatform& memory) {
  const std::size_t output_before = memory.standard_output().size();
  const std::size_t error_before = memory.standard_error().size();
  const int status = run_brenthusk(system, {"--history"});
  return {status, memory.standard_output().substr(output_before),
          memory.standard_error().substr(error_before)};
}

// Day `day` of 1970 (0 the first) at midnight, as --history shows it in UTC.
std::string day_text(std::uint64_t day) {
  return "1970-01-" + std::string(day < 9 ? "0" : "") + std::to_string(day + 1) + " 00:00:00";
}

std::map<std::string, std::string> contents(MemoryPlatform& system) {
  std::map<std::string, std::string> files;
  for (const auto& [name, file] : system.files()) files[name] = file.bytes;
  return files;
}

// The first run finds only SURFACE.DAT and makes the rest; the later ones find them all.
TEST(JournalHistory, ListsTheRunsNewestFirstAndOneFewerAfterAnUndo) {
  MemoryPlatform system;
  system.files()["surface.dat"].bytes = std::string(400, '\0');
  run_list(system, list_of(1));
  run_list(system, list_of(2));
  run_list(system, list_of(3));
  const std::string header(history_header);
  const std::string all = "surface.dat,VOXEL.DAT,TILES001.ART,!SUMMARY.TXT -\n";
  const std::string newest = "1 1970-01-01 00:00:00 3 VOXLIST.LST " + all;
  const std::string middle = "2 1970-01-01 00:00:00 2 VOXLIST.LST " + all;
  const std::string first_run =
      "1970-01-01 00:00:00 1 VOXLIST.LST surface.dat VOXEL.DAT,TILES001.ART,!SUMMARY.TXT\n";

  const auto before = contents(system);
  const int clears_before = system.screen_clears();
  FaultInjectingPlatform faults(system);
  const Looked three = history_of(faults, system);
  EXPECT_EQ(three.status, 0);
  EXPECT_EQ(three.output, header + newest + middle + "3 " + first_run);
  EXPECT_EQ(three.error, "");
  // Only read: nothing written or locked, no screen cleared, no key awaited.
  EXPECT_EQ(contents(system), before);
  for (const auto& operation : faults.operations()) {
    EXPECT_TRUE(operation.kind == Kind::inspect || operation.kind == Kind::open ||
                operation.kind == Kind::length || operation.kind == Kind::seek ||
                operation.kind == Kind::read || operation.kind == Kind::close)
        << static_cast<int>(operation.kind);
  }
  EXPECT_EQ(system.screen_clears(), clears_before);
  EXPECT_EQ(system.keys_awaited(), 0);
  EXPECT_EQ(system.open_handles(), 0);

  ASSERT_EQ(run_brenthusk(system, {"--undo"}), 0) << system.standard_error();
  EXPECT_EQ(history_of(system, system).output,
            header + "1 1970-01-01 00:00:00 2 VOXLIST.LST " + all + "2 " + first_run);
}

TEST(JournalHistory, SaysSoWhenThereIsNoJournalOrNoRunInIt) {
  MemoryPlatform system;
  Looked none = history_of(system, system);
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.output, "none: there is no undo journal (!UNDO.DAT) here\n");

  system.files()[journal].bytes = journal_format::file_header();
  none = history_of(system, system);
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.output, "none: the undo journal " + shown_item_text(journal) + " holds no run\n");
}

// A journal that is not ours is refused as the run refuses it; a FIFO is never opened.
TEST(JournalHistory, RefusesWhatIsNoJournalOfOursChangingNothing) {
  MemoryPlatform system;
  system.files()[journal].bytes = "not a journal at all, but a person's notes";
  const Looked foreign = history_of(system, system);
  EXPECT_EQ(foreign.status, 75);
  EXPECT_EQ(foreign.output, "");
  EXPECT_NE(foreign.error.find("is not an undo journal of brenthusk"), std::string::npos);
  EXPECT_EQ(system.files()[journal].bytes, "not a journal at all, but a person's notes");
}

// A run's entry of this tool, told apart by its list, with a list of `size` bytes.
RunRecord entry_numbered(int number, std::size_t size) {
  RunRecord entry;
  entry.run_time = std::int64_t{number} * 86'400'000'000'000;  // day `number` of 1970
  entry.record_count = 1;
  entry.files.push_back({"SURFACE.DAT", true, 8, 9, {{6, "\x01\x02", "\x03\x04\x05"}}, {}});
  entry.report_entry = "!SUMMARY.TXT";
  entry.list_entry = "VOXLIST.LST";
  entry.list_bytes = "LIST" + std::to_string(number) + std::string(size, '.');
  entry.files[0].old_permissions = 0644;
  entry.list_permissions = 0644;
  return entry;
}

// With a small bound: each shortening records the runs it dropped, the count of those before
// carried forward, and says how many it dropped itself.
TEST(JournalHistory, TellsTheRunsDroppedInTheHistoryAndAtTheBottomOfTheStack) {
  MemoryPlatform system;
  constexpr JournalBounds bounds{20000, 9000};
  std::uint64_t told = 0;
  for (int number = 1; number <= 12; ++number) {
    told += append_journal_record(system, entry_numbered(number, 3000), bounds).count;
  }
  const Looked looked = history_of(system, system);
  ASSERT_EQ(looked.status, 0);
  // Every shortening keeps the newest two or three entries of some 3 KB.
  const std::vector<std::string> lines = [&] {
    std::vector<std::string> split;
    for (std::size_t from = 0; from < looked.output.size();) {
      const std::size_t end = looked.output.find('\n', from);
      split.push_back(looked.output.substr(from, end - from));
      from = end + 1;
    }
    return split;
  }();
  ASSERT_GE(lines.size(), 3u);
  const std::size_t kept = lines.size() - 2;
  const std::uint64_t dropped = 12 - kept;
  EXPECT_EQ(lines[1], "1 " + day_text(12) + " 1 VOXLIST.LST SURFACE.DAT !SUMMARY.TXT");
  EXPECT_EQ(told, dropped);
  EXPECT_EQ(lines.back(), "dropped " + std::to_string(dropped) + " " + day_text(dropped) +
                              ": older runs, no longer in the journal, that stay applied and "
                              "can no longer be undone");

  // --undo takes back the runs kept, then says what stays applied; the record stays.
  for (std::size_t undo = 0; undo < kept; ++undo) {
    system.files().erase("VOXLIST.LST");
    system.files()["SURFACE.DAT"].bytes = std::string("\0\0\0\0\0\0\x03\x04\x05", 9);
    ASSERT_EQ(run_brenthusk(system, {"--undo"}), 0) << system.standard_error();
  }
  const std::size_t error_before = system.standard_error().size();
  EXPECT_EQ(run_brenthusk(system, {"--undo"}), 3);
  EXPECT_EQ(system.standard_error().substr(error_before),
            "brenthusk: nothing to undo: the undo journal holds no run; " +
                std::to_string(dropped) + " older runs (the newest from " + day_text(dropped) +
                ") were dropped from it when it reached its bound, and stay applied\n");
  EXPECT_EQ(history_of(system, system).output, "none: the undo journal " +
                                                   shown_item_text(journal) + " holds no run\n" +
                                                   lines.back() + "\n");
}

// What a stopped run or undo, or damage, left is told on a line of its own; the runs that can
// be read are listed.
// One run dropped is told in the singular, several in the plural.
TEST(JournalHistory, TellsOneRunDroppedAndSeveralInTheirOwnNumber) {
  MemoryPlatform system;
  struct Case {
    std::uint64_t count;
    const char* by_run;
    const char* no_run_left;
  };
  const Case cases[] = {
      {1, "1 older run was dropped from it: it stays applied and can",
       "1 older run was dropped from it when it reached its bound, and stays applied"},
      {2, "2 older runs were dropped from it: they stay applied and can",
       "2 older runs were dropped from it when it reached its bound, and stay applied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    const RunsDropped dropped{c.count, 0};
    EXPECT_NE(dropped_by_run_line(system, dropped).find(c.by_run), std::string::npos)
        << dropped_by_run_line(system, dropped);
    EXPECT_TRUE(no_run_left_text(system, dropped).ends_with(c.no_run_left))
        << no_run_left_text(system, dropped);
  }
}

TEST(JournalHistory, TellsAnUnfinishedEntryDamageAndAStoppedUndo) {
  // The lines of the runs of entries 3, 2 and 1, numbered newest first.
  const auto run_line = [](int number, int entry) {
    return std::to_string(number) + " " + day_text(entry) +
           " 1 VOXLIST.LST SURFACE.DAT !SUMMARY.TXT\n";
  };
  std::string whole = journal_format::file_header();
  std::vector<std::uint64_t> ends;
  for (int number = 1; number <= 3; ++number) {
    whole += journal_format::encode_run_record(entry_numbered(number, 10));
    ends.push_back(whole.size());
  }
  {
    MemoryPlatform system;
    system.files()[journal].bytes = whole.substr(0, ends[1] + 100);
    EXPECT_EQ(history_of(system, system).output,
              "unfinished " + std::to_string(ends[1]) +
                  ": the journal ends in a record a stopped run or undo left unfinished; "
                  "brenthusk --undo looks at it first\n" +
                  std::string(history_header) + run_line(1, 2) + run_line(2, 1));
  }
  {
    MemoryPlatform system;
    std::string damaged = whole;
    damaged[journal_format::file_header_size + 9] ^= 1;  // the oldest entry's header
    system.files()[journal].bytes = damaged;
    const Looked looked = history_of(system, system);
    EXPECT_EQ(looked.status, 0);
    EXPECT_EQ(looked.output, std::string(history_header) + run_line(1, 3) + run_line(2, 2) +
                                 "damaged " + std::to_string(ends[0]) +
                                 ": the journal is damaged there; the runs from there on are "
                                 "not shown, and brenthusk --undo refuses it\n");
  }
  {
    MemoryPlatform system;
    run_list(system, list_of(1));
    run_list(system, list_of(2));
    FaultInjectingPlatform faults(system);
    faults.add_fault(FaultInjectingPlatform::Fault(Kind::write, "!SUMMARY.TXT"));
    ASSERT_NE(run_brenthusk(faults, {"--undo"}), 0);
    const std::vector<std::string> lines = [&] {
      std::vector<std::string> split;
      std::istringstream in(history_of(system, system).output);
      for (std::string line; std::getline(in, line);) split.push_back(line);
      return split;
    }();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0],
              "stopped: the undo of run 1 was stopped; brenthusk --undo finishes it and takes "
              "back no other run");
    EXPECT_TRUE(lines[2].starts_with("1 1970-01-01 00:00:00 2 "));
    ASSERT_EQ(run_brenthusk(system, {"--undo"}), 0) << system.standard_error();
    EXPECT_EQ(history_of(system, system).output.find("stopped"), std::string::npos);
  }
}

// A whole, well-framed record whose run names files no run writes was never written by one:
// damaged from there, its names (a terminal's escape, a NUL, a path) never shown.
TEST(JournalHistory, TellsARecordNamingFilesNoRunWritesAsDamage) {
  const struct {
    const char* name;
    void (*rename)(RunRecord&);
  } cases[] = {
      {"AnEscape", [](RunRecord& run) { run.files[0].entry = "\x1b]0;owned\x07SURFACE.DAT"; }},
      {"ANul", [](RunRecord& run) { run.files[0].entry = std::string("SURFACE.DAT\0x", 13); }},
      {"APath", [](RunRecord& run) { run.files[0].entry = "../SURFACE.DAT"; }},
      {"AListElsewhere", [](RunRecord& run) { run.list_entry = "/tmp/VOXLIST.LST"; }},
      {"AReportTwice", [](RunRecord& run) { run.files[0].entry = "!summary.txt"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string whole = journal_format::file_header();
    whole += journal_format::encode_run_record(entry_numbered(1, 10));
    const std::size_t crafted_at = whole.size();
    RunRecord crafted = entry_numbered(2, 10);
    c.rename(crafted);
    whole += journal_format::encode_run_record(crafted);
    whole += journal_format::encode_run_record(entry_numbered(3, 10));
    MemoryPlatform system;
    system.files()[journal].bytes = whole;
    const Looked looked = history_of(system, system);
    EXPECT_EQ(looked.status, 0);
    EXPECT_EQ(looked.output, std::string(history_header) + "1 " + day_text(3) +
                                 " 1 VOXLIST.LST SURFACE.DAT !SUMMARY.TXT\n"
                                 "damaged " +
                                 std::to_string(crafted_at) +
                                 ": the journal is damaged there; the runs from there on are "
                                 "not shown, and brenthusk --undo refuses it\n");
  }
}

// Counts the bytes every read gives.
class CountingReads : public platform::PlatformWrapper {
 public:
  using PlatformWrapper::PlatformWrapper;
  platform::TransferResult read_file(platform::FileHandle file, char* data,
                                     std::size_t size) override {
    const platform::TransferResult read = PlatformWrapper::read_file(file, data, size);
    bytes += read.count;
    return read;
  }
  std::uint64_t bytes = 0;
};

// A journal of 12 MiB is listed from the beginnings of its entries alone.
TEST(JournalHistory, ReadsTheBeginningOfEachEntryAlone) {
  MemoryPlatform system;
  std::string whole = journal_format::file_header();
  for (int number = 1; number <= 12; ++number) {
    whole += journal_format::encode_run_record(entry_numbered(number, 1u << 20));
  }
  system.files()[journal].bytes = whole;
  CountingReads counting(system);
  const Looked looked = history_of(counting, system);
  EXPECT_EQ(looked.status, 0);
  EXPECT_EQ(std::count(looked.output.begin(), looked.output.end(), '\n'), 13);
  EXPECT_LE(counting.bytes, 12u * 1200u) << "of " << whole.size();
}

// Journals of 1.1.0 keep neither times nor record counts, and no drop.
TEST(JournalHistory, ReadsAJournalOfTheFirstVersion) {
  for (const testing::FixtureFile& file : testing::fixture_files) {
    if (std::string(file.path) != "undo_posix/after/!UNDO.DAT") continue;
    MemoryPlatform system;
    system.files()[journal].bytes = file.bytes;
    const Looked looked = history_of(system, system);
    EXPECT_EQ(looked.status, 0);
    EXPECT_EQ(looked.output, std::string(history_header) +
                                 "1 - - - VOXLIST.LST surface.dat,!SUMMARY.TXT VOXEL.DAT,"
                                 "TILES000.ART\n");
    return;
  }
  FAIL() << "the fixture's journal is missing";
}

}  // namespace
}  // namespace brenthusk
