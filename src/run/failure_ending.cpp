#include "run/failure_ending.h"

#include <cstdio>

namespace brenthusk {

namespace {

constexpr std::string_view module_name = "QUILTERN";
constexpr std::string_view line_end = "\r\n";

std::string four_hex_digits(std::uint16_t value) {
  char digits[5];
  std::snprintf(digits, sizeof digits, "%04X", static_cast<unsigned>(value));
  return digits;
}

}  // namespace

std::string failure_report(Failure failure, RunLocation location) {
  std::string report(line_end);
  report += failure_message(failure);
  report += " in ";
  report += "module ";
  report += module_name;
  report += " at address ";
  report += four_hex_digits(location.step);
  report += ':';
  report += four_hex_digits(location.record);
  report += line_end;
  return report;
}

int end_with_failure(ChannelTable& channels, RunFailure failure, RunLocation location) {
  platform::Platform& system = channels.system();
  // Nothing can be done about a standard output that refuses the report.
  (void)system.write_standard_output(failure_report(failure.failure, location));
  // A close that fails drops its channel, so each retry goes on with the rest.
  for (int attempt = lowest_channel; attempt <= highest_channel + 1; ++attempt) {
    try {
      close_all_channels(channels);
      break;
    } catch (const RunFailure& close_failure) {
      (void)system.write_standard_output(failure_report(close_failure.failure, location));
    }
  }
  if (system.console_is_interactive()) {
    (void)system.write_standard_output(std::string(line_end) + "Hit any key to return to system");
    system.await_key();
    (void)system.write_standard_output(std::string(line_end));
  }
  system.restore_settings();
  return failure_number(failure.failure);
}

}  // namespace brenthusk
