#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

#include "services/text.h"

namespace brenthusk {
namespace {

constexpr int kept_digits = 7;
constexpr float whole_digits_limit = 1e7f;

// The significant digits of a positive finite value, at most `kept_digits` of them, and the
// power of ten of the first one.
struct SignificantDigits {
  std::string digits;
  int first_power = 0;
};

// The exact decimal expansion of a float has at most 112 significant digits, so asking for
// 120 after the point makes to_chars give it whole, with no rounding of its own.
SignificantDigits exact_digits(float magnitude) {
  char buffer[160];
  const auto written =
      std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, 120);
  const std::string_view text(buffer, static_cast<std::size_t>(written.ptr - buffer));
  const std::size_t exponent_mark = text.find('e');

  SignificantDigits result;
  for (const char c : text.substr(0, exponent_mark)) {
    if (c != '.') result.digits.push_back(c);
  }
  const std::string_view exponent = text.substr(exponent_mark + 1);
  const bool negative_exponent = exponent.front() == '-';
  int power = 0;
  std::from_chars(exponent.data() + 1, exponent.data() + exponent.size(), power);
  result.first_power = negative_exponent ? -power : power;
  return result;
}

// Keeps the first seven digits, adding one in the last place when the eighth exact digit is
// 5 or more; digits past the eighth are never looked at.
void keep_seven(SignificantDigits& number) {
  std::string& digits = number.digits;
  if (digits.size() <= kept_digits) return;
  const bool round_up = digits[kept_digits] >= '5';
  digits.resize(kept_digits);
  if (!round_up) return;
  int place = kept_digits - 1;
  while (place >= 0 && digits[static_cast<std::size_t>(place)] == '9') {
    digits[static_cast<std::size_t>(place)] = '0';
    --place;
  }
  if (place >= 0) {
    ++digits[static_cast<std::size_t>(place)];
  } else {
    digits.insert(digits.begin(), '1');
    digits.pop_back();
    ++number.first_power;
  }
}

void drop_trailing_zeros(std::string& digits) {
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
}

std::string exponent_form(const std::string& digits, int first_power) {
  std::string text(1, digits.front());
  if (digits.size() > 1) {
    text += '.';
    text.append(digits, 1);
  }
  text += 'E';
  text += first_power < 0 ? '-' : '+';
  const int magnitude = first_power < 0 ? -first_power : first_power;
  if (magnitude < 10) text += '0';
  text += std::to_string(magnitude);
  return text;
}

std::string fixed_form(const std::string& digits, int before_point) {
  const int count = static_cast<int>(digits.size());
  if (before_point >= count) {
    return digits + std::string(static_cast<std::size_t>(before_point - count), '0');
  }
  if (before_point >= 1) {
    const auto split = static_cast<std::size_t>(before_point);
    return digits.substr(0, split) + '.' + digits.substr(split);
  }
  return '.' + std::string(static_cast<std::size_t>(-before_point), '0') + digits;
}

}  // namespace

std::string number_text(float value) {
  // The run never produces infinity or NaN; they get a short, recognisable text rather than
  // digits so that no caller can mistake them for a number.
  if (std::isnan(value)) return " NaN";
  if (std::isinf(value)) return value < 0 ? "-INF" : " INF";
  if (value == 0.0f) return " 0";

  const std::string sign = value < 0 ? "-" : " ";
  // Whole numbers below ten million, as every tile, position and art number is, need no
  // rounding: their text is their digits, made without the exact expansion.
  const float magnitude = std::fabs(value);
  if (magnitude < whole_digits_limit && std::trunc(magnitude) == magnitude) {
    char digits[kept_digits];
    const auto written =
        std::to_chars(digits, digits + sizeof digits, static_cast<std::int32_t>(magnitude));
    return sign + std::string(digits, written.ptr);
  }
  SignificantDigits number = exact_digits(magnitude);
  drop_trailing_zeros(number.digits);
  keep_seven(number);
  drop_trailing_zeros(number.digits);

  const int count = static_cast<int>(number.digits.size());
  const int last_power = number.first_power - (count - 1);
  const int before_point = count + last_power;
  if (last_power > 7 || last_power < -7 || before_point > 7) {
    return sign + exponent_form(number.digits, number.first_power);
  }
  return sign + fixed_form(number.digits, before_point);
}

std::string number_text(std::int16_t value) {
  const int widened = value;
  const std::string sign = widened < 0 ? "-" : " ";
  return sign + std::to_string(widened < 0 ? -widened : widened);
}

}  // namespace brenthusk
