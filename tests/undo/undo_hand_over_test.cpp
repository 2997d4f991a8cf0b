// A run finishes what a hand-over killed after its claim left: the list under its claim name
// goes when it is the newest run's list, any other file there gets the list's name back where
// that is free, and else is left and named; nothing but the one claim name is ever touched.
#include "undo/undo_hand_over.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/memory/memory_platform.h"
#include "run/run_sequence.h"
#include "support/memory_files.h"
#include "support/run_sketches.h"
#include "undo/undo_run.h"

namespace brenthusk {
namespace {

using platform::MemoryPlatform;
using testing::Directory;
using testing::files_of;

const std::string first_list = "BARREL.KVX,5,0,450,3\r\n";
const std::string second_list = "LAMP.KVX,12,1,300,0\r\n";

struct HandOverCase {
  const char* name;
  std::string claim_holds;  // what the claim file holds
  bool new_list;            // whether a list for the next run stands under VOXLIST.LST
  bool claim_removed;       // the claim file is gone after the next run
  std::string applied;      // the list the next run applies and deletes
  const char* told;         // on standard error; "" for nothing
};

void PrintTo(const HandOverCase& c, std::ostream* out) {
  *out << c.name;
}

class RunAfterKilledHandOver : public ::testing::TestWithParam<HandOverCase> {};

TEST_P(RunAfterKilledHandOver, FinishesTheClaim) {
  const HandOverCase& c = GetParam();
  MemoryPlatform system;
  testing::lay_out_run(system, first_list);
  system.settle();
  const std::string claim =
      "VOXLIST.LST.brenthusk-" + std::to_string(system.files()["VOXLIST.LST"].index);
  ASSERT_EQ(run_assignment(system), 0) << system.standard_error();
  // The hand-over claimed the list, and was killed before it removed the claim.
  system.files().erase("VOXLIST.LST");
  system.files()[claim].bytes = c.claim_holds;
  // Another index's claim is no claim of the newest run's list: it stays as it is.
  system.files()["VOXLIST.LST.brenthusk-999999"].bytes = first_list;
  if (c.new_list) system.files()["VOXLIST.LST"].bytes = second_list;
  system.settle();

  EXPECT_EQ(run_assignment(system), 0) << system.standard_error();

  EXPECT_EQ(testing::file_bytes(system, claim), c.claim_removed ? "<missing>" : c.claim_holds);
  EXPECT_EQ(testing::file_bytes(system, "VOXLIST.LST"), c.applied);
  EXPECT_EQ(system.files()["VOXLIST.LST.brenthusk-999999"].bytes, first_list);
  if (*c.told == '\0') {
    EXPECT_EQ(system.standard_error(), "");
  } else {
    EXPECT_NE(system.standard_error().find(c.told), std::string::npos) << system.standard_error();
    EXPECT_NE(system.standard_error().find(claim), std::string::npos) << system.standard_error();
  }
  // The run applied that list: its undo finds it the saved list.
  EXPECT_EQ(run_undo(system), 0) << system.standard_error();
}

const HandOverCase hand_overs[] = {
    {"TheRunsList", first_list, true, true, second_list, ""},
    {"AnotherListNameFree", second_list, false, true, second_list,
     "it is given back its name \"VOXLIST.LST\""},
    {"TheRunsListCutShort", first_list.substr(0, 10) + "\r\n", true, false, second_list,
     "could not be given back to it; it is left as it is"},
};

INSTANTIATE_TEST_SUITE_P(Cases, RunAfterKilledHandOver, ::testing::ValuesIn(hand_overs),
                         [](const auto& info) { return std::string(info.param.name); });

// Where the newest entry is no run's (an undo took the run back since, and finished the claim
// itself), the claim name is not the run's to finish.
TEST(RunAfterKilledHandOver, LeavesAClaimWhenTheNewestEntryIsNoRun) {
  MemoryPlatform system;
  testing::lay_out_run(system, first_list);
  system.settle();
  ASSERT_EQ(run_assignment(system), 0) << system.standard_error();
  system.files()["VOXLIST.LST"] = {};
  system.files()["VOXLIST.LST"].bytes = second_list;
  system.settle();
  const std::string claim =
      "VOXLIST.LST.brenthusk-" + std::to_string(system.files()["VOXLIST.LST"].index);
  ASSERT_EQ(run_assignment(system), 0) << system.standard_error();
  system.files().erase("VOXLIST.LST");
  system.settle();
  ASSERT_EQ(run_undo(system), 0) << system.standard_error();  // records the list put back
  system.files()[claim].bytes = second_list;
  system.settle();
  const Directory before = files_of(system);

  finish_stopped_hand_over(system);

  EXPECT_EQ(testing::difference(files_of(system), before), "");
  EXPECT_EQ(system.standard_error(), "");
}

}  // namespace
}  // namespace brenthusk
