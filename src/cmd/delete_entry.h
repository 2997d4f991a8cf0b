// Deleting one file of the current directory for the stand-in interpreter. The platform
// removes it, found as the tool finds it, so both agree on which file a name means; the one
// part that differs between systems is which names count as plain names of the directory.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace brenthusk::cmd {

enum class DeleteOutcome : std::uint8_t {
  deleted,
  missing,  // no entry of that name
  refused,  // a path, a directory, or an entry the system will not delete
};

// True for a name of an entry in the current directory itself: a path could reach anywhere.
bool is_plain_name(const std::string& name);

DeleteOutcome delete_entry(platform::Platform& system, const std::string& name);

}  // namespace brenthusk::cmd
