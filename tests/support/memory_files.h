// An in-memory directory for a run: laid out so that a run can end normally, and read for
// what the run left.
#pragma once

#include <string>

#include "platform/memory/memory_platform.h"

namespace brenthusk::testing {

// Where the in-memory platform keeps the tool's stand-in interpreter.
inline constexpr const char* stand_in_path = "/opt/brenthusk/brenthusk-cmd";

// The directory holds `list` as VOXLIST.LST, and the stand-in stands beside the tool.
inline void lay_out_run(platform::MemoryPlatform& system, const std::string& list) {
  system.files()["VOXLIST.LST"].bytes = list;
  system.add_program(stand_in_path);
}

// The bytes of the file stored under exactly this name, "<missing>" when there is none.
inline std::string file_bytes(platform::MemoryPlatform& system, const std::string& name) {
  const auto found = system.files().find(name);
  return found == system.files().end() ? std::string("<missing>") : found->second.bytes;
}

}  // namespace brenthusk::testing
