// The walk back over the journal's records: what it shows the visit, and where a visit, a
// damaged frame or its lowest end stops it.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "journal/journal_file.h"
#include "journal/journal_framing.h"
#include "platform/memory/memory_platform.h"

namespace brenthusk {
namespace {

using journal_format::file_header_size;
using journal_format::framed_record;

const std::string journal = "!UNDO.DAT";

// A file header and three records of different lengths; only their frames matter here.
struct ThreeRecords {
  std::string bytes = journal_format::file_header() + framed_record("a") + framed_record("bb") +
                      framed_record("ccc");
  std::uint64_t first_end = file_header_size + framed_record("a").size();
  std::uint64_t second_end = first_end + framed_record("bb").size();
  std::uint64_t third_end = bytes.size();

  // The second record's trailer no longer sound: no record ends at second_end.
  std::string second_damaged() const {
    std::string damaged = bytes;
    damaged[second_end - journal_format::trailer_size] = 'X';
    return damaged;
  }
  // The beginning of a fourth record that a stopped run left behind the third.
  std::string torn_tail() const { return bytes + framed_record("dddd").substr(0, 30); }
};

constexpr std::size_t never = 99;

struct WalkCase {
  const char* name;
  std::string bytes;
  std::uint64_t from;
  std::uint64_t lowest_end;
  std::size_t stop_at_visit;  // the visit, counted from 0, that says stop; `never` for none
  std::vector<std::uint64_t> starts_visited;
  RecordWalk walk;
};

TEST(JournalWalk, GoesBackOverRecordsUntilAVisitADamagedFrameOrItsBottom) {
  const ThreeRecords journal_of;
  const std::string whole = journal_of.bytes;
  const std::uint64_t first_end = journal_of.first_end;
  const std::uint64_t second_end = journal_of.second_end;
  const std::uint64_t third_end = journal_of.third_end;
  const std::string torn_tail = journal_of.torn_tail();
  const std::uint64_t torn_length = torn_tail.size();
  const WalkCase cases[] = {
      {"every record",
       whole,
       third_end,
       file_header_size,
       never,
       {second_end, first_end, file_header_size},
       {file_header_size, WalkStop::reached_bottom}},
      {"from a record's end in the middle",
       whole,
       second_end,
       file_header_size,
       never,
       {first_end, file_header_size},
       {file_header_size, WalkStop::reached_bottom}},
      {"no record",
       journal_format::file_header(),
       file_header_size,
       file_header_size,
       never,
       {},
       {file_header_size, WalkStop::reached_bottom}},
      {"down to a lowest end",
       whole,
       third_end,
       first_end,
       never,
       {second_end, first_end},
       {first_end, WalkStop::reached_bottom}},
      {"stopped by the second visit",
       whole,
       third_end,
       file_header_size,
       1,
       {second_end, first_end},
       {second_end, WalkStop::stopped_by_visit}},
      {"stopped by the first visit",
       whole,
       third_end,
       file_header_size,
       0,
       {second_end},
       {third_end, WalkStop::stopped_by_visit}},
      {"a damaged frame in the middle",
       journal_of.second_damaged(),
       third_end,
       file_header_size,
       never,
       {second_end},
       {second_end, WalkStop::damaged_frame}},
      {"from the file's end of a torn tail",
       torn_tail,
       torn_length,
       file_header_size,
       never,
       {},
       {torn_length, WalkStop::damaged_frame}},
      {"from the last whole record of a torn tail",
       torn_tail,
       third_end,
       file_header_size,
       never,
       {second_end, first_end, file_header_size},
       {file_header_size, WalkStop::reached_bottom}},
  };
  for (const WalkCase& each : cases) {
    SCOPED_TRACE(each.name);
    platform::MemoryPlatform system;
    system.files()[journal].bytes = each.bytes;
    const std::optional<OpenJournal> opened = open_journal(system, journal);
    ASSERT_TRUE(opened.has_value());
    std::vector<std::uint64_t> starts;
    std::uint64_t expected_end = each.from;  // each record ends where the one after it began
    const RecordWalk walk =
        walk_records_back(*opened, each.from, each.lowest_end, [&](RecordSpan record) {
          EXPECT_EQ(record.end, expected_end);
          expected_end = record.start;
          starts.push_back(record.start);
          return starts.size() == each.stop_at_visit + 1 ? WalkStep::stop : WalkStep::go_on;
        });
    EXPECT_EQ(starts, each.starts_visited);
    EXPECT_EQ(walk.at, each.walk.at);
    EXPECT_EQ(walk.stop, each.walk.stop);
  }
}

}  // namespace
}  // namespace brenthusk
