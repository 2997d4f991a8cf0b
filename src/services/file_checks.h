// Looking at the files a run will write before it writes any: each file's entry is looked at
// once, without opening it, and what its own phase would meet there (a link, a special file,
// a file that may not be written ...) is raised now, with the failure that phase would raise,
// so that a refusal that can be known never comes half-way through a run.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "services/channels.h"

namespace brenthusk {

// A file to be written, as the look found it.
struct FileFacts {
  std::string entry;  // as the directory stores it, or as the run will create it
  bool exists = false;
  std::uint64_t length = 0;
  // As the look found them, for the undo to put back: 0 for a file the run creates.
  std::uint32_t permissions = 0;
  std::int64_t modified_time = 0;
};

// Whether a file of several names (hard links) may be written: a game file is patched, and
// every name of it with it; a file the tool keeps for itself, written anew or appended to,
// would change the other names' content too.
enum class OtherNames : bool { allowed, refused };

class FileChecks {
 public:
  explicit FileChecks(platform::Platform& system) : system_(system) {}

  // What is called before a refusal that only the file's first write would meet (a read-only
  // file opened for update) is raised, so that the caller can place the failure at that write.
  using AtFirstWrite = std::function<void()>;

  // The file that an open of `name` in `mode` would reach, looked at as that open and the
  // first write after it would meet it; raises their failure when either would be refused.
  FileFacts to_write(std::string_view name, ChannelMode mode, OtherNames others,
                     const AtFirstWrite& at_first_write = {});
  // The same for a file that is written only where it is there already: none when it is
  // missing, whatever the directory allows.
  std::optional<FileFacts> to_write_if_there(std::string_view name, ChannelMode mode,
                                             OtherNames others,
                                             const AtFirstWrite& at_first_write = {});

 private:
  platform::Platform& system_;
  // Whether the directory takes new entries, asked once, when the first file is missing.
  std::optional<platform::Refusal> creatable_;
};

}  // namespace brenthusk
