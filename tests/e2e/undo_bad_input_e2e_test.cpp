// --undo end to end on what it may find instead of the journal a run left: a journal cut
// short, with a byte changed, of a newer version, a link or a FIFO, or of several megabytes; a
// person's file under the undo's work name; a directory of 50,000 files. Each ends in a clear
// refusal that changes nothing, or in the exact restore; none loses data. What a person may
// have changed since the run is in undo_guarantees_e2e_test.cpp.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "e2e/e2e_support.h"
#include "e2e/undo_e2e_support.h"
#include "services/checksum.h"

namespace brenthusk::e2e {
namespace {

using Contents = std::map<std::string, std::string>;

const std::string journal = "!UNDO.DAT";
const std::string first_list = "BARREL.KVX,5,0,450,3\r\nLAMP.KVX,12,1,300,0\r\n";
const std::string second_list = "CRATE.KVX,-7,1,451,9\r\nLAMP.KVX,2,0,700,1\r\n";

RunOptions undo_options() {
  RunOptions options;
  options.arguments = {"--undo"};
  return options;
}

void put_u32_at(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int index = 0; index < 4; ++index) {
    bytes[at + static_cast<std::size_t>(index)] = static_cast<char>(value >> (8 * index));
  }
}

// What a case prepares, and what the undo must leave.
struct Scene {
  ScratchDirectory here;
  std::optional<Contents> expected;  // none: the directory as the case left it
  pid_t blocked_writer = -1;         // a writer the undo must leave waiting on a FIFO
  RunOptions undo = undo_options();  // how the undo is run
};

// A game of upper-case files, an old report and the first list.
void lay_out_game(const ScratchDirectory& here) {
  here.write("SURFACE.DAT", std::string(2000, '\x01'));
  here.write("VOXEL.DAT", std::string(4000, '\x02'));
  here.write("TILES001.ART", std::string(3000, 'a'));
  here.write("!SUMMARY.TXT", "the report of the run before\r\n");
  here.write("VOXLIST.LST", first_list);
}

void apply(const ScratchDirectory& here) {
  const ToolRun run = run_tool(here.path());
  ASSERT_EQ(run.exit_status, 0) << run.error_output;
}

// The game, applied once; `expected` is the directory before the run.
void one_run(Scene& scene) {
  lay_out_game(scene.here);
  scene.expected = scene.here.contents();
  apply(scene.here);
}

// The game, applied with the first list and then the second; `expected` is the directory
// between the two runs.
void two_runs(Scene& scene) {
  lay_out_game(scene.here);
  apply(scene.here);
  scene.here.write("VOXLIST.LST", second_list);
  scene.expected = scene.here.contents();
  apply(scene.here);
}

void change_journal(Scene& scene, const std::function<void(std::string&)>& change) {
  std::string bytes = scene.here.read(journal);
  change(bytes);
  scene.here.write(journal, bytes);
}

// Only the journal changes: it becomes what `journal_bytes` gives of the case's directory.
void expect_journal_only(Scene& scene, const std::string& journal_bytes) {
  Contents expected = scene.here.contents();
  if (journal_bytes.empty()) {
    expected.erase(journal);
  } else {
    expected[journal] = journal_bytes;
  }
  scene.expected = expected;
}

void refuse_with_nothing_changed(Scene& scene) {
  scene.expected.reset();
}

struct BadInput {
  const char* name;
  std::function<void(Scene&)> prepare;
  int status;
  const char* told;  // what the line on standard error says; "" for no line at all
};

void PrintTo(const BadInput& c, std::ostream* out) {
  *out << c.name;
}

class UndoBadInput : public ::testing::TestWithParam<BadInput> {};

TEST_P(UndoBadInput, RefusedOrRestoredExactly) {
  Scene scene;
  GetParam().prepare(scene);
  if (IsSkipped()) return;
  const Contents before_undo = scene.here.contents();

  const ToolRun undo = run_tool(scene.here.path(), scene.undo);
  // Modes a case took away are given back before the directory is read.
  std::filesystem::permissions(scene.here.path(), std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add);

  EXPECT_EQ(undo.exit_status, GetParam().status);
  if (*GetParam().told == '\0') {
    EXPECT_EQ(undo.error_output, "") << "not a terminal";
  } else {
    EXPECT_NE(undo.error_output.find(GetParam().told), std::string::npos) << undo.error_output;
  }
  EXPECT_EQ(undo.output, "");
  const Contents& expected = scene.expected ? *scene.expected : before_undo;
  const Contents after = scene.here.contents();
  for (const auto& [name, bytes] : expected) {
    EXPECT_TRUE(after.count(name) && after.at(name) == bytes) << name << " is not as it should be";
  }
  for (const auto& [name, bytes] : after) {
    EXPECT_TRUE(expected.count(name)) << name << " is there too";
  }
  expect_writer_still_blocked(scene.blocked_writer);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UndoBadInput,
    ::testing::Values(
        // Cut inside the file header: what a run stopped while it made the journal leaves; the
        // undo removes it alone, undoing nothing.
        BadInput{"CutInsideTheFileHeader",
                 [](Scene& scene) {
                   one_run(scene);
                   change_journal(scene, [](std::string& bytes) { bytes.resize(10); });
                   expect_journal_only(scene, "");
                 },
                 3,
                 "nothing to undo: the undo journal holds no run, only the beginning of its "
                 "header; it is removed"},
        // Cut inside an entry whose run went on: no stopped append leaves that.
        BadInput{"CutInsideTheNewestEntry",
                 [](Scene& scene) {
                   two_runs(scene);
                   change_journal(scene,
                                  [](std::string& bytes) { bytes.resize(bytes.size() - 2); });
                   refuse_with_nothing_changed(scene);
                 },
                 1, "is unfinished, yet \"VOXLIST.LST\" shows the run changed it"},
        BadInput{"CutInsideTheRecordOfAListPutBack",
                 [](Scene& scene) {
                   two_runs(scene);
                   const std::string first_journal = scene.expected->at(journal);
                   ASSERT_EQ(run_tool(scene.here.path(), undo_options()).exit_status, 0);
                   change_journal(
                       scene, [&](std::string& bytes) { bytes.resize(first_journal.size() + 30); });
                   refuse_with_nothing_changed(scene);
                 },
                 1, "too short to tell what its run changed"},
        // A file of the undo's work name that no stopped undo left is a person's.
        BadInput{"APersonsWorkFile",
                 [](Scene& scene) {
                   one_run(scene);
                   scene.here.write("!UNDO.LST", first_list.substr(0, 9));
                   refuse_with_nothing_changed(scene);
                 },
                 1, "'!UNDO.LST' is not the work file of a stopped undo"},
        BadInput{"OneByteChangedInTheNewestEntry",
                 [](Scene& scene) {
                   one_run(scene);
                   change_journal(scene, [](std::string& bytes) { bytes[70] ^= 0x20; });
                   refuse_with_nothing_changed(scene);
                 },
                 1, "the undo journal '!UNDO.DAT' is damaged at offset 24"},
        BadInput{"NewerLayout",
                 [](Scene& scene) {
                   one_run(scene);
                   change_journal(scene, [](std::string& bytes) {
                     put_u32_at(bytes, 16, 2);
                     put_u32_at(bytes, 20, crc32(std::string_view(bytes).substr(0, 20)));
                   });
                   refuse_with_nothing_changed(scene);
                 },
                 1, "'!UNDO.DAT' was written by a newer brenthusk"},
        BadInput{"NewerEntryVersion",
                 [](Scene& scene) {
                   one_run(scene);
                   change_journal(scene, [](std::string& bytes) {
                     // The version in the entry's header, its checksums made to hold.
                     const std::size_t trailer = bytes.size() - 24;
                     put_u32_at(bytes, 32, 4);
                     put_u32_at(bytes, 44, crc32(std::string_view(bytes).substr(24, 20)));
                     put_u32_at(bytes, trailer + 8,
                                crc32(std::string_view(bytes).substr(24, trailer - 24)));
                     put_u32_at(bytes, trailer + 12,
                                crc32(std::string_view(bytes).substr(trailer, 12)));
                   });
                   refuse_with_nothing_changed(scene);
                 },
                 1, "recorded by a newer brenthusk (journal record version 4)"},
        BadInput{"JournalALink",
                 [](Scene& scene) {
                   one_run(scene);
                   std::filesystem::rename(scene.here.path() + "/" + journal,
                                           scene.here.path() + "/kept.dat");
                   std::filesystem::create_symlink("kept.dat", scene.here.path() + "/" + journal);
                   refuse_with_nothing_changed(scene);
                 },
                 75, "!UNDO.DAT"},
        BadInput{"JournalAFifoWithAWriterWaiting",
                 [](Scene& scene) {
                   one_run(scene);
                   scene.blocked_writer = fifo_with_blocked_writer(scene.here, journal);
                   refuse_with_nothing_changed(scene);
                 },
                 68, "!UNDO.DAT"},
        BadInput{"JournalEmpty",
                 [](Scene& scene) {
                   one_run(scene);
                   change_journal(scene, [](std::string& bytes) { bytes.clear(); });
                   expect_journal_only(scene, "");
                 },
                 3, "holds no run, only the beginning of its header; it is removed"},
        // An undo never creates the journal, so a directory that takes no new entry is none
        // of its business.
        BadInput{"NoJournalInADirectoryNotWritable",
                 [](Scene& scene) {
                   lay_out_game(scene.here);
                   const UnprivilegedRun unprivileged = unprivileged_run(scene.here);
                   if (!unprivileged.skip_reason.empty()) GTEST_SKIP() << unprivileged.skip_reason;
                   scene.undo = unprivileged.options;
                   scene.undo.arguments.push_back("--undo");
                   ASSERT_EQ(chmod(scene.here.path().c_str(), 0555), 0);
                   refuse_with_nothing_changed(scene);
                 },
                 3, "nothing to undo: there is no undo journal"},
        BadInput{"JournalOfSeveralMegabytes",
                 [](Scene& scene) {
                   lay_out_game(scene.here);
                   std::string report(6u << 20, 'R');
                   for (std::size_t at = 0; at < report.size(); at += 4099) report[at] = '\n';
                   scene.here.write("!SUMMARY.TXT", report);
                   scene.expected = scene.here.contents();
                   apply(scene.here);
                   ASSERT_GT(scene.here.read(journal).size(), 6u << 20);
                 },
                 0, ""},
        BadInput{"AmongFiftyThousandFiles",
                 [](Scene& scene) {
                   for (int index = 0; index < 50000; ++index) {
                     std::ofstream(scene.here.path() + "/F" + std::to_string(index) + ".DAT");
                   }
                   one_run(scene);
                 },
                 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A directory that takes no new entries and no removals: the undo would meet that after
// putting SURFACE.DAT back, when it deletes the VOXEL.DAT the run made, and so refuses before
// it changes anything. Once the directory may be written again, the undo finishes.
TEST(UndoEndToEnd, DirectoryThatMayNotBeWrittenStopsTheUndoBeforeAnyChange) {
  ScratchDirectory here;
  here.write("SURFACE.DAT", std::string(2000, '\x01'));
  here.write("VOXLIST.LST", first_list);
  const Contents before_run = here.contents();
  const UnprivilegedRun unprivileged = unprivileged_run(here);
  if (!unprivileged.skip_reason.empty()) GTEST_SKIP() << unprivileged.skip_reason;
  ASSERT_EQ(chmod((here.path() + "/SURFACE.DAT").c_str(), 0666), 0);
  // The run by the same user as the undo, so that the files it makes are that user's.
  const ToolRun run = run_tool(here.path(), unprivileged.options);
  ASSERT_EQ(run.exit_status, 0) << run.error_output;
  const Contents after_run = here.contents();
  ASSERT_EQ(chmod(here.path().c_str(), 0555), 0);
  RunOptions undo = unprivileged.options;
  undo.arguments.push_back("--undo");

  const ToolRun refused = run_tool(here.path(), undo);
  EXPECT_EQ(refused.exit_status, 75);
  EXPECT_NE(refused.error_output.find("VOXEL.DAT"), std::string::npos) << refused.error_output;
  EXPECT_NE(refused.error_output.find("the undo changed nothing"), std::string::npos);
  EXPECT_TRUE(here.contents() == after_run) << "the undo changed the directory";

  ASSERT_EQ(chmod(here.path().c_str(), 0777), 0);
  const ToolRun finished = run_tool(here.path(), undo);
  EXPECT_EQ(finished.exit_status, 0) << finished.error_output;
  EXPECT_TRUE(here.contents() == before_run) << "the undo did not put it back";
}

}  // namespace
}  // namespace brenthusk::e2e
