// Deleting one file of the current directory for the stand-in interpreter: the one part of
// it that differs between systems, since each finds a name the way the tool does there.
#pragma once

#include <cstdint>
#include <string>

namespace brenthusk::cmd {

enum class DeleteOutcome : std::uint8_t {
  deleted,
  missing,  // no entry of that name
  refused,  // a directory, or an entry the system will not delete
};

DeleteOutcome delete_entry(const std::string& name);

}  // namespace brenthusk::cmd
