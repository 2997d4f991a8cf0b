// --undo end to end on a journal of two runs cut at every offset, or with bytes behind it.
// Whatever is left, the undo either takes back the newest run exactly, or says that nothing
// is undone (3) only where the journal holds no run at all, or refuses (1), naming the offset,
// with nothing changed. It never reports an undo it did not do, nor leaves a run's patches in
// place with a journal that can no longer take them back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/undo_e2e_support.h"

namespace brenthusk::e2e {
namespace {

constexpr int shards = 16;  // the offsets are shared out, so that ctest runs them side by side

// The directory after two runs, and where the first run's entry ends in the journal.
struct TwoRunJournal {
  TwoRuns runs;
  std::size_t first_end = 0;
};

TwoRunJournal two_run_journal() {
  TwoRunJournal made;
  ScratchDirectory here;
  made.runs = first_run(here);
  made.first_end = here.read(journal).size();
  const ToolRun second = run_tool(here.path());
  EXPECT_EQ(second.exit_status, 0) << second.error_output;
  made.runs.after = snapshot(here);
  return made;
}

constexpr std::size_t header_size = 24;

// What the undo must do with the journal of two runs cut at `cut`; "" when it did.
std::string judge_cut(const TwoRunJournal& made, std::size_t cut) {
  const std::string whole = made.runs.after.at(journal).contents;
  Snapshot laid = made.runs.after;
  laid[journal].contents = whole.substr(0, cut);
  ScratchDirectory here;
  lay_out(here, laid);
  const ToolRun undo = run_tool(here.path(), undo_options());
  const Snapshot after = snapshot(here);
  const std::string said =
      " (exit " + std::to_string(undo.exit_status) + ": " + undo.error_output + ")";
  if (cut == whole.size()) {
    if (undo.exit_status != 0) return "the whole journal is not undone" + said;
    const std::string wrong = difference(after, made.runs.between, true);
    return wrong.empty() ? "" : wrong + said;
  }
  if (cut <= header_size) {
    // No run is held: nothing is undone, and only a journal cut inside its header goes.
    Snapshot expected = laid;
    if (cut < header_size) expected.erase(journal);
    if (undo.exit_status != 3) return "a journal holding no run is not left alone" + said;
    const std::string wrong = difference(after, expected);
    return wrong.empty() ? "" : wrong + said;
  }
  if (undo.exit_status != 1) return "not refused" + said;
  const std::string wrong = difference(after, laid);
  if (!wrong.empty()) return "refused, yet " + wrong + said;
  // A cut inside an entry is named where the last whole entry ends; at the end of the first,
  // the first run is whole and the refusal names what the second run left.
  const std::size_t named = cut < made.first_end ? header_size : made.first_end;
  if (cut != made.first_end &&
      undo.error_output.find("offset " + std::to_string(named)) == std::string::npos) {
    return "the offset is not named" + said;
  }
  return "";
}

class JournalCut : public ::testing::TestWithParam<int> {};

TEST_P(JournalCut, IsUndoneExactlyOrRefusedWithNothingChanged) {
  const TwoRunJournal made = two_run_journal();
  ASSERT_FALSE(HasFailure());
  const std::size_t size = made.runs.after.at(journal).contents.size();
  for (std::size_t cut = static_cast<std::size_t>(GetParam()); cut <= size; cut += shards) {
    const std::string wrong = judge_cut(made, cut);
    EXPECT_EQ(wrong, "") << "cut at " << cut << " of " << size;
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, JournalCut, ::testing::Range(0, shards));

// Bytes behind the newest entry that are no whole entry: refused, the offset named.
struct Appended {
  const char* name;
  std::string (*behind)(const std::string& journal_bytes, std::size_t first_end);
};

void PrintTo(const Appended& c, std::ostream* out) {
  *out << c.name;
}

class JournalWithBytesBehind : public ::testing::TestWithParam<Appended> {};

TEST_P(JournalWithBytesBehind, IsRefusedWithTheOffsetNamed) {
  const TwoRunJournal made = two_run_journal();
  ASSERT_FALSE(HasFailure());
  const std::string whole = made.runs.after.at(journal).contents;
  Snapshot laid = made.runs.after;
  laid[journal].contents = whole + GetParam().behind(whole, made.first_end);
  ScratchDirectory here;
  lay_out(here, laid);

  const ToolRun undo = run_tool(here.path(), undo_options());

  EXPECT_EQ(undo.exit_status, 1) << undo.error_output;
  EXPECT_NE(undo.error_output.find("offset " + std::to_string(whole.size())), std::string::npos)
      << undo.error_output;
  EXPECT_EQ(difference(snapshot(here), laid), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JournalWithBytesBehind,
    ::testing::Values(Appended{"OneByte",
                               [](const std::string&, std::size_t) { return std::string("\n"); }},
                      Appended{"ANote", [](const std::string&,
                                           std::size_t) { return std::string("my notes\r\n"); }},
                      // The beginning of the second run's entry again: what a torn append looks
                      // like, yet what it can be read to name was changed by that run.
                      Appended{"EntryBeginning",
                               [](const std::string& bytes, std::size_t first_end) {
                                 return bytes.substr(first_end, (bytes.size() - first_end) / 2);
                               }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brenthusk::e2e
