#include "services/file_names.h"

#include <array>
#include <cstddef>
#include <string_view>

#include "services/failures.h"
#include "services/run_failure.h"

namespace brenthusk {

namespace {

// The length limit applies to the name as given, not to the current directory joined with
// it: on POSIX the current directory can be far deeper than any DOS path, and the run never
// changes directory, so the upper-cased fitted name is enough for the same-file test.
constexpr std::size_t longest_name = 129;
constexpr std::size_t base_length = 8;
constexpr std::size_t extension_length = 3;

bool is_separator(char c) {
  return c == '/' || c == '\\';
}
bool is_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// By byte: control characters and the punctuation a DOS name may not hold.
constexpr std::array<bool, 256> forbidden_bytes = [] {
  std::array<bool, 256> forbidden{};
  for (std::size_t byte = 0; byte < 32; ++byte) forbidden[byte] = true;
  for (const char c : std::string_view("*?\"+,:;<=>[]|")) {
    forbidden[static_cast<unsigned char>(c)] = true;
  }
  return forbidden;
}();

bool is_forbidden(char c) {
  return forbidden_bytes[static_cast<unsigned char>(c)];
}

// One name part fitted to 8.3: a ninth character before any dot starts the extension, and
// an extension keeps three characters. A dot met once the extension has begun that way is
// dropped, so the part keeps a single dot.
std::string fitted_part(std::string_view part) {
  if (part == "." || part == "..") return std::string(part);
  std::size_t dots = 0;
  for (char c : part) dots += (c == '.') ? 1 : 0;
  if (dots > 1 || (!part.empty() && part.front() == '.')) fail_run(Failure::bad_file_name);

  std::string result;
  bool in_extension = false;
  std::size_t base_count = 0;
  std::size_t extension_count = 0;
  for (char c : part) {
    if (c == '.') {
      if (!in_extension) result += '.';
      in_extension = true;
      continue;
    }
    if (!in_extension && base_count == base_length) {
      result += '.';
      in_extension = true;
    }
    if (in_extension) {
      if (extension_count < extension_length) result += c;
      ++extension_count;
    } else {
      result += c;
      ++base_count;
    }
  }
  return result;
}

// A name of one part that is already 8.3: no drive, no directory, at most one dot and not
// first, as every name the run opens itself is. Fitting leaves it as it is.
bool is_plain_short_name(std::string_view name) {
  std::size_t dot = std::string_view::npos;
  for (std::size_t index = 0; index < name.size(); ++index) {
    const char c = name[index];
    if (is_forbidden(c) || is_separator(c)) return false;
    if (c != '.') continue;
    if (dot != std::string_view::npos) return false;
    dot = index;
  }
  if (dot == std::string_view::npos) return name.size() <= base_length;
  return dot > 0 && dot <= base_length && name.size() - dot - 1 <= extension_length;
}

}  // namespace

std::string checked_file_name(std::string_view name) {
  if (name.empty()) fail_run(Failure::bad_file_name_or_number);
  if (name.size() > longest_name) fail_run(Failure::bad_file_name);
  // The art file of every record comes this way: the common name costs one pass.
  if (is_plain_short_name(name)) return std::string(name);

  std::string result;
  std::string_view rest = name;
  if (rest.size() >= 2 && rest[1] == ':' && is_letter(rest[0])) {
    result.append(rest.substr(0, 2));
    rest.remove_prefix(2);
  }
  for (char c : rest) {
    if (is_forbidden(c)) fail_run(Failure::bad_file_name);
  }
  std::size_t start = 0;
  for (;;) {
    std::size_t end = start;
    while (end < rest.size() && !is_separator(rest[end])) ++end;
    result += fitted_part(rest.substr(start, end - start));
    if (end == rest.size()) break;
    result += rest[end];
    start = end + 1;
  }
  return result;
}

}  // namespace brenthusk
