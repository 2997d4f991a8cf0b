#include <string>

#include "cmd/delete_entry.h"

namespace brenthusk::cmd {

// '\' is an ordinary character of a name here; only '/' leads out of the directory.
bool is_plain_name(const std::string& name) {
  return name.find('/') == std::string::npos;
}

}  // namespace brenthusk::cmd
