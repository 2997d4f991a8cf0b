/*
 * Compares recorded states of a file and turns a state into one line of text and back.
 * still_as_read settles errors first, then identity, then change, so a state that could not be had
 * never counts as a changed file. The text carries four fields; links, permissions and the
 * modified time do not travel with it.
 */
#include "platform/file_state.h"

#include <charconv>
#include <system_error>

namespace brenthusk::platform {

namespace {

// Reads one decimal field and the separator behind it (none behind the last); false for any
// other text.
template <typename Number>
bool read_field(std::string_view& text, Number& value, bool last) {
  // A number too large for the field is refused like any other bad text. The caller's view moves
  // past what was read, so the calls must follow the order in which file_state_text writes.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data()) return false;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  if (last) return text.empty();
  if (text.empty() || text.front() != ':') return false;
  text.remove_prefix(1);
  return true;
}

}  // namespace

bool same_file(const FileState& a, const FileState& b) {
  return a.volume == b.volume && a.index == b.index;
}

bool unchanged(const FileState& then, const FileState& now) {
  return same_file(then, now) && then.size == now.size && then.change_time == now.change_time;
}

AsRead still_as_read(const FileState& read, const FileState& now) {
  if (read.error != IoError::none || now.error != IoError::none) return AsRead::cannot_tell;
  if (!same_file(read, now)) return AsRead::replaced;
  return unchanged(read, now) ? AsRead::as_read : AsRead::changed;
}

std::string file_state_text(const FileState& state) {
  return std::to_string(state.volume) + ":" + std::to_string(state.index) + ":" +
         std::to_string(state.size) + ":" + std::to_string(state.change_time);
}

std::optional<FileState> file_state_of_text(std::string_view text) {
  FileState state;
  if (!read_field(text, state.volume, false) || !read_field(text, state.index, false) ||
      !read_field(text, state.size, false) || !read_field(text, state.change_time, true)) {
    return std::nullopt;
  }
  return state;
}

}  // namespace brenthusk::platform
