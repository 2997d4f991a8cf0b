#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "services/text.h"

namespace brenthusk {
namespace {

using platform::ClockReading;

// A platform that only has a clock; it counts how often the clock was read.
class ClockOnlyPlatform : public platform::Platform {
 public:
  explicit ClockOnlyPlatform(ClockReading reading) : reading_(reading) {}
  int clock_reads = 0;

  platform::ClockReading read_clock() override {
    ++clock_reads;
    return reading_;
  }
  platform::OpenResult open_file(const std::string&, platform::FileAccess) override { return {}; }
  platform::EntryStatus inspect_entry(const std::string&) override { return {}; }
  platform::Refusal may_create_entries() override { return {}; }
  platform::Refusal create_file(const std::string&) override { return {}; }
  platform::Refusal seek_file(platform::FileHandle, std::uint64_t) override { return {}; }
  platform::TransferResult read_file(platform::FileHandle, char*, std::size_t) override {
    return {};
  }
  platform::TransferResult write_file(platform::FileHandle, const char*, std::size_t) override {
    return {};
  }
  platform::Refusal truncate_file(platform::FileHandle) override { return {}; }
  platform::LengthResult file_length(platform::FileHandle) override { return {}; }
  platform::Refusal resize_file(platform::FileHandle, std::uint64_t) override { return {}; }
  platform::Refusal close_file(platform::FileHandle) override { return {}; }
  platform::Refusal remove_file(const std::string&) override { return {}; }
  platform::Refusal rename_file(const std::string&, const std::string&) override { return {}; }
  platform::FileState file_state(platform::FileHandle) override { return {}; }
  platform::FileState entry_state(const std::string&) override { return {}; }
  platform::RemoveResult remove_file_if_unchanged(const std::string&,
                                                  const platform::FileState&) override {
    return {};
  }
  platform::Refusal lock_directory() override { return {}; }
  platform::Refusal flush_file(const std::string&) override { return {}; }
  platform::Refusal flush_directory() override { return {}; }
  std::vector<std::string> directory_entries() override { return {}; }
  bool console_is_interactive() override { return false; }
  void clear_screen() override {}
  bool write_standard_output(const std::string&) override { return true; }
  void await_key() override {}
  void write_standard_error(const std::string&) override {}
  bool standard_error_is_terminal() override { return false; }
  std::string error_text(const platform::Refusal&) override { return ""; }
  std::vector<std::string> environment() override { return {}; }
  platform::Refusal check_program(const std::string&) override { return {}; }
  platform::OwnDirectory own_directory() override { return {}; }
  platform::StartResult run_program(const std::string&, const std::vector<std::string>&,
                                    const std::vector<std::string>&) override {
    return {};
  }
  void install_run_settings() override {}
  void restore_settings() override {}

 private:
  ClockReading reading_;
};

ClockReading at_time(int hour, int minute, int second, int hundredths) {
  ClockReading reading;
  reading.hour = hour;
  reading.minute = minute;
  reading.second = second;
  reading.hundredths = hundredths;
  return reading;
}

ClockReading on_date(int year, int month, int day) {
  ClockReading reading;
  reading.year = year;
  reading.month = month;
  reading.day = day;
  return reading;
}

TEST(TimeText, RoundsToWholeSecondsWithCarry) {
  const struct {
    ClockReading reading;
    const char* text;
  } cases[] = {
      {at_time(0, 0, 0, 0), "00:00:00"},     {at_time(9, 59, 59, 49), "09:59:59"},
      {at_time(9, 59, 59, 50), "10:00:00"},  {at_time(13, 5, 59, 50), "13:06:00"},
      {at_time(13, 5, 58, 99), "13:05:59"},  {at_time(23, 59, 59, 49), "23:59:59"},
      {at_time(23, 59, 59, 50), "23:59:59"}, {at_time(23, 59, 59, 99), "23:59:59"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(time_text(c.reading), c.text);
  }
}

TEST(DateText, MonthDayAndAtLeastFourYearDigits) {
  const struct {
    ClockReading reading;
    const char* text;
  } cases[] = {
      {on_date(2014, 7, 4), "07-04-2014"},
      {on_date(1999, 12, 31), "12-31-1999"},
      {on_date(987, 1, 1), "01-01-0987"},
      {on_date(12345, 10, 10), "10-10-12345"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(date_text(c.reading), c.text);
  }
}

TEST(ClockTexts, EachReadsTheSystemClockOnce) {
  ClockReading reading = on_date(2014, 7, 4);
  reading.hour = 13;
  reading.minute = 5;
  reading.second = 59;
  reading.hundredths = 60;
  ClockOnlyPlatform system(reading);

  EXPECT_EQ(date_text(system), "07-04-2014");
  EXPECT_EQ(system.clock_reads, 1);
  EXPECT_EQ(time_text(system), "13:06:00");
  EXPECT_EQ(system.clock_reads, 2);
}

}  // namespace
}  // namespace brenthusk
