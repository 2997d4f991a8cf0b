/*
 * Appends a tile's values to the caller's text, taking surface names from a table trimmed on first
 * use.
 */
#include "run/tile_words.h"

#include <array>
#include <charconv>

#include "assign/assignment_table.h"
#include "assign/summary_report.h"

namespace brenthusk {

namespace {

// The name without the blanks behind it.
std::string_view trimmed(std::string_view name) {
  // For blanks alone npos + 1 wraps to 0, which gives an empty name.
  return name.substr(0, name.find_last_not_of(' ') + 1);
}

void append_number(std::string& text, int number) {
  // Room for the longest value passed here, the six characters of -32768; the error of to_chars is
  // not looked at, so wider numbers need a larger buffer.
  char digits[8];
  const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  text.append(digits, end);
}

}  // namespace

std::int16_t voxel_id_of(std::string_view bytes) {
  // Going through unsigned char keeps a byte from 0x80 up from spreading its sign into the other:
  // FF 00 gives 255, FF FF gives -1.
  const auto byte = [&](std::size_t index) {
    return index < bytes.size() ? static_cast<unsigned char>(bytes[index]) : 0u;
  };
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(byte(0) | byte(1) << 8));
}

void append_voxel_words(std::string& text, std::int16_t id) {
  append_number(text, id);
}

void append_surface_words(std::string& text, unsigned char code) {
  append_number(text, code);
  text += ' ';
  // Trimmed once: a preview names two surfaces on each of up to 500 lines.
  static const std::array<std::string_view, surface_name_count> names = [] {
    std::array<std::string_view, surface_name_count> names;
    for (int code = 0; code < surface_name_count; ++code)
      names[code] = trimmed(surface_names[code]);
    return names;
  }();
  // Codes from surface_name_count up would index past the table.
  if (code < surface_name_count) {
    text += names[code];
  } else {
    text += trimmed(surface_column(code));
  }
}

void append_view_words(std::string& text, unsigned char byte) {
  if (byte == still_view) {
    text += "still";
  } else if (byte == spinning_view) {
    text += "spinning";
  } else {
    append_number(text, byte);
  }
}

}  // namespace brenthusk
