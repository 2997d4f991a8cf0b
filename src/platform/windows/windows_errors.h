// Turning Win32 error codes into the platform's refusals, each carrying the code it came from,
// and a refusal into the system's words. The tables here classify every code a request
// reports; windows_platform.cpp decides by itself only what the request alone tells (an entry
// of the wrong kind, a name the system cannot hold, a lock that another user's run holds).
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace brenthusk::platform::windows {

// The request that failed: the same code means different things for different requests (a
// full disk is a full directory to a create, and a refused write is a read-only handle).
enum class Operation : std::uint8_t { open, create, read, write, seek, close, start };

Refusal refusal_of(std::uint32_t error_code, Operation operation);

// The system's text for the refusal's code, without its line end and full stop; "" for none.
std::string words_of(const Refusal& refusal);

}  // namespace brenthusk::platform::windows
