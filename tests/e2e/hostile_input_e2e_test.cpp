// Lists of hundreds of megabytes end with their numbered failure or their defined result,
// quickly and in little memory, and write nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "e2e/e2e_support.h"

namespace brenthusk::e2e {
namespace {

constexpr std::size_t megabyte = 1 << 20;
#ifdef BRENTHUSK_SANITIZED
// The sanitized build reads each byte some fifty times slower; a tenth of the size still
// shows what the list's size does to time and memory.
constexpr std::size_t size_divisor = 10;
#else
constexpr std::size_t size_divisor = 1;
#endif

struct HostileList {
  const char* name;
  std::size_t megabytes;
  std::function<void(std::string& block, std::size_t index)> fill;  // one block of the list
  int exit_status;
  const char* location;  // "" when any location will do
};

void PrintTo(const HostileList& list, std::ostream* out) {
  *out << list.name;
}

class HostileInput : public ::testing::TestWithParam<HostileList> {};

TEST_P(HostileInput, EndsFastInLittleMemoryWritingNothing) {
  const HostileList& hostile = GetParam();
  ScratchDirectory directory;
  {
    std::ofstream list(directory.path() + "/VOXLIST.LST", std::ios::binary);
    std::string block(megabyte, '\0');
    for (std::size_t index = 0; index < hostile.megabytes / size_divisor; ++index) {
      hostile.fill(block, index);
      list << block;
    }
  }

  const auto started = std::chrono::steady_clock::now();
  const ToolRun run = run_tool(directory.path());
  const auto elapsed = std::chrono::steady_clock::now() - started;

  EXPECT_EQ(run.exit_status, hostile.exit_status);
  EXPECT_TRUE(run.output.starts_with("\r\n")) << run.output;
  if (*hostile.location != '\0') {
    EXPECT_NE(run.output.find(hostile.location), std::string::npos) << run.output;
  }
  // Only the names: reading the list back would swell this process, and with it the figure
  // that the child inherits as its peak memory.
  EXPECT_EQ(directory.names(), std::set<std::string>{"VOXLIST.LST"});
#ifndef BRENTHUSK_SANITIZED
  EXPECT_LT(elapsed, std::chrono::seconds(5));
  EXPECT_LT(run.peak_memory_kib, 16 * 1024);
#else
  (void)elapsed;
#endif
}

// A fixed pseudo-random byte stream, the same on every run.
void garbage(std::string& block, std::size_t index) {
  std::uint64_t state = 0x9E3779B97F4A7C15ull * (index + 1);
  for (char& byte : block) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    byte = static_cast<char>(state >> 56);
  }
}

INSTANTIATE_TEST_SUITE_P(Lists, HostileInput,
                         ::testing::Values(HostileList{"MillionsOfEmptyItems", 100,
                                                       [](std::string& block, std::size_t) {
                                                         block.assign(megabyte, ',');
                                                       },
                                                       13, "0003:0001"},
                                           HostileList{"NulBytesOnly", 200,
                                                       [](std::string& block, std::size_t) {
                                                         block.assign(megabyte, '\0');
                                                       },
                                                       62, "0003:0001"},
                                           HostileList{"BinaryGarbage", 100, garbage, 62, ""},
                                           HostileList{"EndlessQuotedItem", 200,
                                                       [](std::string& block, std::size_t index) {
                                                         block.assign(megabyte, 'q');
                                                         if (index == 0) block[0] = '"';
                                                       },
                                                       14, "0003:0001"}),
                         [](const ::testing::TestParamInfo<HostileList>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace brenthusk::e2e
