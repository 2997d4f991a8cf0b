// Feeds every 32-bit pattern to number_text as a single and checks the text against the
// value by a route of its own (printf's exact expansion and strtod), not by the same rule.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "services/text.h"

namespace {

// Significant digits of the exact decimal value, and the power of ten of the first one.
struct ExactExpansion {
  int significant_digits = 0;
  int first_power = 0;
};

ExactExpansion exact_expansion(double magnitude) {
  // A single's exact value has fewer than 120 significant digits; glibc prints it exactly.
  char buffer[200];
  std::snprintf(buffer, sizeof buffer, "%.120e", magnitude);
  const char* mark = std::strchr(buffer, 'e');
  ExactExpansion expansion;
  expansion.first_power = std::atoi(mark + 1);
  int last_nonzero = 0;
  int digit_count = 0;
  for (const char* c = buffer; c != mark; ++c) {
    if (*c == '.') continue;
    ++digit_count;
    if (*c != '0') last_nonzero = digit_count;
  }
  expansion.significant_digits = last_nonzero;
  return expansion;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size != 4) return 0;
  std::uint32_t bits = 0;
  std::memcpy(&bits, data, sizeof bits);
  const float value = std::bit_cast<float>(bits);
  const std::string text = brenthusk::number_text(value);

  if (text.size() < 2 || text.size() > 13) std::abort();
  if (!std::isfinite(value)) return 0;

  if (value == 0.0f) {
    if (text != " 0") std::abort();
    return 0;
  }
  if (text[0] != (value < 0 ? '-' : ' ')) std::abort();

  const std::string body = text.substr(1);
  char* end = nullptr;
  const double shown = std::strtod(body.c_str(), &end);
  if (*end != '\0') std::abort();

  // Seven digits, truncated or raised by one in the last place: never a whole unit of the
  // 7th significant digit away from the value.
  const double magnitude = std::fabs(static_cast<double>(value));
  const ExactExpansion expansion = exact_expansion(magnitude);
  const double unit = std::pow(10.0, expansion.first_power - 6);
  if (std::fabs(shown - magnitude) > unit * (1 + 1e-9)) std::abort();

  // Nothing was rounded away, so the text must read back as the very same single.
  if (expansion.significant_digits <= 7) {
    const float read_back = std::strtof(body.c_str(), nullptr);
    if (std::bit_cast<std::uint32_t>(read_back) != std::bit_cast<std::uint32_t>(std::fabs(value))) {
      std::abort();
    }
  }
  return 0;
}
