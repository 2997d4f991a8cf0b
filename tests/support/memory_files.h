// Reading what a run left in an in-memory directory.
#pragma once

#include <string>

#include "platform/memory/memory_platform.h"

namespace brenthusk::testing {

// The bytes of the file stored under exactly this name, "<missing>" when there is none.
inline std::string file_bytes(platform::MemoryPlatform& system, const std::string& name) {
  const auto found = system.files().find(name);
  return found == system.files().end() ? std::string("<missing>") : found->second.bytes;
}

}  // namespace brenthusk::testing
