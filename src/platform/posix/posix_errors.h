// Turning the system's error numbers into the platform's classified refusals. This is the
// only place that reads errno values for file and process operations.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace brenthusk::platform::posix {

// The request that failed: the same error number means different things for different
// requests (ENOSPC is a full disk on a write but a full directory on a create).
enum class Operation : std::uint8_t { open, create, read, write, seek, close, start };

// `name` is the file the request named; it is consulted only to tell a missing file from a
// missing directory when the system reports ENOENT for either.
IoError io_error_of(int error_number, Operation operation, const std::string& name = "");

}  // namespace brenthusk::platform::posix
