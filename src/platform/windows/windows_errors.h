// Turning Win32 error codes into the platform's classified refusals. This is the only place
// that reads GetLastError() values for file and process operations.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace brenthusk::platform::windows {

// The request that failed: the same code means different things for different requests (a
// full disk is a full directory to a create, and a refused write is a read-only handle).
enum class Operation : std::uint8_t { open, create, read, write, seek, close, start };

IoError io_error_of(std::uint32_t error_code, Operation operation);

}  // namespace brenthusk::platform::windows
