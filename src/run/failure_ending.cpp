#include "run/failure_ending.h"

#include <cstdio>

#include "services/help_line.h"

namespace brenthusk {

namespace {

constexpr std::string_view module_name = "QUILTERN";
constexpr std::string_view line_end = "\r\n";
constexpr std::string_view key_prompt = "\r\nHit any key to return to system";

std::string four_hex_digits(std::uint16_t value) {
  char digits[5];
  std::snprintf(digits, sizeof digits, "%04X", static_cast<unsigned>(value));
  return digits;
}

// Nothing can be done about a standard output that refuses a write, nor about memory too short
// to build one: the ending goes on to close the files.
void write_quietly(platform::Platform& system, std::string_view bytes) noexcept {
  try {
    (void)system.write_standard_output(std::string(bytes));
  } catch (...) {
  }
}

// The report on standard output, then its help line on standard error.
void write_report(platform::Platform& system, const RunFailure& failure,
                  RunLocation location) noexcept {
  try {
    write_quietly(system, failure_report(failure.failure, location));
    system.write_standard_error(help_line(failure));
  } catch (...) {
  }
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

int end_with_failure(ChannelTable& channels, const RunFailure& failure, RunLocation location,
                     KeyPrompt prompt) noexcept {
  platform::Platform& system = channels.system();
  write_report(system, failure, location);
  close_all_channels(channels, [&system, location](const RunFailure& close_failure) {
    write_report(system, close_failure, location);
  });
  if (prompt == KeyPrompt::when_interactive && system.console_is_interactive()) {
    write_quietly(system, key_prompt);
    system.await_key();
    write_quietly(system, line_end);
  }
  return failure_number(failure.failure);
}

}  // namespace brenthusk
