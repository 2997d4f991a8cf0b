// What identifies a file and what shows that it changed, compared the same way by the tool,
// its stand-in interpreter and every platform, and the text form in which the tool hands the
// state of its list to the interpreter.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace brenthusk::platform {

// The environment entry that tells the interpreter which file the run read as its list.
inline constexpr std::string_view list_state_variable = "BRENTHUSK_LIST";

// The same volume and index: the same file, by whatever name.
bool same_file(const FileState& a, const FileState& b);

// The same file, of the same length, whose change time has not moved: nothing was written or
// cut (on POSIX, nor renamed) since `then` was taken. The comparison still_as_read makes.
bool unchanged(const FileState& then, const FileState& now);

// How a file stands against the state that was taken when it was read.
enum class AsRead : std::uint8_t {
  as_read,      // the same file, unchanged
  changed,      // the same file, written, cut (on POSIX, renamed) since
  replaced,     // another file stands there now
  cannot_tell,  // a state could not be had, so nothing is shown either way
};

// The one rule by which the run, its journal and the stand-in interpreter tell that the list
// is still the list that was read.
AsRead still_as_read(const FileState& read, const FileState& now);

// "volume:index:size:change time", in decimal.
std::string file_state_text(const FileState& state);
// The state that text gives back; nothing for any other text.
std::optional<FileState> file_state_of_text(std::string_view text);

}  // namespace brenthusk::platform
