// Turning Win32 error codes into the platform's classified refusals. This is the only place
// that reads GetLastError() values for file and process operations.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace brenthusk::platform::windows {

// The request that failed: the same code means different things for different requests (a
// full disk is a full directory to a create, and a refused write is a read-only handle).
enum class Operation : std::uint8_t { open, create, read, write, seek, close, start };

// Also notes the code as the last refusal, for last_error_text.
IoError io_error_of(std::uint32_t error_code, Operation operation);

// Notes `error_code` as the cause of a refusal the platform classified itself, for
// last_error_text, and gives the refusal back.
IoError noted_refusal(std::uint32_t error_code, IoError refusal);

// The system's text for the last code io_error_of was given, when it turned it into
// `refusal`; "" otherwise (a refusal made without a code).
std::string last_error_text(IoError refusal);

}  // namespace brenthusk::platform::windows
