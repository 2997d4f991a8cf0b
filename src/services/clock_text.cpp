#include <string>

#include "services/text.h"

namespace brenthusk {
namespace {

constexpr int seconds_per_day = 24 * 60 * 60;

// The value's decimal digits, zero-padded on the left to at least `width` of them.
std::string padded(int value, std::size_t width) {
  const bool negative = value < 0;
  std::string digits = std::to_string(negative ? -static_cast<long long>(value) : value);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return negative ? '-' + digits : digits;
}

}  // namespace

std::string date_text(const platform::ClockReading& now) {
  return padded(now.month, 2) + '-' + padded(now.day, 2) + '-' + padded(now.year, 4);
}

std::string time_text(const platform::ClockReading& now) {
  int seconds = now.hour * 3600 + now.minute * 60 + now.second;
  if (now.hundredths >= 50) ++seconds;
  // The date was read before the time; rolling over into the next day would pair this
  // time with the wrong date, so the last second of the day stands.
  if (seconds >= seconds_per_day) seconds = seconds_per_day - 1;
  return padded(seconds / 3600, 2) + ':' + padded(seconds / 60 % 60, 2) + ':' +
         padded(seconds % 60, 2);
}

std::string moment_text(const platform::ClockReading& moment) {
  return padded(moment.year, 4) + '-' + padded(moment.month, 2) + '-' + padded(moment.day, 2) +
         ' ' + padded(moment.hour, 2) + ':' + padded(moment.minute, 2) + ':' +
         padded(moment.second, 2);
}

std::string date_text(platform::Host& system) {
  return date_text(system.read_clock());
}

std::string time_text(platform::Host& system) {
  return time_text(system.read_clock());
}

}  // namespace brenthusk
