// --undo: a run taken back exactly, however it ended, run after run; refused, changing
// nothing, where the directory is no longer as the run left it; and every operation of an
// undo failing in turn without anything lost, a second undo then finishing it.
#include "undo/undo_run.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "journal/journal_append.h"
#include "journal/journal_framing.h"
#include "platform/faults/fault_injecting_platform.h"
#include "platform/memory/memory_platform.h"
#include "platform/platform_wrapper.h"
#include "run/run_sequence.h"
#include "support/injected_refusals.h"
#include "support/journal_bytes.h"
#include "support/memory_files.h"
#include "support/platform_directories.h"
#include "support/run_sketches.h"

namespace brenthusk {
namespace {

using Fault = platform::FaultInjectingPlatform::Fault;
using Kind = Fault::Kind;
using platform::IoError;
using platform::MemoryPlatform;
using testing::after_run;
using testing::Directory;
using testing::entry_for;
using testing::files_of;
using testing::lay_out;
using testing::RunSketch;

const std::string journal = "!UNDO.DAT";

struct Record {
  int tile;
  int surface;
  int voxel_id;
  bool spins;
};

std::string art_name(int tile) {
  std::string number = std::to_string(tile / 256);
  number.insert(0, 3 - number.size(), '0');
  return "TILES" + number + ".ART";
}

// The writes of a run of these records, in the run's order: the surface bytes, the voxel ids,
// the report, the view bytes.
RunSketch run_of(const std::vector<Record>& records, const std::string& report = "REPORT\r\n") {
  RunSketch run;
  for (const Record& r : records) {
    run.writes.push_back({"SURFACE.DAT", static_cast<std::uint64_t>(r.tile),
                          std::string(1, static_cast<char>(r.surface))});
  }
  for (const Record& r : records) {
    const auto id = static_cast<std::uint16_t>(r.voxel_id);
    run.writes.push_back({"VOXEL.DAT", 2u * static_cast<std::uint64_t>(r.tile),
                          std::string{static_cast<char>(id & 0xFF), static_cast<char>(id >> 8)}});
  }
  run.writes.push_back({"!SUMMARY.TXT", 0, report, true});
  for (const Record& r : records) {
    run.writes.push_back({art_name(r.tile), 1043u + 4u * static_cast<std::uint64_t>(r.tile % 256),
                          std::string(1, r.spins ? 'p' : '`')});
  }
  return run;
}

const std::vector<Record> some_records = {
    {450, 3, 5, false},   {300, 0, 12, true}, {257, 3, 40, true},
    {1000, 11, 7, false}, {450, 4, -2, true},  // the same tile again: the later record wins
};

// As a run does it: the entry appended before the first write, then the writes, the first
// `done` of them and `part` bytes of the next; the list deleted when the run got that far.
void journaled_run(MemoryPlatform& system, const RunSketch& run, std::size_t done,
                   std::size_t part = 0) {
  append_journal_record(system, entry_for(files_of(system), run));
  const bool committed = done == run.writes.size();
  lay_out(system, after_run(files_of(system), run, done, part, committed));
}

void complete_run(MemoryPlatform& system, const RunSketch& run) {
  journaled_run(system, run, run.writes.size());
}

const Directory list_alone = {{"VOXLIST.LST", "BARREL.KVX,5,0,450,3\r\n"}};
const Directory upper_case_game = {
    {"VOXLIST.LST", "BARREL.KVX,5,0,450,3\r\n"},
    {"SURFACE.DAT", std::string(2000, '\x01')},
    {"VOXEL.DAT", std::string(4000, '\x02')},
    {"TILES001.ART", std::string(3000, 'a')},
    {"!SUMMARY.TXT", "the report of the run before\r\n"},
};
// Lower-case names, files too short for the run, a twin spelling the run does not take.
const Directory lower_case_short_game = {
    {"voxlist.lst", "BARREL.KVX,5,0,450,3\r\n"},
    {"surface.dat", std::string(100, '\x01')},
    {"voxel.dat", std::string(901, '\x02')},
    {"tiles001.art", std::string(1819, 'a')},
    {"Tiles001.Art", "a twin"},
    {"README.TXT", "not the tool's"},
};

struct DirectoryCase {
  const char* name;
  Directory before;
};

void PrintTo(const DirectoryCase& c, std::ostream* out) {
  *out << c.name;
}

const DirectoryCase directories[] = {
    {"ListAlone", list_alone},
    {"UpperCase", upper_case_game},
    {"LowerCaseAndShort", lower_case_short_game},
};

class UndoRun : public ::testing::TestWithParam<DirectoryCase> {};

TEST_P(UndoRun, PutsTheDirectoryBackExactly) {
  MemoryPlatform system;
  lay_out(system, GetParam().before);
  complete_run(system, run_of(some_records));
  ASSERT_NE(testing::difference(files_of(system), GetParam().before), "");

  EXPECT_EQ(run_undo(system), 0);
  EXPECT_EQ(testing::difference(files_of(system), GetParam().before), "");
  EXPECT_EQ(system.standard_error(), "") << "not a terminal";
  EXPECT_EQ(system.standard_output(), "");
  EXPECT_EQ(system.open_handles(), 0);
  EXPECT_EQ(system.screen_clears(), 0);
  EXPECT_EQ(system.keys_awaited(), 0);
}

TEST_P(UndoRun, PutsBackARunStoppedAfterAnyWrite) {
  const RunSketch run = run_of(some_records);
  for (std::size_t done = 0; done <= run.writes.size(); ++done) {
    for (std::size_t part = 0; part < 2; ++part) {
      SCOPED_TRACE(std::to_string(done) + " writes and " + std::to_string(part) + " bytes");
      MemoryPlatform system;
      lay_out(system, GetParam().before);
      journaled_run(system, run, done, part);
      ASSERT_EQ(run_undo(system), 0) << system.standard_error();
      EXPECT_EQ(testing::difference(files_of(system), GetParam().before), "");
    }
  }
}

TEST_P(UndoRun, WalksBackRunByRun) {
  MemoryPlatform system;
  lay_out(system, GetParam().before);
  const auto [list_name, list] =
      *std::find_if(GetParam().before.begin(), GetParam().before.end(), [](const auto& entry) {
        return platform::same_name_ignoring_case(entry.first, "VOXLIST.LST");
      });
  complete_run(system, run_of(some_records));
  system.files()[list_name].bytes = list;  // the same list, applied again
  const Directory after_first = files_of(system);
  complete_run(system, run_of({{451, 9, 1, true}, {2000, 2, 3, false}}, "SECOND\r\n"));

  EXPECT_EQ(run_undo(system), 0) << system.standard_error();
  EXPECT_EQ(testing::difference(files_of(system),
                                testing::with_list_put_back(after_first, list_name, list, system)),
            "");
  EXPECT_EQ(run_undo(system), 0) << system.standard_error();
  EXPECT_EQ(testing::difference(files_of(system), GetParam().before), "");
  EXPECT_EQ(run_undo(system), 3);
  EXPECT_EQ(system.standard_error(),
            "brenthusk: nothing to undo: there is no undo journal "
            "('!UNDO.DAT') here\n");
}

// The second run's list is put back by the first undo and stands where the first run's list
// belongs: the tool put it there, so the second undo replaces it, under the first list's
// spelling. Changed since by the user, it is the user's, and the undo refuses.
TEST_P(UndoRun, TakesBackTwoRunsWithDifferentLists) {
  for (const bool changed_since : {false, true}) {
    SCOPED_TRACE(changed_since ? "second list changed since" : "second list as put back");
    MemoryPlatform system;
    lay_out(system, GetParam().before);
    complete_run(system, run_of(some_records));
    system.files()["VOXLIST.LST"].bytes = "the second list\r\n";
    complete_run(system, run_of({{451, 9, 1, true}}, "SECOND\r\n"));
    EXPECT_EQ(run_undo(system), 0);
    if (changed_since) system.files()["VOXLIST.LST"].bytes = "the second list, edited\r\n";
    const Directory second_list_back = files_of(system);
    if (changed_since) {
      EXPECT_EQ(run_undo(system), 1);
      EXPECT_EQ(testing::difference(files_of(system), second_list_back), "");
      system.files().erase("VOXLIST.LST");
    }
    EXPECT_EQ(run_undo(system), 0) << system.standard_error();
    EXPECT_EQ(testing::difference(files_of(system), GetParam().before), "");
  }
}

// A run between the two undos applied the list the first undo put back; its own undo puts
// it back again, so that the undo of the run before still replaces it.
TEST_P(UndoRun, TakesBackARunAppliedToTheListAnUndoPutBack) {
  MemoryPlatform system;
  lay_out(system, GetParam().before);
  complete_run(system, run_of(some_records));
  system.files()["VOXLIST.LST"].bytes = "the second list\r\n";
  complete_run(system, run_of({{451, 9, 1, true}}, "SECOND\r\n"));
  ASSERT_EQ(run_undo(system), 0);
  Directory second_list_back = files_of(system);
  complete_run(system, run_of({{452, 9, 1, true}}, "THIRD\r\n"));
  ASSERT_EQ(run_undo(system), 0) << system.standard_error();
  // The record takes the older's place, naming the list's file as it now stands, put back anew.
  ListRecord older;
  older.entry = "VOXLIST.LST";
  const std::size_t record_size = journal_format::encode_list_record(older).size();
  second_list_back[journal].resize(second_list_back[journal].size() - record_size);
  EXPECT_EQ(testing::difference(files_of(system),
                                testing::with_list_put_back(second_list_back, "VOXLIST.LST",
                                                            "the second list\r\n", system)),
            "")
      << "the newer record takes the older's place";
  ASSERT_EQ(run_undo(system), 0) << system.standard_error();
  EXPECT_EQ(testing::difference(files_of(system), GetParam().before), "");
}

// The second run stopped before its list went: the list it read still stands, and its undo
// records it, so that the run before is undone too. Saved anew while that undo works, the list
// is the person's: never recorded, kept, and the next undo refuses, naming it.
TEST(UndoRun, RecordsAListLeftStandingOnlyWhileItIsTheFileLookedAt) {
  for (const bool saved_meanwhile : {false, true}) {
    SCOPED_TRACE(saved_meanwhile ? "saved meanwhile" : "left alone");
    MemoryPlatform system;
    lay_out(system, upper_case_game);
    complete_run(system, run_of(some_records));
    system.files()["VOXLIST.LST"].bytes = "the second list\r\n";
    const Directory after_first = files_of(system);
    const RunSketch second = run_of({{451, 9, 1, true}}, "SECOND\r\n");
    journaled_run(system, second, second.writes.size() - 1);
    {
      platform::FaultInjectingPlatform faults(system);
      // The intent's flush: everything is looked at, nothing put back yet.
      Fault saved(Kind::flush, journal);
      saved.meanwhile = [&system] {
        system.files().erase("VOXLIST.LST");
        system.files()["VOXLIST.LST"].bytes = "saved meanwhile\r\n";
      };
      if (saved_meanwhile) faults.add_fault(saved);
      ASSERT_EQ(run_undo(faults), saved_meanwhile ? 70 : 0) << system.standard_error();
    }
    if (saved_meanwhile) {
      const Directory kept = files_of(system);
      EXPECT_EQ(kept.at("VOXLIST.LST"), "saved meanwhile\r\n");
      EXPECT_EQ(run_undo(system), 1);
      EXPECT_NE(system.standard_error().find("\"VOXLIST.LST\" is a list saved since the run"),
                std::string::npos)
          << system.standard_error();
      EXPECT_EQ(testing::difference(files_of(system), kept), "");
      continue;
    }
    EXPECT_EQ(testing::difference(files_of(system),
                                  testing::with_list_put_back(after_first, "VOXLIST.LST",
                                                              "the second list\r\n", system)),
              "");
    ASSERT_EQ(run_undo(system), 0) << system.standard_error();
    EXPECT_EQ(testing::difference(files_of(system), upper_case_game), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, UndoRun, ::testing::ValuesIn(directories),
                         [](const auto& info) { return std::string(info.param.name); });

// Generated directories and lists: files missing, short or in either case, tiles repeated,
// runs stopped anywhere, one run or two; the undo always leaves the directory as it was.
TEST(UndoRun, PutsBackGeneratedDirectoriesWhereverTheirRunsStopped) {
  std::mt19937 random(2112);
  const auto below = [&](int count) { return static_cast<int>(random() % count); };
  for (int trial = 0; trial < 300; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    Directory before;
    const bool lower = below(2) == 1;
    const auto named = [&](const std::string& name) {
      return lower ? platform::lower_case(name) : name;
    };
    before[named("VOXLIST.LST")] = "LIST " + std::to_string(trial);
    for (const char* name :
         {"SURFACE.DAT", "VOXEL.DAT", "TILES000.ART", "TILES001.ART", "TILES002.ART"}) {
      if (below(3) == 0) continue;
      std::string bytes(static_cast<std::size_t>(below(2200)), '\0');
      for (char& byte : bytes) byte = static_cast<char>(below(256));
      before[named(name)] = bytes;
    }
    if (below(2) == 0) before[named("!SUMMARY.TXT")] = "old report";
    std::vector<Record> records;
    for (int count = 1 + below(12); count > 0; --count) {
      records.push_back({below(700), below(256), below(65536) - 32768, below(2) == 1});
    }
    const RunSketch run = run_of(records, "REPORT " + std::to_string(trial));
    MemoryPlatform system;
    lay_out(system, before);
    const bool twice = below(4) == 0;
    if (twice) {
      complete_run(system, run_of({{below(700), 1, 1, false}}, "FIRST"));
      system.files()[named("VOXLIST.LST")].bytes = "LIST " + std::to_string(trial);
    }
    const Directory before_last = files_of(system);
    const auto done = static_cast<std::size_t>(below(static_cast<int>(run.writes.size()) + 1));
    journaled_run(system, run, done, static_cast<std::size_t>(below(2)));
    ASSERT_EQ(run_undo(system), 0) << system.standard_error();
    // The run's list, put back or left standing, is recorded when an older run stays in the
    // journal.
    const bool list_put_back = twice;
    ASSERT_EQ(testing::difference(files_of(system),
                                  list_put_back ? testing::with_list_put_back(
                                                      before_last, named("VOXLIST.LST"),
                                                      "LIST " + std::to_string(trial), system)
                                                : before_last),
              "");
    if (twice) {
      ASSERT_EQ(run_undo(system), 0) << system.standard_error();
      ASSERT_EQ(testing::difference(files_of(system), before), "");
    }
  }
}

struct Refusal {
  const char* name;
  std::function<void(Directory&)> change;
  const char* told;  // what the line on standard error says of the difference
};

void PrintTo(const Refusal& c, std::ostream* out) {
  *out << c.name;
}

class UndoRefusal : public ::testing::TestWithParam<Refusal> {};

// The game files of upper_case_game after run_of(some_records): tile 450 holds surface 4 and
// voxel id -2, the file of tile 1000 (TILES003.ART) was created.
TEST_P(UndoRefusal, RefusesNamingTheFirstDifference) {
  MemoryPlatform system;
  lay_out(system, upper_case_game);
  complete_run(system, run_of(some_records));
  Directory changed = files_of(system);
  GetParam().change(changed);
  lay_out(system, changed);

  EXPECT_EQ(run_undo(system), 1);
  EXPECT_EQ(testing::difference(files_of(system), changed), "");
  EXPECT_EQ(system.standard_error(), std::string("brenthusk: cannot undo the last run: ") +
                                         GetParam().told + "; nothing was changed\n");
  EXPECT_EQ(system.open_handles(), 0);
}

const Refusal refusals[] = {
    {"ByteChangedSince", [](Directory& d) { d["SURFACE.DAT"][450] = 9; },
     "\"SURFACE.DAT\" holds 0x09 at offset 450, where the run found 0x01 and left 0x04: it has "
     "changed since"},
    {"GapByteChangedSince", [](Directory& d) { d["TILES003.ART"][10] = 'x'; },
     "\"TILES003.ART\" holds 0x78 at offset 10, where the run left a zero byte: it has changed "
     "since"},
    {"LongerSince", [](Directory& d) { d["TILES003.ART"] += 'x'; },
     "\"TILES003.ART\" is 1973 bytes long, where the run found 0 bytes and left 1972: it has "
     "changed since"},
    {"ShorterSince", [](Directory& d) { d["VOXEL.DAT"].resize(3999); },
     "\"VOXEL.DAT\" is 3999 bytes long, where the run found and left 4000 bytes: it has changed "
     "since"},
    {"RemovedSince", [](Directory& d) { d.erase("TILES001.ART"); },
     "\"TILES001.ART\" is missing, where the run found 3000 bytes: it has changed since"},
    {"ListSavedAnew", [](Directory& d) { d["VOXLIST.LST"] = "BARREL.KVX,6,0,450,3\r\n"; },
     "\"VOXLIST.LST\" is a list saved since the run, where the undo puts the run's list back; "
     "move it away, then run brenthusk --undo again"},
    {"ListEmpty", [](Directory& d) { d["VOXLIST.LST"] = ""; },
     "\"VOXLIST.LST\" is an empty list, where the undo puts the run's list back; move it away, "
     "then run brenthusk --undo again"},
    {"ListPrefix", [](Directory& d) { d["VOXLIST.LST"] = "BARREL.KVX,5"; },
     "\"VOXLIST.LST\" holds only the beginning of the list the run applied, where the undo puts "
     "the run's list back; move it away, then run brenthusk --undo again"},
    {"ReportNotesAppended", [](Directory& d) { d["!SUMMARY.TXT"] += "my notes\r\n"; },
     "'!SUMMARY.TXT' is not the report the run wrote: it has changed since; move it away, "
     "then run brenthusk --undo again"},
};

INSTANTIATE_TEST_SUITE_P(Cases, UndoRefusal, ::testing::ValuesIn(refusals),
                         [](const auto& info) { return std::string(info.param.name); });

// What a step of the undo would meet half-way, where it could be known before: raised before
// anything changes, the journal kept, and once it is put right the undo puts everything back.
struct Obstacle {
  const char* name;
  std::function<void(MemoryPlatform&, bool)> set;  // puts the obstacle there, or takes it away
  const char* named;                               // the file the failure names
};

void PrintTo(const Obstacle& c, std::ostream* out) {
  *out << c.name;
}

class UndoObstacle : public ::testing::TestWithParam<Obstacle> {};

TEST_P(UndoObstacle, RefusesBeforeChangingAnything) {
  MemoryPlatform system;
  lay_out(system, upper_case_game);
  complete_run(system, run_of(some_records));
  GetParam().set(system, true);
  const Directory before_undo = files_of(system);

  EXPECT_EQ(run_undo(system), failure_number(Failure::path_file_access_error));
  EXPECT_EQ(testing::difference(files_of(system), before_undo), "");
  EXPECT_NE(system.standard_error().find(GetParam().named), std::string::npos)
      << system.standard_error();
  EXPECT_NE(system.standard_error().find("the undo changed nothing"), std::string::npos);
  EXPECT_EQ(system.open_handles(), 0);

  GetParam().set(system, false);
  EXPECT_EQ(run_undo(system), 0) << system.standard_error();
  EXPECT_EQ(testing::difference(files_of(system), upper_case_game), "");
}

const Obstacle obstacles[] = {
    // The run made TILES003.ART, which goes first, and removed the list, which comes back.
    {"DirectoryTakesNoNewEntries",
     [](MemoryPlatform& system, bool there) { system.set_creatable(!there); }, "TILES003.ART"},
    {"ReportOfSeveralNames",
     [](MemoryPlatform& system, bool there) {
       system.files()["!SUMMARY.TXT"].links = there ? 2 : 1;
     },
     "!SUMMARY.TXT"},
};

INSTANTIATE_TEST_SUITE_P(Cases, UndoObstacle, ::testing::ValuesIn(obstacles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UndoRun, TakesTheVeryListTheRunAppliedSavedAgainForNoObstacle) {
  MemoryPlatform system;
  lay_out(system, lower_case_short_game);
  complete_run(system, run_of(some_records));
  system.files()["VOXLIST.LST"].bytes = lower_case_short_game.at("voxlist.lst");
  EXPECT_EQ(run_undo(system), 0);
  Directory expected = lower_case_short_game;
  expected.erase("voxlist.lst");
  expected["VOXLIST.LST"] = lower_case_short_game.at("voxlist.lst");
  EXPECT_EQ(testing::difference(files_of(system), expected), "");
}

// A stopped undo may have put back only the beginning of the old report, also where it put no
// list back: the saved list stood under another spelling.
TEST(UndoRun, FinishesAReportHalfPutBackWhereTheListStoodUnderAnotherSpelling) {
  MemoryPlatform system;
  lay_out(system, upper_case_game);
  complete_run(system, run_of(some_records));
  system.files()["voxlist.lst"].bytes = upper_case_game.at("VOXLIST.LST");
  {
    platform::FaultInjectingPlatform faults(system);
    faults.add_fault(Fault(Kind::write, "!SUMMARY.TXT", 1, IoError::disk_full, 5));
    EXPECT_NE(run_undo(faults), 0);
  }
  ASSERT_EQ(system.files()["!SUMMARY.TXT"].bytes, "the r");
  EXPECT_EQ(run_undo(system), 0) << system.standard_error();
  Directory expected = upper_case_game;
  expected.erase("VOXLIST.LST");
  expected["voxlist.lst"] = upper_case_game.at("VOXLIST.LST");
  EXPECT_EQ(testing::difference(files_of(system), expected), "");
}

// Also where no journal could be created: an undo never creates one.
TEST(UndoRun, FindsNothingToUndoWithoutAJournalOrInAnEmptyOne) {
  const struct {
    const char* name;
    bool empty_journal;
    bool creatable;
  } cases[] = {
      {"no journal", false, true},
      {"an empty journal", true, true},
      {"no journal, in a directory that takes no new entry", false, false},
  };
  for (const auto& example : cases) {
    SCOPED_TRACE(example.name);
    MemoryPlatform system;
    Directory directory = upper_case_game;
    if (example.empty_journal) directory[journal] = journal_format::file_header();
    lay_out(system, directory);
    system.set_creatable(example.creatable);
    EXPECT_EQ(run_undo(system), 3);
    EXPECT_EQ(testing::difference(files_of(system), directory), "");
    EXPECT_NE(system.standard_error().find("brenthusk: nothing to undo"), std::string::npos);
  }
}

// A run stopped while it wrote its entry patched nothing: its beginning of an entry goes,
// cut off at any byte past the summary that names its files, and the directory is as before
// that run, the journal as before it too (3, nothing undone). Too little of it to name the
// files is refused, changing nothing (1). The second run read a list, which is there still.
TEST(UndoRun, RemovesTheBeginningOfAnEntryThatAStoppedRunLeft) {
  MemoryPlatform system;
  lay_out(system, upper_case_game);
  complete_run(system, run_of(some_records));
  Directory after_first = files_of(system);
  after_first["VOXLIST.LST"] = "the second list\r\n";
  const std::string second =
      journal_format::encode_run_record(entry_for(after_first, run_of({{5, 5, 5, false}})));
  system.set_error_terminal(true);
  std::size_t first_discarded = second.size();
  for (std::size_t length = 1; length < second.size(); ++length) {
    SCOPED_TRACE(length);
    Directory torn = after_first;
    torn[journal] += second.substr(0, length);
    lay_out(system, torn);
    const int status = run_undo(system);
    if (status == 1) {
      ASSERT_EQ(first_discarded, second.size()) << "refused only before the summary";
      ASSERT_EQ(testing::difference(files_of(system), torn), "");
      continue;
    }
    ASSERT_EQ(status, 3);
    first_discarded = std::min(first_discarded, length);
    ASSERT_EQ(testing::difference(files_of(system), after_first), "");
  }
  EXPECT_LT(first_discarded, 200u);
  EXPECT_NE(system.standard_error().find("stopped"), std::string::npos);

  // And one stopped while it made the journal leaves no journal behind.
  for (std::size_t length = 0; length < journal_format::file_header_size + second.size();
       ++length) {
    SCOPED_TRACE(length);
    Directory directory = after_first;
    directory[journal] = (journal_format::file_header() + second).substr(0, length);
    lay_out(system, directory);
    const int status = run_undo(system);
    if (status == 1) {
      EXPECT_GT(length, journal_format::file_header_size);
      EXPECT_EQ(testing::difference(files_of(system), directory), "");
      continue;
    }
    EXPECT_EQ(status, 3);
    if (length == journal_format::file_header_size) continue;  // a journal holding no run
    directory.erase(journal);
    EXPECT_EQ(testing::difference(files_of(system), directory), "");
  }
}

// A torn entry whose run changed a file was not left by a stopped append: refused, naming it.
TEST(UndoRun, RefusesTheBeginningOfAnEntryWhoseRunChangedAFile) {
  MemoryPlatform system;
  lay_out(system, upper_case_game);
  const RunSketch run = run_of(some_records);
  const std::string whole = journal_format::encode_run_record(entry_for(upper_case_game, run));
  complete_run(system, run);
  Directory cut = files_of(system);
  cut["VOXLIST.LST"] = upper_case_game.at("VOXLIST.LST");  // a list there, as before the run
  cut[journal] = journal_format::file_header() + whole.substr(0, whole.size() - 2);
  lay_out(system, cut);
  EXPECT_EQ(run_undo(system), 1);
  EXPECT_EQ(testing::difference(files_of(system), cut), "");
  EXPECT_NE(system.standard_error().find("is unfinished, yet \"SURFACE.DAT\" shows the run"),
            std::string::npos)
      << system.standard_error();
}

// Saves `bytes` at the end of `name` in place, as a person's editor may, once the undo has
// flushed its intent: after its look, before its first change.
class SavedInPlaceMeanwhile : public platform::PlatformWrapper {
 public:
  SavedInPlaceMeanwhile(platform::Platform& inner, std::string name, std::string bytes)
      : PlatformWrapper(inner), name_(std::move(name)), bytes_(std::move(bytes)) {}
  platform::Refusal flush_handle(platform::FileHandle file) override {
    const platform::Refusal flushed = PlatformWrapper::flush_handle(file);
    if (!saved_) {
      saved_ = true;
      const platform::OpenResult opened =
          PlatformWrapper::open_exact(name_, platform::FileAccess::read_write);
      const platform::LengthResult length = PlatformWrapper::file_length(opened.handle);
      PlatformWrapper::write_file_at(opened.handle, length.length, bytes_.data(), bytes_.size());
      PlatformWrapper::close_file(opened.handle);
    }
    return flushed;
  }

 private:
  std::string name_;
  std::string bytes_;
  bool saved_ = false;
};

// A file written in place after the look is not written over: the undo stops before changing
// it, says it did not finish, and the next one refuses it, naming it. Before, the report came
// back without the notes and the game file was cut back to its old length, the undo saying it
// was done.
TEST(UndoRun, KeepsAFileSavedInPlaceWhileTheUndoWorks) {
  for (const char* name : {"!SUMMARY.TXT", "SURFACE.DAT"}) {
    SCOPED_TRACE(name);
    MemoryPlatform system;
    lay_out(system, upper_case_game);
    complete_run(system, run_of(some_records));
    SavedInPlaceMeanwhile saving(system, name, "a person's notes\r\n");
    EXPECT_EQ(run_undo(saving), failure_number(Failure::permission_denied));
    EXPECT_NE(system.standard_error().find("it was changed while the undo ran"), std::string::npos)
        << system.standard_error();
    EXPECT_TRUE(system.files().at(name).bytes.ends_with("a person's notes\r\n"));
    const Directory stopped = files_of(system);
    EXPECT_EQ(run_undo(system), 1);
    EXPECT_EQ(testing::difference(files_of(system), stopped), "");
  }
}

// A journal's modes are given back as read, write and execute bits alone: no setuid, setgid or
// sticky bit, which would make a file the undo writes (or the list it creates, with the
// journal's bytes) run as its owner, root where root undoes. Each mode here carries them.
TEST(UndoRun, GivesBackNoSetUserGroupOrStickyBit) {
  MemoryPlatform system;
  lay_out(system, upper_case_game);
  RunRecord record = entry_for(files_of(system), run_of(some_records));
  for (JournalFile& file : record.files) file.old_permissions = file.existed ? 06755 : 0;
  record.report_permissions = 01666;
  record.list_permissions = 04750;
  append_journal_record(system, record);
  const RunSketch run = run_of(some_records);
  lay_out(system, after_run(files_of(system), run, run.writes.size(), 0, true));
  ASSERT_EQ(run_undo(system), 0) << system.standard_error();
  const std::pair<const char*, std::uint32_t> modes[] = {{"SURFACE.DAT", 0755},
                                                         {"VOXEL.DAT", 0755},
                                                         {"TILES001.ART", 0755},
                                                         {"!SUMMARY.TXT", 0666},
                                                         {"VOXLIST.LST", 0750}};
  for (const auto& [name, mode] : modes) {
    ASSERT_EQ(system.files().count(name), 1u) << name;
    EXPECT_EQ(system.files().at(name).permissions, mode) << name;
  }
  EXPECT_EQ(testing::difference(files_of(system), upper_case_game), "");
}

// An unfinished record naming a file no run writes (outside the directory, in another, with a
// NUL, a file twice in two spellings) was not left by a run: damaged, whatever stands under
// those names. Each such file here holds what the run's record calls its old bytes, so that a
// judge looking at it would take the record for a stopped run's and remove it.
TEST(UndoRun, RefusesTheBeginningOfAnEntryNamingFilesNoRunWrites) {
  MemoryPlatform prepared;
  lay_out(prepared, upper_case_game);
  complete_run(prepared, run_of(some_records));
  Directory after_first = files_of(prepared);
  after_first["VOXLIST.LST"] = "the second list\r\n";
  const std::string nul_name("SURFACE.DAT\0.txt", 16);
  const struct {
    const char* name;
    std::function<void(RunRecord&)> rename;
  } cases[] = {
      {"UpOneDirectory", [](RunRecord& run) { run.files[0].entry = "../SURFACE.DAT"; }},
      {"Absolute", [](RunRecord& run) { run.files[0].entry = "/tmp/SURFACE.DAT"; }},
      {"InASubdirectory", [](RunRecord& run) { run.files[0].entry = "old/SURFACE.DAT"; }},
      {"WithANul", [&](RunRecord& run) { run.files[0].entry = nul_name; }},
      {"TwiceInTwoSpellings", [](RunRecord& run) { run.files[1].entry = "surface.dat"; }},
      {"ListUpOneDirectory", [](RunRecord& run) { run.list_entry = "../VOXLIST.LST"; }},
      {"ReportAbsolute", [](RunRecord& run) { run.report_entry = "/tmp/!SUMMARY.TXT"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunRecord record = entry_for(after_first, run_of({{5, 5, 5, false}}));
    const RunRecord as_run = record;
    c.rename(record);
    const std::string whole = journal_format::encode_run_record(record);
    Directory torn = after_first;
    torn[journal] += whole.substr(0, whole.size() - 10);
    for (std::size_t index = 0; index < record.files.size(); ++index) {
      if (record.files[index].entry != as_run.files[index].entry) {
        torn[record.files[index].entry] = after_first.at(as_run.files[index].entry);
      }
    }
    if (record.list_entry != as_run.list_entry) {
      torn[record.list_entry] = after_first.at(as_run.list_entry);
    }
    MemoryPlatform system;
    lay_out(system, torn);
    EXPECT_EQ(run_undo(system), 1);
    EXPECT_EQ(testing::difference(files_of(system), torn), "");
    EXPECT_NE(system.standard_error().find("is damaged at offset " +
                                           std::to_string(after_first.at(journal).size())),
              std::string::npos)
        << system.standard_error();
  }
}

// The unfinished entry is gone when the flush after it fails: the undo says so, and not that
// it changed nothing. Cut off behind a run, the journal's flush fails; removed with the journal,
// the directory's.
TEST(UndoRun, SaysTheUnfinishedEntryIsGoneWhenOnlyTheFlushAfterItFails) {
  MemoryPlatform prepared;
  lay_out(prepared, upper_case_game);
  complete_run(prepared, run_of(some_records));
  Directory after_first = files_of(prepared);
  after_first["VOXLIST.LST"] = "the second list\r\n";
  const std::string second =
      journal_format::encode_run_record(entry_for(after_first, run_of({{5, 5, 5, false}})));
  Directory torn_entry = after_first;
  torn_entry[journal] += second.substr(0, second.size() - 10);
  Directory torn_header = upper_case_game;
  torn_header[journal] = journal_format::file_header().substr(0, 10);
  const struct {
    const Directory& before;
    const char* flushed;
    const Directory& after;
  } cases[] = {{torn_entry, "!UNDO.DAT", after_first}, {torn_header, ".", upper_case_game}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flushed);
    MemoryPlatform system;
    lay_out(system, c.before);
    platform::FaultInjectingPlatform faults(system);
    faults.add_fault(Fault(Kind::flush, c.flushed, 1, IoError::disk_full));
    EXPECT_EQ(run_undo(faults), failure_number(Failure::disk_full));
    EXPECT_NE(system.standard_error().find("nothing was undone; what a stopped run left "
                                           "unfinished is cut off the undo journal"),
              std::string::npos)
        << system.standard_error();
    EXPECT_EQ(testing::difference(files_of(system), c.after), "");
  }
}

// Whatever byte of the journal is changed, the undo either refuses, changing nothing, or
// takes back the newest run exactly (a byte changed in an older entry is not looked at yet).
TEST(UndoRun, NeverActsOnAJournalWithAByteChangedButItsNewestEntryWhole) {
  MemoryPlatform system;
  lay_out(system, upper_case_game);
  complete_run(system, run_of(some_records));
  system.files()["VOXLIST.LST"].bytes = "the second list";
  const Directory after_first = files_of(system);
  complete_run(system, run_of({{5, 5, 5, false}, {1000, 1, 1, true}}));
  const Directory after_second = files_of(system);
  const std::size_t first_end = after_first.at(journal).size();
  for (std::size_t at = 0; at < after_second.at(journal).size(); ++at) {
    SCOPED_TRACE(at);
    Directory changed = after_second;
    changed[journal][at] = static_cast<char>(changed[journal][at] ^ 0x04);
    lay_out(system, changed);
    const int status = run_undo(system);
    // The older entry's body is read only when its run is undone; its frame is walked now.
    const bool in_older_body = at >= journal_format::file_header_size + 24 && at < first_end - 24;
    if (in_older_body) {
      ASSERT_EQ(status, 0);
      Directory expected =
          testing::with_list_put_back(after_first, "VOXLIST.LST", "the second list", system);
      expected[journal][at] = changed[journal][at];
      ASSERT_EQ(testing::difference(files_of(system), expected), "");
    } else {
      ASSERT_EQ(status, 1);
      ASSERT_EQ(testing::difference(files_of(system), changed), "");
    }
  }
}

// A journal whose newest entry is damaged, of a newer entry version or of another layout: the
// undo refuses and changes nothing, the journal included.
struct UnreadableJournal {
  const char* name;
  // The journal made from the one a run left: its file header and its one entry.
  std::function<std::string(const std::string& header, const std::string& entry)> made;
  const char* told;
  bool whole;  // `told` is all of standard error, not only a part of it
};

void PrintTo(const UnreadableJournal& c, std::ostream* out) {
  *out << c.name;
}

class UndoUnreadableJournal : public ::testing::TestWithParam<UnreadableJournal> {};

TEST_P(UndoUnreadableJournal, RefusesChangingNothing) {
  MemoryPlatform system;
  lay_out(system, upper_case_game);
  complete_run(system, run_of(some_records));
  Directory changed = files_of(system);
  const std::size_t entry_start = journal_format::file_header_size;
  changed[journal] = GetParam().made(changed[journal].substr(0, entry_start),
                                     changed[journal].substr(entry_start));
  lay_out(system, changed);

  EXPECT_EQ(run_undo(system), 1);
  EXPECT_EQ(testing::difference(files_of(system), changed), "");
  if (GetParam().whole) {
    EXPECT_EQ(system.standard_error(), GetParam().told);
  } else {
    EXPECT_NE(system.standard_error().find(GetParam().told), std::string::npos)
        << system.standard_error();
  }
}

const UnreadableJournal unreadable_journals[] = {
    {"Damaged",
     [](const std::string& header, std::string entry) {
       entry[100] ^= 0x10;
       return header + entry;
     },
     "brenthusk: cannot undo the last run: the undo journal '!UNDO.DAT' is damaged at offset "
     "24; to go on, move it away (the runs it holds can then not be undone); nothing was "
     "changed\n",
     true},
    {"NewerEntryVersion",
     [](const std::string& header, const std::string& entry) {
       return header + testing::entry_of_version(entry, 4);
     },
     "recorded by a newer brenthusk (journal record version 4)", false},
    {"OtherLayout",
     [](const std::string&, const std::string& entry) {
       return testing::header_of_layout(2) + entry;
     },
     "'!UNDO.DAT' was written by a newer brenthusk", false},
};

INSTANTIATE_TEST_SUITE_P(Cases, UndoUnreadableJournal, ::testing::ValuesIn(unreadable_journals),
                         [](const auto& info) { return std::string(info.param.name); });

// An intent whose run is a sound frame inside another record's body: below it no boundary
// was checked, and the first frame there is not sound.
TEST(UndoRun, RefusesAnIntentWhoseRunLiesInsideAnotherRecord) {
  ListRecord list;
  list.entry = "VOXLIST.LST";
  const std::string inner = journal_format::encode_list_record(list);
  const std::string outer = journal_format::framed_record("X" + inner);
  const std::uint64_t inner_start = journal_format::file_header_size + 24 + 1;
  UndoIntent intent;
  intent.run_start = inner_start;
  intent.run_length = inner.size();
  intent.run_crc = journal_format::trailer_crc(inner.substr(inner.size() - 24));
  MemoryPlatform system;
  Directory journal_only;
  journal_only[journal] =
      journal_format::file_header() + outer + journal_format::encode_intent(intent);
  lay_out(system, journal_only);

  EXPECT_EQ(run_undo(system), 1);
  EXPECT_EQ(system.standard_error(),
            "brenthusk: cannot undo the last run: the undo journal '!UNDO.DAT' is damaged before "
            "offset " +
                std::to_string(inner_start) +
                "; to go on, move it away (the runs it holds can then not be undone); nothing "
                "was changed\n");
  EXPECT_EQ(testing::difference(files_of(system), journal_only), "");
}

TEST(UndoRun, SaysOnATerminalWhatItPutBack) {
  MemoryPlatform system;
  lay_out(system, upper_case_game);
  complete_run(system, run_of(some_records));
  system.set_error_terminal(true);
  EXPECT_EQ(run_undo(system), 0);
  EXPECT_EQ(system.standard_error(),
            "brenthusk: the last run is undone: put back \"SURFACE.DAT\", \"VOXEL.DAT\", "
            "\"TILES001.ART\", '!SUMMARY.TXT' and \"VOXLIST.LST\"; removed \"TILES003.ART\"\n");
}

TEST(UndoRun, RefusesWhileARunHoldsTheDirectory) {
  MemoryPlatform system;
  lay_out(system, upper_case_game);
  complete_run(system, run_of(some_records));
  system.files()["VOXLIST.LST"].bytes = "a list another run applies";
  system.set_directory_locked(true);
  const Directory held = files_of(system);
  EXPECT_EQ(run_undo(system), 70);
  EXPECT_EQ(testing::difference(files_of(system), held), "");
}

// Every operation of an undo made to fail in turn: it ends with the failure's number (or, for
// a refusal it may pass over, undoes the run all the same), and a second undo then leaves the
// directory exactly as before the run. A failure before the first change changes nothing.
TEST(UndoRun, EveryFailingOperationLosesNothingAndASecondUndoFinishes) {
  for (const DirectoryCase& scene : directories) {
    SCOPED_TRACE(scene.name);
    MemoryPlatform prepared;
    lay_out(prepared, scene.before);
    complete_run(prepared, run_of(some_records));
    const Directory after_run = files_of(prepared);

    std::vector<platform::FaultInjectingPlatform::Operation> reference;
    {
      MemoryPlatform system;
      lay_out(system, after_run);
      platform::FaultInjectingPlatform faults(system);
      ASSERT_EQ(run_undo(faults), 0);
      reference = faults.operations();
    }
    const auto changes = [](Kind kind) {
      return kind == Kind::write || kind == Kind::resize || kind == Kind::remove ||
             kind == Kind::create;
    };
    bool changed_yet = false;
    for (std::size_t index = 0; index < reference.size(); ++index) {
      const Kind kind = reference[index].kind;
      const testing::InjectedRefusal* injection = testing::injected_refusal_for(kind);
      ASSERT_NE(injection, nullptr);
      const int occurrence = testing::occurrence_of(reference, index);
      SCOPED_TRACE("operation " + std::to_string(index) + " on " + reference[index].name);
      MemoryPlatform system;
      lay_out(system, after_run);
      platform::FaultInjectingPlatform faults(system);
      faults.add_fault(Fault(kind, "", occurrence, injection->error));
      const int status = run_undo(faults);
      EXPECT_EQ(system.open_handles(), 0);
      // Only the flush that follows the journal's removal failed: the run is undone already.
      if (status != 0 && system.files().count(journal) == 0) {
        EXPECT_EQ(testing::difference(files_of(system), scene.before), "");
        continue;
      }
      if (status == 0) {
        EXPECT_EQ(testing::difference(files_of(system), scene.before), "");
        continue;
      }
      EXPECT_EQ(status, failure_number(injection->failure));
      EXPECT_NE(system.standard_error().find("brenthusk --undo"), std::string::npos)
          << system.standard_error();
      if (!changed_yet) {
        EXPECT_EQ(testing::difference(files_of(system), after_run), "") << "changed nothing";
      }
      EXPECT_EQ(run_undo(system), 0) << system.standard_error();
      EXPECT_EQ(testing::difference(files_of(system), scene.before), "");
      changed_yet = changed_yet || changes(kind);
    }
  }
}

#ifndef _WIN32
// A journal that is a link or a FIFO is refused as every file of the run is: not followed for
// writing, and never waited on.
TEST(UndoRunOnTheSystem, RefusesAJournalThatIsALinkOrAFifo) {
  testing::SystemDirectory directory;
  directory.make("elsewhere.dat", journal_format::file_header());
  std::filesystem::create_symlink("elsewhere.dat", journal);
  const Directory linked = directory.contents();
  EXPECT_EQ(run_undo(directory.platform()), failure_number(Failure::path_file_access_error));
  EXPECT_TRUE(std::filesystem::is_symlink(journal));
  EXPECT_EQ(testing::difference(directory.contents(), linked), "");

  std::filesystem::remove(journal);
  ASSERT_EQ(::mkfifo(journal.c_str(), 0644), 0);
  EXPECT_EQ(run_undo(directory.platform()), failure_number(Failure::device_unavailable));
  EXPECT_TRUE(std::filesystem::is_fifo(journal));
}
#endif

// The system's own files in a scratch directory, where the flushes are real.
TEST(UndoRunOnTheSystem, PutsTheDirectoryBackExactly) {
  testing::SystemDirectory directory;
  for (const auto& [name, bytes] : lower_case_short_game) directory.make(name, bytes);
  const Directory before = directory.contents();
  const RunSketch run = run_of(some_records);
  append_journal_record(directory.platform(), entry_for(before, run));
  const Directory after = after_run(directory.contents(), run, run.writes.size(), 0, true);
  for (const auto& [name, bytes] : directory.contents()) {
    if (!after.count(name)) directory.remove(name);
  }
  for (const auto& [name, bytes] : after) directory.make(name, bytes);
  ASSERT_NE(testing::difference(directory.contents(), before), "");

  EXPECT_EQ(run_undo(directory.platform()), 0);
  EXPECT_EQ(testing::difference(directory.contents(), before), "");
}

}  // namespace
}  // namespace brenthusk

namespace brenthusk {
namespace {

using platform::MemoryPlatform;
using testing::Directory;
using testing::files_of;

// A hand-over killed after it claimed the list leaves the list under a claim name: the undo
// puts the list back and removes that claim when it holds the list; anything else there is
// refused, changing nothing.
TEST(UndoRun, FinishesAClaimFileThatAKilledHandOverLeft) {
  for (const bool holds_the_list : {true, false}) {
    SCOPED_TRACE(holds_the_list ? "the list" : "another file");
    MemoryPlatform system;
    const std::string list = "BARREL.KVX,5,0,450,3\r\n";
    testing::lay_out_run(system, list);
    system.settle();
    const Directory before = files_of(system);
    const std::string claim =
        "VOXLIST.LST.brenthusk-" + std::to_string(system.files()["VOXLIST.LST"].index);
    ASSERT_EQ(run_assignment(system), 0) << system.standard_error();
    system.files().erase("VOXLIST.LST");
    system.files()[claim].bytes = holds_the_list ? list : "a person's file";
    system.settle();
    const Directory after_run = files_of(system);
    if (holds_the_list) {
      EXPECT_EQ(run_undo(system), 0) << system.standard_error();
      EXPECT_EQ(testing::difference(files_of(system), before), "");
    } else {
      EXPECT_EQ(run_undo(system), 1);
      EXPECT_NE(system.standard_error().find(claim), std::string::npos) << system.standard_error();
      EXPECT_EQ(testing::difference(files_of(system), after_run), "");
    }
  }
}

// A run behind a stopped undo would hide its intent from the next --undo, which could then
// neither finish it nor take the run back: the run is refused, writing nothing, until the undo
// is finished.
TEST(UndoRun, ARunIsRefusedBehindAStoppedUndoUntilItIsFinished) {
  MemoryPlatform system;
  lay_out(system, upper_case_game);
  system.add_program(testing::stand_in_path);
  complete_run(system, run_of(some_records));
  {
    platform::FaultInjectingPlatform faults(system);
    faults.add_fault(Fault(Kind::write, "SURFACE.DAT", 1, IoError::disk_full));
    ASSERT_NE(run_undo(faults), 0);
  }
  system.files()["VOXLIST.LST"].bytes = "CRATE.KVX,7,0,451,2\r\n";
  system.settle();
  const Directory stopped = files_of(system);
  EXPECT_EQ(run_assignment(system), 75);
  EXPECT_EQ(testing::difference(files_of(system), stopped), "");
  EXPECT_NE(system.standard_error().find("ends in an undo that was stopped before it was done"),
            std::string::npos)
      << system.standard_error();

  // The new list stands where the undo puts the run's back: it is moved away meanwhile.
  const std::string new_list = system.files().at("VOXLIST.LST").bytes;
  system.files().erase("VOXLIST.LST");
  ASSERT_EQ(run_undo(system), 0) << system.standard_error();
  system.files()["VOXLIST.LST"].bytes = new_list;
  EXPECT_EQ(run_assignment(system), 0) << system.standard_error();
}

// An undo stopped as it removed a file the run made, where the removal had given the file its
// claim name (`<entry>.brenthusk-<its index>`, as on POSIX) but not yet unlinked it: the undo
// that finishes it removes that file too, without naming it, while it holds what the run left.
// Anything else under such a name is not the tool's, and stays.
struct StoppedRemoval {
  const char* name;
  const char* removed;  // the file whose removal was stopped
  int claims;           // how often the claim suffix was added (a claim of the claim: twice)
  int index_offset;     // added to the file's own index in the name
  int edited_at;        // a byte changed since, or -1
  bool goes;
};

void PrintTo(const StoppedRemoval& c, std::ostream* out) {
  *out << c.name;
}

class UndoStoppedRemoval : public ::testing::TestWithParam<StoppedRemoval> {};

TEST_P(UndoStoppedRemoval, RemovesAClaimHoldingWhatTheRunLeft) {
  MemoryPlatform system;
  lay_out(system, list_alone);
  complete_run(system, run_of(some_records));
  {
    platform::FaultInjectingPlatform faults(system);
    faults.add_fault(Fault(Kind::remove, GetParam().removed));
    ASSERT_NE(run_undo(faults), 0);
  }
  auto file = system.files().extract(GetParam().removed);
  ASSERT_FALSE(file.empty());
  std::string claim = GetParam().removed;
  for (int count = 0; count < GetParam().claims; ++count) {
    claim += ".brenthusk-" + std::to_string(file.mapped().index + GetParam().index_offset);
  }
  if (GetParam().edited_at >= 0) file.mapped().bytes.at(GetParam().edited_at) = 'x';
  file.key() = claim;
  system.files().insert(std::move(file));
  system.settle();
  const std::string left = system.files().at(claim).bytes;

  system.set_error_terminal(true);
  ASSERT_EQ(run_undo(system), 0) << system.standard_error();
  Directory expected = list_alone;
  if (!GetParam().goes) expected[claim] = left;
  EXPECT_EQ(testing::difference(files_of(system), expected), "");
  EXPECT_EQ(system.standard_error().find(".brenthusk-"), std::string::npos)
      << system.standard_error();
  EXPECT_EQ(system.open_handles(), 0);
}

const StoppedRemoval stopped_removals[] = {
    {"File", "TILES003.ART", 1, 0, -1, true},
    {"Report", "!SUMMARY.TXT", 1, 0, -1, true},
    {"ClaimedTwice", "TILES003.ART", 2, 0, -1, true},
    {"FileEdited", "TILES003.ART", 1, 0, 10, false},
    {"ReportEdited", "!SUMMARY.TXT", 1, 0, 0, false},
    {"OtherIndex", "TILES003.ART", 1, 1, -1, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, UndoStoppedRemoval, ::testing::ValuesIn(stopped_removals),
                         [](const auto& info) { return std::string(info.param.name); });

// Every read the undo asks of the system, by its size.
class ReadSizes : public platform::PlatformWrapper {
 public:
  using PlatformWrapper::PlatformWrapper;
  platform::TransferResult read_file(platform::FileHandle file, char* data,
                                     std::size_t size) override {
    largest = std::max(largest, size);
    return PlatformWrapper::read_file(file, data, size);
  }
  platform::TransferResult read_file_at(platform::FileHandle file, std::uint64_t offset, char* data,
                                        std::size_t size) override {
    largest = std::max(largest, size);
    return PlatformWrapper::read_file_at(file, offset, data, size);
  }
  std::size_t largest = 0;
};

// A list of several blocks, no two alike: the undo reads it from the journal a block at a
// time, never whole, for its checksum, against what stands in its place, and for the copy.
struct LargeListCase {
  const char* name;
  std::function<std::string(const std::string&)> standing;  // "<none>" for no list there
  int status;
  const char* told;
};

void PrintTo(const LargeListCase& c, std::ostream* out) {
  *out << c.name;
}

class UndoLargeList : public ::testing::TestWithParam<LargeListCase> {};

constexpr std::size_t block = 256 * 1024;

TEST_P(UndoLargeList, ReadsItFromTheJournalInBlocks) {
  std::string list = "BARREL.KVX,5,0,450,3\r\n";
  std::mt19937 random(29);
  while (list.size() < 10 * block + 3) list += static_cast<char>(random());
  Directory before = upper_case_game;
  before["VOXLIST.LST"] = list;
  MemoryPlatform memory;
  lay_out(memory, before);
  complete_run(memory, run_of(some_records));
  const std::string standing = GetParam().standing(list);
  if (standing != "<none>") memory.files()["VOXLIST.LST"].bytes = standing;
  memory.settle();
  const Directory after_run = files_of(memory);
  ReadSizes system(memory);

  EXPECT_EQ(run_undo(system), GetParam().status) << memory.standard_error();
  EXPECT_LE(system.largest, block);
  EXPECT_NE(memory.standard_error().find(GetParam().told), std::string::npos)
      << memory.standard_error();
  EXPECT_EQ(testing::difference(files_of(memory), GetParam().status == 0 ? before : after_run), "");
}

const LargeListCase large_lists[] = {
    {"Gone", [](const std::string&) { return std::string("<none>"); }, 0, ""},
    {"SavedListStands", [](const std::string& list) { return list; }, 0, ""},
    {"LastBlockChanged",
     [](const std::string& list) {
       std::string changed = list;
       changed[10 * block + 1] ^= 1;
       return changed;
     },
     1, "is a list saved since the run"},
    {"CutAtABlock", [](const std::string& list) { return list.substr(0, 4 * block); }, 1,
     "holds only the beginning of the list"},
    {"LongerByAByte", [](const std::string& list) { return list + "x"; }, 1,
     "is a list saved since the run"},
};

INSTANTIATE_TEST_SUITE_P(Cases, UndoLargeList, ::testing::ValuesIn(large_lists),
                         [](const auto& info) { return std::string(info.param.name); });

// The undo's work file is its own only where an undo that puts the list back was stopped and
// it holds a beginning of that list: then it goes and the undo finishes; any other file of
// that name is a person's, named, and nothing changes.
struct WorkFileCase {
  const char* name;
  bool undo_stopped;  // by a failure to create the work file, after the intent
  std::function<std::string(const std::string&)> holds;
  int status;
};

void PrintTo(const WorkFileCase& c, std::ostream* out) {
  *out << c.name;
}

class UndoWorkFile : public ::testing::TestWithParam<WorkFileCase> {};

TEST_P(UndoWorkFile, GoesOnlyIfAStoppedUndoLeftIt) {
  const WorkFileCase& c = GetParam();
  MemoryPlatform system;
  lay_out(system, upper_case_game);
  complete_run(system, run_of(some_records));
  if (c.undo_stopped) {
    platform::FaultInjectingPlatform faults(system);
    faults.add_fault({Kind::create, "!UNDO.LST"});
    ASSERT_NE(run_undo(faults), 0);
  }
  const std::string& list = upper_case_game.at("VOXLIST.LST");
  system.files()["!UNDO.LST"].bytes = c.holds(list);
  system.settle();
  const Directory before_undo = files_of(system);

  EXPECT_EQ(run_undo(system), c.status) << system.standard_error();
  if (c.status == 0) {
    EXPECT_EQ(testing::difference(files_of(system), upper_case_game), "");
  } else {
    EXPECT_EQ(testing::difference(files_of(system), before_undo), "");
    EXPECT_NE(system.standard_error().find("'!UNDO.LST' is not the work file of a stopped undo"),
              std::string::npos)
        << system.standard_error();
  }
}

const WorkFileCase work_files[] = {
    {"StoppedWithABeginning", true, [](const std::string& l) { return l.substr(0, 7); }, 0},
    {"StoppedWithNothing", true, [](const std::string&) { return std::string(); }, 0},
    {"StoppedWithTheWholeList", true, [](const std::string& l) { return l; }, 0},
    {"StoppedWithAnotherFile", true, [](const std::string&) { return std::string("notes"); }, 1},
    {"StoppedWithMoreThanTheList", true, [](const std::string& l) { return l + "x"; }, 1},
    {"NoUndoStopped", false, [](const std::string& l) { return l.substr(0, 7); }, 1},
    {"NoUndoStoppedAndEmpty", false, [](const std::string&) { return std::string(); }, 1},
};

INSTANTIATE_TEST_SUITE_P(Cases, UndoWorkFile, ::testing::ValuesIn(work_files),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brenthusk
