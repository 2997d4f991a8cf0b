#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "cmd/delete_entry.h"

namespace brenthusk::cmd {

// The system matches the name without regard to case, as it does for the tool. A directory
// is refused by DeleteFileA itself. Only a plain name of the current directory is deleted:
// a path or a drive could reach anywhere.
DeleteOutcome delete_entry(const std::string& name) {
  if (name.find_first_of("\\/:") != std::string::npos) return DeleteOutcome::refused;
  if (::DeleteFileA(name.c_str()) != 0) return DeleteOutcome::deleted;
  switch (::GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_FILENAME_EXCED_RANGE:
      return DeleteOutcome::missing;
    default:
      return DeleteOutcome::refused;
  }
}

}  // namespace brenthusk::cmd
