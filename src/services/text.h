// Text operations on whose exact results the report and the art file names depend. Texts
// are byte strings of 0 to 32767 characters; no code page is applied.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace brenthusk {

inline constexpr std::size_t max_text_length = 32767;

// Sign position (" " or "-") followed by at most 7 significant digits, in fixed or
// exponent form.
std::string number_text(float value);
// Sign position followed by the decimal digits.
std::string number_text(std::int16_t value);

// The cuts fail with 5 for a negative count (and middle_text for a start below 1).
std::string left_text(std::string_view text, int count);
std::string right_text(std::string_view text, int count);
std::string middle_text(std::string_view text, int start, int count);
// Fails with 5 when the result would be longer than 32767 characters.
std::string join_text(std::string_view first, std::string_view second);
// Fails with 5 for a code outside 0 to 255.
std::string char_of_code(int code);
// Fails with 5 for the empty text.
int code_of_first(std::string_view text);

// "MM-DD-YYYY" and "HH:MM:SS" (rounded to whole seconds) of a clock reading.
std::string date_text(const platform::ClockReading& now);
std::string time_text(const platform::ClockReading& now);
// The reading as YYYY-MM-DD HH:MM:SS, whole seconds: the form the undo journal's times are
// shown in, which sorts as it reads.
std::string moment_text(const platform::ClockReading& moment);
// The same, each from its own reading of the system clock at the moment of the call.
std::string date_text(platform::Host& system);
std::string time_text(platform::Host& system);

}  // namespace brenthusk
