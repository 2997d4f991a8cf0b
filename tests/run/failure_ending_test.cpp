/*
 * Checks how a failed run ends: the report's exact text, the status returned, and what happens to
 * channels still open. Reports go to standard output, while help lines go to standard error. The
 * in-memory platform records both, with a fault-injecting one in front where the closing itself
 * must fail.
 */
#include "run/failure_ending.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/faults/fault_injecting_platform.h"
#include "platform/memory/memory_platform.h"
#include "services/run_steps.h"

namespace brenthusk {
namespace {

TEST(FailureReport, IsLineEndMessageModuleAndLocation) {
  EXPECT_EQ(failure_report(Failure::file_not_found, {run_step::intake, 0}),
            "\r\nFile not found in module QUILTERN at address 0003:0000\r\n");
  // Both halves of the address are four hexadecimal digits: record 500 is 1F4 and prints as 01F4.
  EXPECT_EQ(failure_report(Failure::path_file_access_error, {run_step::art_patch, 500}),
            "\r\nPath/File access error in module QUILTERN at address 0073:01F4\r\n");
  // 200 has no message of its own and falls back to the general text; FFFF is the largest value
  // the second half can show.
  EXPECT_EQ(failure_report(static_cast<Failure>(200), {run_step::normal_end, 0xFFFF}),
            "\r\nUnprintable error in module QUILTERN at address 000A:FFFF\r\n");
}

TEST(EndWithFailure, OnAConsoleAwaitsOneKeyAfterThePrompt) {
  platform::MemoryPlatform system;
  // The prompt and the wait depend on this setting; the next test leaves it out and awaits no key.
  system.set_interactive(true);
  ChannelTable channels{system};

  EXPECT_EQ(end_with_failure(channels, RunFailure{Failure::input_past_end, {}}, {3, 1}), 62);

  EXPECT_EQ(system.standard_output(),
            "\r\nInput past end of file in module QUILTERN at address 0003:0001\r\n"
            "\r\nHit any key to return to system\r\n");
  EXPECT_EQ(system.keys_awaited(), 1);
}

TEST(EndWithFailure, AFailingCloseGivesASecondReportAtTheSameLocation) {
  platform::MemoryPlatform system;
  platform::FaultInjectingPlatform faults{system};
  ChannelTable channels{faults};
  open_channel(channels, "!summary.txt", 2, ChannelMode::writing_anew);
  write_text(channels, 2, "header\r\n");
  open_channel(channels, "TILES000.art", 1, ChannelMode::positioned_update);
  // The header's 8 bytes are still buffered, so this first write comes when the channel is closed.
  // It stores 3 bytes, "hea", and then fails.
  faults.add_fault({platform::FaultInjectingPlatform::Fault::Kind::write, "!SUMMARY.TXT", 1,
                    platform::IoError::disk_full, 3});

  // The status stays that of the first failure; the full disk adds a report but does not replace
  // it.
  EXPECT_EQ(end_with_failure(channels, RunFailure{Failure::path_file_access_error, {}}, {0x73, 2}),
            75);

  EXPECT_EQ(system.standard_output(),
            "\r\nPath/File access error in module QUILTERN at address 0073:0002\r\n"
            "\r\nDisk full in module QUILTERN at address 0073:0002\r\n");
  EXPECT_EQ(system.keys_awaited(), 0);
  // The failed close must still give up its handle, and must not keep the other channel from being
  // closed.
  EXPECT_EQ(system.open_handles(), 0);
  EXPECT_EQ(system.files()["!SUMMARY.TXT"].bytes, "hea");
  // Each report has its own help line; the second names the write that failed.
  const std::string& help = system.standard_error();
  EXPECT_EQ(std::count(help.begin(), help.end(), '\n'), 2) << help;
  // The leading line break places this text after the first help line, so it belongs to the second
  // report.
  EXPECT_NE(help.find("\nbrenthusk: writing '!SUMMARY.TXT' at offset 0"), std::string::npos)
      << help;
}

}  // namespace
}  // namespace brenthusk
