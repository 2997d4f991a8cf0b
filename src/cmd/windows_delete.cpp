#include <string>

#include "cmd/delete_entry.h"

namespace brenthusk::cmd {

// Either slash leads into another directory, and a colon onto another drive.
bool is_plain_name(const std::string& name) {
  return name.find_first_of("\\/:") == std::string::npos;
}

}  // namespace brenthusk::cmd
