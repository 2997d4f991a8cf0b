/*
 * Checks the texts made from a clock reading, first with readings built by hand, then through a
 * platform. The table cases pass a ClockReading straight to time_text and date_text, so no
 * platform is involved. The last test gives both functions a platform whose clock was set
 * beforehand, and its counter shows how often each one read it.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/memory/memory_platform.h"
#include "platform/platform_wrapper.h"
#include "services/text.h"

namespace brenthusk {
namespace {

using platform::ClockReading;

// An in-memory platform whose clock counts how often it was read.
class ClockOnlyPlatform : public platform::PlatformWrapper {
 public:
  // memory_ is constructed after the base class, so its clock can be set only in the body.
  explicit ClockOnlyPlatform(ClockReading reading) : PlatformWrapper(memory_) {
    memory_.set_clock(reading);
  }
  int clock_reads = 0;

  ClockReading read_clock() override {
    ++clock_reads;
    return PlatformWrapper::read_clock();
  }

 private:
  platform::MemoryPlatform memory_;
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

// Half a second or more rounds up and carries, so 9:59:59.50 becomes 10:00:00. The day's last
// second is the exception: 23:59:59.50 stays 23:59:59.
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

// Year 987 is padded to 0987, while 12345 keeps all five digits.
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
  // The count runs on across both calls, so 1 and then 2 means one read each.
  EXPECT_EQ(system.clock_reads, 1);
  EXPECT_EQ(time_text(system), "13:06:00");
  EXPECT_EQ(system.clock_reads, 2);
}

}  // namespace
}  // namespace brenthusk
