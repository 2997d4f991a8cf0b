/*
 * Drives numbered channels over files held in memory, and checks both the failures raised and the
 * bytes left behind. In most tests a channel table talks to a layer that can inject faults, which
 * passes its calls on to the memory platform; the test sets up files and faults, opens channels,
 * acts, and then looks into the memory files directly. Positioned writes reach the file at once,
 * while text for a file written anew waits in a buffer, so it matters whether a check comes before
 * or after the close. Later tests follow the list from its open through its hold and close to the
 * check that it is still in place.
 */
#include "services/channels.h"

#include <gtest/gtest.h>

#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/faults/fault_injecting_platform.h"
#include "platform/memory/memory_platform.h"
#include "platform/platform_wrapper.h"
#include "services/failures.h"
#include "support/raised_failure.h"

namespace brenthusk {
namespace {

using platform::FaultInjectingPlatform;
using platform::IoError;
using platform::MemoryPlatform;
using testing::failure_of;
using Fault = FaultInjectingPlatform::Fault;

// GoogleTest builds a new fixture for each test, so files, faults and open channels do not carry
// over. Tests that loop over cases build a platform of their own per case for the same reason.
class Channels : public ::testing::Test {
 protected:
  // Looking up an absent name adds an empty file, so a test that must know whether a file exists
  // counts the name first. Inside the fixture this member hides the namespace's function of the
  // same name, which is why value conversions are written with brenthusk:: in front.
  std::string& bytes_of(const std::string& name) { return system.files()[name].bytes; }
  // Gives no value when the open succeeds, and channel 1 then stays open. Repeated calls therefore
  // work only while each open is refused.
  std::optional<Failure> open_failure_of(const std::string& name, ChannelMode mode) {
    return failure_of([&] { open_channel(channels, name, 1, mode); });
  }

  // The order of these three matters: each is built on the one before it, and destruction runs the
  // other way, so the table goes before the platform it uses.
  MemoryPlatform system;
  FaultInjectingPlatform faults{system};
  ChannelTable channels{faults};
};

// Closes every channel and gives the failures it reported, in order.
std::vector<Failure> close_all(ChannelTable& table) {
  std::vector<Failure> failures;
  // Failures arrive through the callback instead of ending the call, so one bad close does not
  // hide those after it. An empty result means that no close failed.
  close_all_channels(table, [&](const RunFailure& raised) { failures.push_back(raised.failure); });
  return failures;
}

TEST_F(Channels, PositionedWriteIntoANewFileGivesAFileOfTheValuesSize) {
  struct Case {
    const char* label;
    void (*write)(ChannelTable&);
    // A std::string and not a plain literal, because one case expects a zero byte, at which a C
    // string would end.
    std::string expected;
  };
  // Integers are stored in two bytes, low byte first: 258 is 0x0102 and gives 02 01, and -32768 is
  // 0x8000 and gives 00 80. Fixed text is padded with spaces or cut to its width, so "ab" in 4
  // takes four bytes and "abc" in 2 takes two.
  const Case cases[] = {
      {"text", [](ChannelTable& c) { write_at(c, 1, 1, std::string_view("\x03")); }, "\x03"},
      {"fixed text",
       [](ChannelTable& c) {
         write_at(c, 1, 1, brenthusk::bytes_of(FixedText{"`", 1}));
       },
       "`"},
      {"fixed text padded",
       [](ChannelTable& c) {
         write_at(c, 1, 1, brenthusk::bytes_of(FixedText{"ab", 4}));
       },
       "ab  "},
      {"fixed text cut",
       [](ChannelTable& c) {
         write_at(c, 1, 1, brenthusk::bytes_of(FixedText{"abc", 2}));
       },
       "ab"},
      {"integer -1",
       [](ChannelTable& c) { write_at(c, 1, 1, brenthusk::bytes_of(std::int16_t{-1})); },
       "\xff\xff"},
      {"integer 258",
       [](ChannelTable& c) { write_at(c, 1, 1, brenthusk::bytes_of(std::int16_t{258})); },
       "\x02\x01"},
      {"integer -32768",
       [](ChannelTable& c) { write_at(c, 1, 1, brenthusk::bytes_of(std::int16_t{-32768})); },
       std::string("\x00\x80", 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case needs a directory without the file, or bytes left by a longer value before it
    // would spoil the comparison.
    MemoryPlatform fresh;
    FaultInjectingPlatform fresh_faults(fresh);
    ChannelTable table(fresh_faults);
    open_channel(table, "surface.dat", 1, ChannelMode::positioned_update);
    c.write(table);
    EXPECT_TRUE(close_all(table).empty());
    ASSERT_EQ(fresh.files().count("SURFACE.DAT"), 1u);  // created under the upper-case name
    EXPECT_EQ(fresh.files()["SURFACE.DAT"].bytes, c.expected);
  }
}

TEST_F(Channels, PositionedWriteLandsAtOffsetPositionMinusOneAndGrowsTheFile) {
  bytes_of("VOXEL.DAT") = "abcd";
  open_channel(channels, "VOXEL.DAT", 1, ChannelMode::positioned_update);
  // The low byte 0x58 is X and the high byte 0x59 is Y; position 2 is offset 1, so they replace b
  // and c.
  write_at(channels, 1, 2, brenthusk::bytes_of(std::int16_t{0x5958}));
  EXPECT_EQ(bytes_of("VOXEL.DAT"), "aXYd");  // in the file at once, before any close
  // Position 105 is offset 104. The file ends at offset 4, so the 100 bytes between are filled
  // with zeros.
  write_at(channels, 1, 4 + 100 + 1, std::string_view("Z"));
  EXPECT_EQ(bytes_of("VOXEL.DAT"), "aXYd" + std::string(100, '\0') + "Z");
}

TEST_F(Channels, PositionZeroOrBelowFailsFirstAndChangesNothing) {
  bytes_of("OLD.DAT") = "old";
  open_channel(channels, "OLD.DAT", 1, ChannelMode::positioned_update);
  open_channel(channels, "NEW.DAT", 2, ChannelMode::positioned_update);
  // The last value is the smallest 32-bit integer, written as a difference because 2147483648 does
  // not fit an int. Taking one from it to get an offset would overflow, so the position has to be
  // judged before that sum is done.
  for (const std::int32_t position : {0, -1, -2147483647 - 1}) {
    SCOPED_TRACE(position);
    EXPECT_EQ(
        failure_of([&] { write_at(channels, 1, position, brenthusk::bytes_of(std::int16_t{7})); }),
        Failure::bad_record_number);
    EXPECT_EQ(failure_of([&] {
                write_at(channels, 2, position, brenthusk::bytes_of(FixedText{"x", 1}));
              }),
              Failure::bad_record_number);
    // Empty text writes nothing at a good position, yet here it must still fail: the position is
    // checked before the length.
    EXPECT_EQ(failure_of([&] { write_at(channels, 2, position, std::string_view()); }),
              Failure::bad_record_number);
    // Before the channel is even looked at.
    EXPECT_EQ(failure_of([&] { write_at(channels, 9, position, std::string_view("x")); }),
              Failure::bad_record_number);
  }
  EXPECT_NE(channels.find(1), nullptr);  // the channel stays open
  EXPECT_TRUE(close_all(channels).empty());
  EXPECT_EQ(bytes_of("OLD.DAT"), "old");
  EXPECT_EQ(bytes_of("NEW.DAT"), "");  // created by the open, and left empty
}

TEST_F(Channels, EmptyTextChangesNothingNotEvenASeek) {
  bytes_of("SURFACE.DAT") = "s";
  // Armed for the first seek, this fault serves as a detector: it goes off as soon as any write
  // moves the position.
  faults.add_fault({Fault::Kind::seek, "", 1, IoError::device_failure, 0});
  open_channel(channels, "SURFACE.DAT", 1, ChannelMode::positioned_update);
  // Position 50 lies far beyond the single byte in the file, so padding up to it would show as
  // growth.
  write_at(channels, 1, 50, std::string_view());
  EXPECT_EQ(bytes_of("SURFACE.DAT"), "s");
  // The seek fault is still waiting, so no seek was made.
  EXPECT_EQ(failure_of([&] { write_at(channels, 1, 1, std::string_view("t")); }),
            Failure::device_io_error);
}

TEST_F(Channels, ReadOnlyFileOpensForUpdateAndItsFirstWriteFails) {
  bytes_of("TILES001.ART") = "art";
  system.files()["TILES001.ART"].read_only = true;
  // The open succeeds although the file cannot be written, so the refusal comes out only at the
  // first write.
  open_channel(channels, "TILES001.art", 1, ChannelMode::positioned_update);
  EXPECT_EQ(failure_of([&] {
              write_at(channels, 1, 1, brenthusk::bytes_of(FixedText{"`", 1}));
            }),
            Failure::path_file_access_error);
  EXPECT_NE(channels.find(1), nullptr);  // a refused write is no reason to drop the channel
  EXPECT_TRUE(close_all(channels).empty());
  EXPECT_EQ(bytes_of("TILES001.ART"), "art");
  EXPECT_EQ(system.open_handles(), 0);
}

TEST_F(Channels, WritingAnewReplacesTheOldContentOnlyAtTheFirstWriteOut) {
  bytes_of("!SUMMARY.TXT") = "an older and longer report";
  open_channel(channels, "!summary.txt", 2, ChannelMode::writing_anew);
  write_text(channels, 2, "new");
  // The three new bytes are still in the channel's buffer, and the old content is cut only when
  // they go out. A run that stops before that point leaves the old report whole.
  EXPECT_EQ(bytes_of("!SUMMARY.TXT"), "an older and longer report");
  close_channels(channels, {2});
  EXPECT_EQ(bytes_of("!SUMMARY.TXT"), "new");
  EXPECT_EQ(channels.find(2), nullptr);
}

TEST_F(Channels, WritingAnewWithNothingWrittenLeavesAnEmptyFile) {
  bytes_of("!SUMMARY.TXT") = "old";
  // With no text there is no write-out to trigger the cut, so the close has to make it by itself;
  // otherwise the old content would survive.
  open_channel(channels, "!summary.txt", 2, ChannelMode::writing_anew);
  open_channel(channels, "fresh.txt", 3, ChannelMode::writing_anew);
  EXPECT_TRUE(close_all(channels).empty());
  EXPECT_EQ(bytes_of("!SUMMARY.TXT"), "");
  // Counted before its bytes are looked at, as the lookup below would itself add a missing file
  // and so pass.
  ASSERT_EQ(system.files().count("FRESH.TXT"), 1u);
  EXPECT_EQ(bytes_of("FRESH.TXT"), "");
}

TEST_F(Channels, TextGoesOutInBlocksOf512WhenTheNextByteArrives) {
  bytes_of("REPORT.TXT") = "old";
  open_channel(channels, "REPORT.TXT", 2, ChannelMode::writing_anew);
  const std::string block(512, 'b');
  write_text(channels, 2, block.substr(0, 300));
  // 300 and 212 bytes fill the buffer to exactly 512, and nothing has gone out yet.
  write_text(channels, 2, block.substr(300));
  EXPECT_EQ(bytes_of("REPORT.TXT"), "old");  // a full buffer waits for the next byte
  write_text(channels, 2, "c");
  EXPECT_EQ(bytes_of("REPORT.TXT"), block);
  // With the c already waiting this makes 1101 bytes. Two blocks, 1024 bytes, go out as the c and
  // 1023 d's, and the remaining 77 wait for the close.
  write_text(channels, 2, std::string(1100, 'd'));
  EXPECT_EQ(bytes_of("REPORT.TXT"), block + "c" + std::string(1023, 'd'));
  close_channels(channels, {2});
  EXPECT_EQ(bytes_of("REPORT.TXT"), block + "c" + std::string(1100, 'd'));
}

TEST_F(Channels, ClosingUnopenedNumbersDoesNothing) {
  bytes_of("A.DAT") = "a";
  open_channel(channels, "A.DAT", 4, ChannelMode::positioned_update);
  // None of these is open, and 0 and 256 are numbers an open refuses; a close passes over them
  // without a failure and leaves channel 4 alone.
  close_channels(channels, {0, 1, 3, 255, 256, -1});
  EXPECT_NE(channels.find(4), nullptr);
  // By the second 4 the channel is already gone, so a repeated number counts as an unopened one.
  close_channels(channels, {4, 4});
  EXPECT_EQ(channels.find(4), nullptr);
  EXPECT_TRUE(close_all(channels).empty());
  EXPECT_EQ(system.open_handles(), 0);
}

TEST_F(Channels, NamesAreFoundWithoutRegardToCaseBothWays) {
  struct Case {
    const char* stored;
    const char* opened;
  };
  // Neither the stored nor the requested spelling may be taken as the upper-case one, so each gets
  // its turn.
  for (const Case& c : {Case{"VOXLIST.LST", "VOXLIST.lst"}, Case{"VOXLIST.lst", "VOXLIST.LST"}}) {
    SCOPED_TRACE(c.opened);
    MemoryPlatform fresh;
    FaultInjectingPlatform fresh_faults(fresh);
    ChannelTable table(fresh_faults);
    fresh.files()[c.stored].bytes = "x";
    open_channel(table, c.opened, 1, ChannelMode::reading);
    EXPECT_EQ(unread_bytes(table, 1), "x");
    EXPECT_TRUE(close_all(table).empty());
    EXPECT_EQ(fresh.files().size(), 1u);  // nothing was created beside it
  }
}

TEST_F(Channels, ReadingGoesThroughTheBlockAndEndsForGood) {
  std::string list;
  // The changing letters make pieces delivered in the wrong order visible, which a run of one
  // character would not.
  for (int i = 0; i < 1300; ++i) list += static_cast<char>('A' + i % 26);
  bytes_of("VOXLIST.LST") = list;
  open_channel(channels, "VOXLIST.LST", 1, ChannelMode::reading);
  std::string read;
  // An empty view marks the end of the file. Each piece is copied first and then consumed, which
  // tells the channel how far its caller got.
  for (std::string_view block = unread_bytes(channels, 1); !block.empty();
       block = unread_bytes(channels, 1)) {
    read += block;
    consume_bytes(channels, 1, block.size());
  }
  EXPECT_EQ(read, list);
  // Asking once more after the end must give nothing again, not start the file over.
  EXPECT_TRUE(unread_bytes(channels, 1).empty());
}

TEST_F(Channels, FailingReadIsAFailureOfTheRead) {
  bytes_of("VOXLIST.LST") = "x";
  faults.add_fault({Fault::Kind::read, "VOXLIST.LST", 1, IoError::device_failure, 0});
  // The open stands outside failure_of on purpose: were the file read already here, the failure
  // would escape and fail the test.
  open_channel(channels, "VOXLIST.LST", 1, ChannelMode::reading);
  EXPECT_EQ(failure_of([&] { unread_bytes(channels, 1); }), Failure::device_io_error);
}

// A scan sees the whole file, wherever the reading stood, and leaves the reading at its start.
TEST_F(Channels, ScanPassesTheWholeFileAndReadingStartsAgain) {
  // The single y at 150000 makes a lost or misplaced piece show, and the length takes the scan
  // through many pieces.
  std::string list(200000, 'x');
  list[150000] = 'y';
  bytes_of("VOXLIST.LST") = list;
  open_channel(channels, "VOXLIST.LST", 1, ChannelMode::reading);
  // Moves the reading forward first, so the scan has to go back to reach the start of the file.
  consume_bytes(channels, 1, unread_bytes(channels, 1).size());

  std::string scanned;
  scan_file(channels, 1, [&](std::string_view piece) {
    scanned += piece;
    return true;
  });
  EXPECT_EQ(scanned, list);
  EXPECT_EQ(unread_bytes(channels, 1), list.substr(0, channel_block_size));

  std::size_t pieces = 0;
  // The count becomes 1 on the first visit and 1 < 1 is false, so the scan is told to stop at
  // once. The reading must be back at the start even after a scan cut short.
  scan_file(channels, 1, [&](std::string_view) { return ++pieces < 1; });
  EXPECT_EQ(pieces, 1u) << "a visit that gives false ends the scan";
  EXPECT_EQ(unread_bytes(channels, 1), list.substr(0, channel_block_size));
}

TEST(ChannelScan, AFailingReadOrSeekIsAFailureOfTheRead) {
  // A scan both moves to the start and reads, so each of the two steps gets its own fault on a
  // fresh platform.
  for (const Fault::Kind kind : {Fault::Kind::read, Fault::Kind::seek}) {
    MemoryPlatform system;
    system.files()["VOXLIST.LST"].bytes = "x";
    FaultInjectingPlatform faults{system};
    ChannelTable channels{faults};
    faults.add_fault({kind, "VOXLIST.LST", 1, IoError::device_failure, 0});
    open_channel(channels, "VOXLIST.LST", 1, ChannelMode::reading);
    EXPECT_EQ(failure_of([&] { scan_file(channels, 1, [](std::string_view) { return true; }); }),
              Failure::device_io_error);
  }
}

TEST_F(Channels, FirstFreeChannelIsTheLowestUnusedNumber) {
  EXPECT_EQ(first_free_channel(channels), 1);
  open_channel(channels, "A.DAT", 1, ChannelMode::positioned_update);
  // Number 2 is left out to make a gap: with 1 and 3 open the answer is 2, and once that is filled
  // it is 4.
  open_channel(channels, "B.DAT", 3, ChannelMode::positioned_update);
  EXPECT_EQ(first_free_channel(channels), 2);
  open_channel(channels, "C.DAT", 2, ChannelMode::positioned_update);
  EXPECT_EQ(first_free_channel(channels), 4);
}

TEST_F(Channels, ShortPositionedWriteDropsTheChannel) {
  bytes_of("VOXEL.DAT") = "vv";
  // The last number is how many bytes the write still stores before it is refused, here one of
  // two. The low byte 0x41 goes first, so an A lands after the two v's.
  faults.add_fault({Fault::Kind::write, "VOXEL.DAT", 1, IoError::disk_full, 1});
  open_channel(channels, "VOXEL.DAT", 1, ChannelMode::positioned_update);
  EXPECT_EQ(
      failure_of([&] { write_at(channels, 1, 3, brenthusk::bytes_of(std::int16_t{0x4241})); }),
      Failure::disk_full);
  // Part of the value is in the file, so the channel is given up. A write refused with nothing
  // stored keeps its channel open.
  EXPECT_EQ(channels.find(1), nullptr);
  EXPECT_EQ(system.open_handles(), 0);
  EXPECT_EQ(bytes_of("VOXEL.DAT"), "vvA");
  EXPECT_TRUE(close_all(channels).empty());  // nothing left to close
}

TEST_F(Channels, ShortWriteOutDropsTheChannelWithoutWritingMore) {
  faults.add_fault({Fault::Kind::write, "REPORT.TXT", 1, IoError::disk_full, 10});
  open_channel(channels, "report.txt", 2, ChannelMode::writing_anew);
  // Fills the buffer without a write, so the armed fault is still waiting for the next text.
  write_text(channels, 2, std::string(512, 'r'));
  // The first further byte sends the full block out, and only 10 of its 512 bytes are stored.
  EXPECT_EQ(failure_of([&] { write_text(channels, 2, "more"); }), Failure::disk_full);
  EXPECT_EQ(channels.find(2), nullptr);
  EXPECT_EQ(system.open_handles(), 0);
  EXPECT_TRUE(close_all(channels).empty());
  // Neither the other 502 bytes nor the later text may follow at the close, as they would land
  // after a hole in the report.
  EXPECT_EQ(bytes_of("REPORT.TXT"), std::string(10, 'r'));
}

TEST_F(Channels, FailingCloseDropsItsChannelAndTheRestStillClose) {
  struct Case {
    const char* label;
    Fault fault;
    Failure expected;
    std::string report_left;
  };
  // What is left in the report shows the order of a close: cut, write out, close. A refused cut
  // leaves "old", a write that stores nothing leaves the file already emptied, a partial one
  // leaves "te", and a refused close comes after "text" is safely stored.
  const Case cases[] = {
      {"close refused",
       {Fault::Kind::close, "REPORT.TXT", 1, IoError::access_refused, 0},
       Failure::path_file_access_error,
       "text"},
      {"close in a sharing conflict",
       {Fault::Kind::close, "REPORT.TXT", 1, IoError::sharing_conflict, 0},
       Failure::permission_denied,
       "text"},
      {"write-out stores part",
       {Fault::Kind::write, "REPORT.TXT", 1, IoError::disk_full, 2},
       Failure::disk_full,
       "te"},
      {"write-out refused",
       {Fault::Kind::write, "REPORT.TXT", 1, IoError::write_fault, 0},
       Failure::device_fault,
       ""},
      {"cut refused",
       {Fault::Kind::truncate, "REPORT.TXT", 1, IoError::access_refused, 0},
       Failure::path_file_access_error,
       "old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    MemoryPlatform fresh;
    FaultInjectingPlatform fresh_faults(fresh);
    ChannelTable table(fresh_faults);
    fresh.files()["REPORT.TXT"].bytes = "old";
    fresh_faults.add_fault(c.fault);
    open_channel(table, "REPORT.TXT", 1, ChannelMode::writing_anew);
    // A second, healthy channel with a higher number, to show that the closing goes on past the
    // failure.
    open_channel(table, "ART.DAT", 2, ChannelMode::positioned_update);
    write_text(table, 1, "text");
    // Exactly one failure: a write-out that failed is not reported a second time when the handle
    // is closed.
    EXPECT_EQ(close_all(table), std::vector<Failure>{c.expected});
    EXPECT_EQ(table.find(1), nullptr);
    EXPECT_EQ(table.find(2), nullptr);  // closed all the same
    EXPECT_EQ(fresh.open_handles(), 0);
    EXPECT_EQ(fresh.files()["REPORT.TXT"].bytes, c.report_left);
  }
}

TEST_F(Channels, EveryFailingCloseIsReportedInChannelOrder) {
  faults.add_fault({Fault::Kind::close, "A.TXT", 1, IoError::access_refused, 0});
  faults.add_fault({Fault::Kind::write, "B.TXT", 1, IoError::disk_full, 0});
  // Opened in the reverse of their numbers, so the expected order, channel 2 and then 3, can come
  // only from the numbers.
  open_channel(channels, "B.TXT", 3, ChannelMode::writing_anew);
  open_channel(channels, "A.TXT", 2, ChannelMode::writing_anew);
  write_text(channels, 3, "b");
  EXPECT_EQ(close_all(channels),
            (std::vector<Failure>{Failure::path_file_access_error, Failure::disk_full}));
  EXPECT_EQ(system.open_handles(), 0);
}

// Memory that runs short while a failing close is described still ends in a report of its
// own, and the later channels are closed all the same.
TEST(ChannelsWithoutMemory, AFailingCloseOutOfMemoryIsReportedAndTheRestClose) {
  // Describing a refusal asks the platform for its text, and here that request runs out of memory.
  // The exception must not leave the loop that closes the channels.
  struct WordlessPlatform : MemoryPlatform {
    std::string error_text(const platform::Refusal&) override { throw std::bad_alloc(); }
  } system;
  FaultInjectingPlatform faults{system};
  ChannelTable channels{faults};
  faults.add_fault({Fault::Kind::close, "A.TXT", 1, IoError::access_refused, 0});
  open_channel(channels, "A.TXT", 2, ChannelMode::writing_anew);
  open_channel(channels, "B.TXT", 3, ChannelMode::writing_anew);
  // The memory failure takes the place of the access failure, so there is one report for the
  // channel and not two.
  EXPECT_EQ(close_all(channels), (std::vector<Failure>{Failure::out_of_string_space}));
  EXPECT_EQ(channels.find(3), nullptr);
  EXPECT_EQ(system.open_handles(), 0);
}

// Which failure each refusal gives is the error mapping's to say; here, what the channel does.
TEST_F(Channels, RefusedWriteKeepsTheChannelOpen) {
  // No byte is stored by this write, so the file and the channel are as they were before it.
  faults.add_fault({Fault::Kind::write, "", 1, IoError::sharing_conflict, 0});
  open_channel(channels, "SURFACE.DAT", 1, ChannelMode::positioned_update);
  EXPECT_EQ(failure_of([&] { write_at(channels, 1, 1, std::string_view("s")); }),
            Failure::permission_denied);
  EXPECT_NE(channels.find(1), nullptr);
  // The fault was for the first write only; this one shows that the channel still works and has
  // not merely stayed in the table.
  write_at(channels, 1, 1, std::string_view("t"));
  EXPECT_EQ(bytes_of("SURFACE.DAT"), "t");
}

TEST_F(Channels, RefusedOpenOrCreateLeavesNoChannelAndNoFile) {
  bytes_of("DATA.DAT") = "d";
  faults.add_fault({Fault::Kind::open, "DATA.DAT", 1, IoError::device_failure, 0});
  faults.add_fault({Fault::Kind::create, "NEW.DAT", 1, IoError::directory_full, 0});
  // The file exists, so the refusal is one of the open itself, and no create is tried after it.
  EXPECT_EQ(open_failure_of("data.dat", ChannelMode::writing_anew), Failure::device_io_error);
  // The file is missing, so the refusal comes from the create behind the open. Using channel 1
  // again works only because the first refusal left it free.
  EXPECT_EQ(open_failure_of("new.dat", ChannelMode::writing_anew), Failure::too_many_files);
  EXPECT_EQ(channels.find(1), nullptr);
  // Only DATA.DAT is there, so the refused create left no empty NEW.DAT behind.
  EXPECT_EQ(system.files().size(), 1u);
  EXPECT_EQ(bytes_of("DATA.DAT"), "d");
}

TEST_F(Channels, RefusedSeekIsABadRecordNumber) {
  // Even the write at position 1 of an empty file seeks first, so this fault stops it before a
  // byte is stored.
  faults.add_fault({Fault::Kind::seek, "SURFACE.DAT", 1, IoError::other, 0});
  open_channel(channels, "SURFACE.DAT", 1, ChannelMode::positioned_update);
  EXPECT_EQ(failure_of([&] { write_at(channels, 1, 1, std::string_view("s")); }),
            Failure::bad_record_number);
  EXPECT_EQ(bytes_of("SURFACE.DAT"), "");
}

TEST_F(Channels, MissingFileFailsOnlyForReading) {
  // The other two modes create a missing file; reading reports it.
  EXPECT_EQ(open_failure_of("VOXLIST.LST", ChannelMode::reading), Failure::file_not_found);
  EXPECT_EQ(system.files().count("VOXLIST.LST"), 0u);  // reading never creates
}

TEST_F(Channels, PositionedUpdateFallsBackToLesserAccess) {
  for (const IoError refusal : {IoError::access_refused, IoError::sharing_conflict}) {
    SCOPED_TRACE(static_cast<int>(refusal));
    // With one refusal the second try succeeds, with two the third. Both refusals must lead on to
    // the next lesser access rather than end the open.
    for (const int refusals : {1, 2}) {
      SCOPED_TRACE(refusals);
      MemoryPlatform fresh;
      FaultInjectingPlatform fresh_faults(fresh);
      ChannelTable table(fresh_faults);
      fresh.files()["ART.DAT"].bytes = "a";
      for (int occurrence = 1; occurrence <= refusals; ++occurrence) {
        fresh_faults.add_fault({Fault::Kind::open, "ART.DAT", occurrence, refusal, 0});
      }
      open_channel(table, "ART.DAT", 1, ChannelMode::positioned_update);
      EXPECT_NE(table.find(1), nullptr);
      // One name is recorded for each refused try and one for the try that succeeded, so no extra
      // open was made.
      EXPECT_EQ(fresh_faults.names_opened().size(), static_cast<std::size_t>(refusals + 1));
    }
  }
}

TEST_F(Channels, FileMissingAgainRightAfterItsCreationIsNotFound) {
  for (const ChannelMode mode : {ChannelMode::writing_anew, ChannelMode::positioned_update}) {
    SCOPED_TRACE(static_cast<int>(mode));
    MemoryPlatform fresh;
    FaultInjectingPlatform fresh_faults(fresh);
    ChannelTable table(fresh_faults);
    // The first open finds no file, which is then created; this fault makes the open after the
    // creation find it missing again. The answer must be that of an open, as file_missing from a
    // create would give a different failure.
    fresh_faults.add_fault({Fault::Kind::open, "NEW.DAT", 2, IoError::file_missing, 0});
    EXPECT_EQ(failure_of([&] { open_channel(table, "new.dat", 1, mode); }),
              Failure::file_not_found);
    // The list ends after the third name: the channel does not go round and create the file again.
    EXPECT_EQ(fresh_faults.names_opened(),
              (std::vector<std::string>{"new.dat", "NEW.DAT", "NEW.DAT"}));
  }
}

TEST_F(Channels, BadNumbersModesAndNames) {
  bytes_of("LIST.LST") = "l";
  // One channel in each mode, so that every operation below can be tried on a channel of the wrong
  // mode.
  open_channel(channels, "LIST.LST", 1, ChannelMode::reading);
  open_channel(channels, "report.txt", 2, ChannelMode::writing_anew);
  open_channel(channels, "ART.DAT", 3, ChannelMode::positioned_update);
  const std::size_t names_before = faults.names_opened().size();
  struct Case {
    const char* label;
    void (*action)(ChannelTable&);
    Failure expected;
  };
  // The checks come in tiers: a number out of range or not open, a number already in use, a file
  // held by another channel, and an operation that does not suit the mode. The files held were
  // opened with another letter case, "report.txt" and "LIST.LST", so the comparison must not
  // depend on case.
  const Case cases[] = {
      {"open number 0", [](ChannelTable& c) { open_channel(c, "X.DAT", 0, ChannelMode::reading); },
       Failure::bad_file_name_or_number},
      {"open number 256",
       [](ChannelTable& c) { open_channel(c, "X.DAT", 256, ChannelMode::positioned_update); },
       Failure::bad_file_name_or_number},
      {"open number in use",
       [](ChannelTable& c) { open_channel(c, "X.DAT", 3, ChannelMode::positioned_update); },
       Failure::file_already_open},
      {"writing anew a file another channel holds",
       [](ChannelTable& c) { open_channel(c, "REPORT.TXT", 4, ChannelMode::writing_anew); },
       Failure::file_already_open},
      {"writing anew a file read on another channel",
       [](ChannelTable& c) { open_channel(c, "list.lst", 4, ChannelMode::writing_anew); },
       Failure::file_already_open},
      {"positioned write to an unopened number",
       [](ChannelTable& c) { write_at(c, 4, 1, brenthusk::bytes_of(std::int16_t{1})); },
       Failure::bad_file_name_or_number},
      {"text to an unopened number", [](ChannelTable& c) { write_text(c, 4, "x"); },
       Failure::bad_file_name_or_number},
      {"text to a number out of range", [](ChannelTable& c) { write_text(c, 300, "x"); },
       Failure::bad_file_name_or_number},
      {"read from an unopened number", [](ChannelTable& c) { unread_bytes(c, 4); },
       Failure::bad_file_name_or_number},
      {"positioned write to a file written anew",
       [](ChannelTable& c) {
         write_at(c, 2, 1, brenthusk::bytes_of(FixedText{"x", 1}));
       },
       Failure::bad_file_mode},
      {"positioned write to a file being read",
       [](ChannelTable& c) { write_at(c, 1, 1, std::string_view("x")); }, Failure::bad_file_mode},
      {"text to a file being read", [](ChannelTable& c) { write_text(c, 1, "x"); },
       Failure::bad_file_mode},
      {"text to a file open for update", [](ChannelTable& c) { write_text(c, 3, "x"); },
       Failure::bad_file_mode},
      {"read from a file written anew", [](ChannelTable& c) { unread_bytes(c, 2); },
       Failure::bad_file_mode},
  };
  // The cases share one table, so each refusal must leave it as it was for the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(failure_of([&] { c.action(channels); }), c.expected);
  }
  EXPECT_EQ(faults.names_opened().size(), names_before);  // no case reached the platform
  // Channel 4 was asked for by the refused opens and must not be left half taken.
  EXPECT_EQ(channels.find(4), nullptr);
  EXPECT_TRUE(close_all(channels).empty());
  EXPECT_EQ(bytes_of("LIST.LST"), "l");
}

// Only regular files are the run's: a directory keeps its access error, anything else under a
// file's name is a device that is not there for the run.
TEST_F(Channels, ADirectoryOrASpecialFileIsRefusedAtItsOpenInEveryMode) {
  system.files()["VOXLIST.LST"].directory = true;
  system.files()["SURFACE.DAT"].special = true;
  for (const ChannelMode mode :
       {ChannelMode::reading, ChannelMode::writing_anew, ChannelMode::positioned_update}) {
    // Both calls ask for channel 1 in every mode, so a refusal that kept the number would turn the
    // next answer into file_already_open.
    EXPECT_EQ(open_failure_of("voxlist.lst", mode), Failure::path_file_access_error);
    EXPECT_EQ(open_failure_of("SURFACE.dat", mode), Failure::device_unavailable);
  }
}

// The directory's lock: another run holds it, the system cannot lock there, or no further
// file may be opened.
TEST_F(Channels, ADirectoryLockThatCannotBeHadFailsByItsCause) {
  const struct {
    IoError refusal;
    Failure failure;
  } cases[] = {{IoError::sharing_conflict, Failure::permission_denied},
               {IoError::locks_unavailable, Failure::path_file_access_error},
               {IoError::too_many_open, Failure::too_many_files}};
  int occurrence = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(failure_number(c.failure));
    // The fault layer counts lock attempts over the whole test, so the occurrence goes up with
    // each case: 1, 2, then 3.
    faults.add_fault({Fault::Kind::lock, ".", ++occurrence, c.refusal});
    EXPECT_EQ(failure_of([&] { lock_run_directory(channels.system()); }), c.failure);
  }
  // Now the refusal comes from the memory platform itself, with no fault armed, as when another
  // run really holds the lock.
  system.set_directory_locked(true);
  EXPECT_EQ(failure_of([&] { lock_run_directory(channels.system()); }), Failure::permission_denied);
  system.set_directory_locked(false);
  EXPECT_EQ(failure_of([&] { lock_run_directory(channels.system()); }), std::nullopt);
  EXPECT_TRUE(system.directory_lock_held());
}

// Between its open and its hold, the list's entry went with a run that held the directory:
// the list is not held but closed, with 53, even when a hard link would keep the file alive.
// Between the open and the hold's look at the entry: a list gone is not found; one that
// another file replaced is opened again, as nothing of it was read, and that one is held.
TEST_F(Channels, AListWhoseEntryWentBeforeItWasHeldIsOpenedAgain) {
  const struct {
    const char* title;
    void (*meanwhile)(MemoryPlatform&);
    // The hold looks again after each replacement, but not for ever: eight replaced looks are
    // enough to make it give up with permission_denied.
    int looks_replaced;  // how many of the hold's looks find another file
    std::optional<Failure> failure;
  } cases[] = {
      {"deleted", [](MemoryPlatform& m) { m.files().erase("voxlist.lst"); }, 1,
       Failure::file_not_found},
      {"another file in its place",
       [](MemoryPlatform& m) { m.files()["voxlist.lst"] = MemoryPlatform::File{"new"}; }, 1,
       std::nullopt},
      {"another file in its place at every look",
       [](MemoryPlatform& m) { m.files()["voxlist.lst"] = MemoryPlatform::File{"new"}; }, 8,
       Failure::permission_denied},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    MemoryPlatform fresh;
    fresh.files()["voxlist.lst"].bytes = "list";
    FaultInjectingPlatform fresh_faults(fresh);
    ChannelTable table(fresh_faults);
    open_channel(table, "VOXLIST.LST", 1, ChannelMode::reading);
    // One fault per look, each running the change just as the hold examines the entry, so the file
    // differs again every time.
    for (int look = 1; look <= c.looks_replaced; ++look) {
      Fault fault(Fault::Kind::examine, "voxlist.lst", look);
      fault.meanwhile = [&] { c.meanwhile(fresh); };
      fresh_faults.add_fault(fault);
    }
    EXPECT_EQ(failure_of([&] { hold_list(table, 1); }), c.failure);
    // The table remembers a held list exactly when the hold succeeded; a failed one also closes
    // the channel and its handle.
    EXPECT_EQ(table.held_list().has_value(), !c.failure);
    if (c.failure) {
      EXPECT_EQ(table.find(1), nullptr);
      EXPECT_EQ(fresh.open_handles(), 0);
      continue;
    }
    // Channel 1 now reads the replacing file, not the "list" that was first opened under the name.
    EXPECT_EQ(unread_bytes(table, 1), "new");
    close_channels(table, {1});
    EXPECT_EQ(fresh.open_handles(), 0);
  }
}

// Opens as Windows' do: the file is found without regard to case, and its spelling untold.
class SpellingUntold : public platform::PlatformWrapper {
 public:
  using PlatformWrapper::PlatformWrapper;
  platform::OpenResult open_file(const std::string& name, platform::FileAccess access) override {
    platform::OpenResult opened = PlatformWrapper::open_file(name, access);
    // The rest of the result stays as it is, so the file opens normally and only its stored
    // spelling is kept back.
    opened.entry.clear();
    return opened;
  }
};

// The list is held by its name as the directory stores it, whether or not its open said how;
// the journal asks the same of a name the open did not tell.
TEST_F(Channels, TheListIsHeldByTheSpellingTheDirectoryStores) {
  system.files()["VoxList.lst"].bytes = "list";
  SpellingUntold untold(system);
  // The casts give both pointers the base type, without which the braced list has no common type
  // to loop over.
  for (platform::Platform* opener :
       {static_cast<platform::Platform*>(&system), static_cast<platform::Platform*>(&untold)}) {
    ChannelTable table(*opener);
    open_channel(table, "VOXLIST.LST", 1, ChannelMode::reading);
    // With the second opener the spelling is not known from the open, so the hold must find it in
    // the directory itself.
    hold_list(table, 1);
    ASSERT_TRUE(table.held_list());
    EXPECT_EQ(table.held_list()->name, "VoxList.lst");
    close_channels(table, {1});
  }
  // A spelling already told is given back; the next call tells none, and the directory is asked.
  EXPECT_EQ(stored_name(system, "VOXLIST.LST", "VoxList.lst"), "VoxList.lst");
  EXPECT_EQ(stored_name(system, "VOXLIST.LST", ""), "VoxList.lst");
  // With the directory emptied there is nothing to look the name up in, so it comes back as it was
  // asked for.
  system.files().clear();
  EXPECT_EQ(stored_name(system, "VOXLIST.LST", ""), "VOXLIST.LST");
}

// Right before the hand-over: the list held must still be there as it was read, or be gone;
// one changed or replaced is kept with 70.
TEST_F(Channels, TheListIsInPlaceOnlyAsItWasRead) {
  // Equal bytes or an equal length do not make it the same list: a new file holding "list" is
  // refused just as a rewritten one is. A list that is gone passes, because the interpreter will
  // report that itself.
  const struct {
    const char* title;
    void (*meanwhile)(MemoryPlatform&);
    std::optional<Failure> failure;
  } cases[] = {
      {"left alone", [](MemoryPlatform&) {}, std::nullopt},
      {"read again by another program",
       [](MemoryPlatform& m) {
         const auto opened = m.open_file("VOXLIST.LST", platform::FileAccess::read_only);
         char bytes[8];
         m.read_file(opened.handle, bytes, sizeof bytes);
         m.close_file(opened.handle);
       },
       std::nullopt},
      {"gone, which the interpreter reports", [](MemoryPlatform& m) { m.files().clear(); },
       std::nullopt},
      {"written anew in place to the same length",
       [](MemoryPlatform& m) {
         MemoryPlatform::File& list = m.files()["voxlist.lst"];
         list.bytes = "LIST";
         // The bytes are changed behind the platform's back, so the change time has to be moved by
         // hand. The length stays at four, which leaves the time to give the change away.
         ++list.change_time;
       },
       Failure::permission_denied},
      {"another file saved in its place",
       [](MemoryPlatform& m) { m.files()["voxlist.lst"] = MemoryPlatform::File{"list"}; },
       Failure::permission_denied},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    MemoryPlatform fresh;
    fresh.files()["voxlist.lst"].bytes = "list";
    ChannelTable table(fresh);
    open_channel(table, "VOXLIST.LST", 1, ChannelMode::reading);
    hold_list(table, 1);
    // The check comes after the channel is closed, so what was noted at the hold must outlive the
    // channel.
    close_channels(table, {1});
    c.meanwhile(fresh);
    EXPECT_EQ(failure_of([&] { check_list_in_place(table); }), c.failure);
  }
}

// Each file written is flushed once however often it was opened, by the entry it was found
// under; a file only read is not flushed.
TEST_F(Channels, WrittenFilesAreFlushedOnceEachByTheirStoredEntry) {
  system.files()["tiles000.art"].bytes = "....";
  system.files()["VOXLIST.LST"].bytes = "x";
  // Three separate opens of one file write v at positions 1, 2 and 3, so a flush per open would
  // show up as three.
  for (int patch = 1; patch <= 3; ++patch) {
    open_channel(channels, "TILES000.art", 1, ChannelMode::positioned_update);
    write_at(channels, 1, patch, std::string_view("v"));
    close_channels(channels, {1});
  }
  open_channel(channels, "VOXLIST.LST", 1, ChannelMode::reading);
  close_channels(channels, {1});

  // Called with the channels already closed: the table keeps the written entries on its own
  // account.
  flush_written_files(channels);

  std::vector<std::string> flushed;
  for (const auto& operation : faults.operations()) {
    if (operation.kind == Fault::Kind::flush) flushed.push_back(operation.name);
  }
  // The fault layer records the name in upper case, while the table keeps the entry as the
  // directory stores it; the two checks differ for that reason.
  EXPECT_EQ(flushed, std::vector<std::string>{"TILES000.ART"});
  EXPECT_EQ(channels.written_entries(), std::vector<std::string>{"tiles000.art"});
}

TEST_F(Channels, NameInASubdirectoryThatIsMissing) {
  // A missing directory is told apart from a missing file, which would be file_not_found. Both
  // kinds of slash divide the path, and the update mode does not make the directory in order to
  // create its file.
  EXPECT_EQ(open_failure_of("SUB\\VOXLIST.LST", ChannelMode::reading), Failure::path_not_found);
  EXPECT_EQ(open_failure_of("SUB/A.DAT", ChannelMode::positioned_update), Failure::path_not_found);
}

}  // namespace
}  // namespace brenthusk
