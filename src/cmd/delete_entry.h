// Deleting one file of the current directory for the stand-in interpreter. The platform
// removes it, found as the tool finds it, so both agree on which file a name means; the one
// part that differs between systems is which names count as plain names of the directory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace brenthusk::cmd {

enum class DeleteOutcome : std::uint8_t {
  deleted,
  missing,  // no entry of that name
  changed,  // not the file the run read, or changed since: left as it was
  refused,  // a path, a directory, or an entry the system will not delete
};

struct Deletion {
  DeleteOutcome outcome = DeleteOutcome::refused;
  // Where a changed file now lies, when it could not get its name back; "" otherwise.
  std::string kept_as;
};

// True for a name of an entry in the current directory itself: a path could reach anywhere.
bool is_plain_name(const std::string& name);

// Without `list_state`, the entry the name means, in any spelling. With it (the text that the
// tool's list entry in the environment holds), only the entry spelled exactly so, and only
// when it is still the file the run read, unchanged: a file saved in its place meanwhile, or
// a twin spelling beside it, is never deleted.
Deletion delete_entry(platform::FileSystem& files, const std::string& name,
                      std::optional<std::string_view> list_state);

}  // namespace brenthusk::cmd
