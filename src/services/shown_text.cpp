#include "services/shown_text.h"

#include <cstddef>
#include <cstdio>

namespace brenthusk {

namespace {

constexpr std::size_t shown_item_bytes = 40;

// A byte written as \xHH: a control byte would act on the terminal, and a byte above 126 may
// be one too, on a terminal that reads 8-bit controls.
bool shown_escaped(unsigned char byte) {
  return byte < 32 || byte >= 127;
}

void append_escaped(std::string& shown, unsigned char byte) {
  char escaped[5];
  std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(byte));
  shown += escaped;
}

// Control and non-ASCII bytes as \xHH; in a quoted text also its quotes and backslashes, so
// that the quotes around it still tell where it ends.
std::string escaped(std::string_view text, bool quoted) {
  std::string shown;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (quoted && (byte == '"' || byte == '\\')) {
      shown += '\\';
      shown += c;
    } else if (shown_escaped(byte)) {
      append_escaped(shown, byte);
    } else {
      shown += c;
    }
  }
  return shown;
}

// '!' begins a history expansion in an interactive bash even inside double quotes, as '$' and
// '`' begin substitutions; in single quotes none of them does.
bool expanded_by_a_shell(std::string_view text) {
  return text.find_first_of("!$`") != std::string_view::npos;
}

// In single quotes as a shell reads them: a quote inside is closed, escaped and opened again.
std::string single_quoted(std::string_view text) {
  std::string shown = "'";
  for (const char c : escaped(text, false)) {
    shown += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return shown + "'";
}

}  // namespace

std::string escaped_text(std::string_view text) {
  return escaped(text, false);
}

std::string shown_item_text(std::string_view text) {
  const std::string_view part = text.substr(0, shown_item_bytes);
  std::string shown =
      expanded_by_a_shell(part) ? single_quoted(part) : "\"" + escaped(part, true) + "\"";
  if (text.size() > shown_item_bytes) shown += "...";
  return shown;
}

std::string shown_name(std::string_view name) {
  return expanded_by_a_shell(name) ? single_quoted(name) : std::string(name);
}

std::string listed_text(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t index = 0; index < names.size(); ++index) {
    if (index > 0) text += index + 1 == names.size() ? " and " : ", ";
    text += names[index];
  }
  return text;
}

}  // namespace brenthusk
