// The journal's own table of the names an entry may hold, checked against the names the run
// writes: were one renamed on one side only, every entry the run writes would be refused.
#include "journal/journal_names.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "assign/art_patch.h"
#include "assign/assignment_table.h"
#include "assign/intake.h"
#include "assign/summary_report.h"
#include "assign/write_plan.h"
#include "platform/memory/memory_platform.h"
#include "platform/name_match.h"
#include "services/channels.h"

namespace brenthusk {
namespace {

TEST(JournalNames, TheListIsTheOneTheRunReads) {
  platform::MemoryPlatform system;
  system.files()[std::string(journal_names::list)].bytes = "M1.KVX,1,0,1,2\r\n";
  ChannelTable channels{system};
  const auto table = std::make_unique<AssignmentTable>();
  EXPECT_EQ(load_assignments(channels, *table), 1);
  EXPECT_EQ(table->list_entry, journal_names::list);
}

TEST(JournalNames, TheReportIsTheOneTheRunWrites) {
  EXPECT_EQ(journal_names::report, summary_name);
}

TEST(JournalNames, TheDataFilesAreTheOnesTheRunPlans) {
  const auto table = std::make_unique<AssignmentTable>();
  const WritePlan plan = make_write_plan(*table);
  ASSERT_EQ(plan.files.size(), 2u);
  EXPECT_TRUE(platform::same_name_ignoring_case(plan.files[0].name, journal_names::surfaces))
      << plan.files[0].name;
  EXPECT_TRUE(platform::same_name_ignoring_case(plan.files[1].name, journal_names::voxels))
      << plan.files[1].name;
}

TEST(JournalNames, AnArtFileIsNamedAroundItsNumber) {
  for (const float number : {0.0f, 7.0f, 999.0f}) {
    const std::string name = art_file_name(number);
    ASSERT_EQ(name.size(), 12u) << name;
    EXPECT_TRUE(
        platform::same_name_ignoring_case(name.substr(0, 5), journal_names::art_before_number))
        << name;
    EXPECT_TRUE(platform::same_name_ignoring_case(name.substr(8), journal_names::art_after_number))
        << name;
  }
}

}  // namespace
}  // namespace brenthusk
