/*
 * Cuts, joins and converts byte strings, checking the arguments before any text is built. A count
 * that reaches past the end of the text is cut down to what is there, not refused. The checks rely
 * on fail_run not returning, since the casts behind them would turn a negative count into a huge
 * one.
 */
#include <algorithm>
#include <string>
#include <string_view>

#include "services/failures.h"
#include "services/run_failure.h"
#include "services/text.h"

namespace brenthusk {

std::string left_text(std::string_view text, int count) {
  if (count < 0) fail_run(Failure::illegal_function_call);
  return std::string(text.substr(0, static_cast<std::size_t>(count)));
}

std::string right_text(std::string_view text, int count) {
  if (count < 0) fail_run(Failure::illegal_function_call);
  // Without the bound the subtraction below would wrap: "abc" with count 5 keeps 3 and starts at
  // 0.
  const auto kept = std::min(static_cast<std::size_t>(count), text.size());
  return std::string(text.substr(text.size() - kept));
}

std::string middle_text(std::string_view text, int start, int count) {
  if (count < 0) fail_run(Failure::illegal_function_call);
  if (start < 1) fail_run(Failure::illegal_function_call);
  const auto offset = static_cast<std::size_t>(start) - 1;
  // substr throws for an offset beyond the size.
  if (offset >= text.size()) return {};
  return std::string(text.substr(offset, static_cast<std::size_t>(count)));
}

std::string join_text(std::string_view first, std::string_view second) {
  if (first.size() + second.size() > max_text_length) fail_run(Failure::illegal_function_call);
  std::string joined;
  joined.reserve(first.size() + second.size());
  joined.append(first);
  joined.append(second);
  return joined;
}

std::string char_of_code(int code) {
  if (code < 0 || code > 255) fail_run(Failure::illegal_function_call);
  return std::string(1, static_cast<char>(static_cast<unsigned char>(code)));
}

int code_of_first(std::string_view text) {
  if (text.empty()) fail_run(Failure::illegal_function_call);
  // Through unsigned char, byte 0xFF gives 255 even where char is signed.
  return static_cast<unsigned char>(text.front());
}

}  // namespace brenthusk
