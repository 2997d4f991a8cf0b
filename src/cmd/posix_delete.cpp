#include <unistd.h>

#include <cerrno>

#include "cmd/delete_entry.h"
#include "platform/posix/posix_directory.h"

namespace brenthusk::cmd {

// The file is found as the tool finds it (as spelled, in upper case, in lower case, then the
// smallest case-insensitive match), so both agree on which file a name means. Only a plain
// name of the current directory is deleted: a name holding '/' could reach anywhere. '\' is
// an ordinary character of a name here. A link is removed itself, never its target.
DeleteOutcome delete_entry(const std::string& name) {
  if (name.find('/') != std::string::npos) return DeleteOutcome::refused;
  platform::posix::DirectoryCache directories;
  const int outcome = platform::posix::attempt_by_name(
      name, directories,
      [](const std::string& spelling) { return ::unlink(spelling.c_str()) == 0 ? 0 : errno; });
  if (outcome == 0) return DeleteOutcome::deleted;
  const bool missing = outcome == ENOENT || outcome == ENOTDIR || outcome == ENAMETOOLONG;
  return missing ? DeleteOutcome::missing : DeleteOutcome::refused;
}

}  // namespace brenthusk::cmd
