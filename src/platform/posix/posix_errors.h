// Turning the system's error numbers into the platform's classified refusals. This is the
// only place that reads errno values for file and process operations.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace brenthusk::platform::posix {

// The request that failed: the same error number means different things for different
// requests (ENOSPC is a full disk on a write but a full directory on a create).
enum class Operation : std::uint8_t { open, create, read, write, seek, close, lock, start };

// `name` is the file the request named; it is consulted only to tell a missing file from a
// missing directory when the system reports ENOENT for either.
// Also notes the number as the last refusal, for last_error_text.
IoError io_error_of(int error_number, Operation operation, const std::string& name = "");

// Notes `error_number` as the cause of a refusal the platform classified itself, for
// last_error_text, and gives the refusal back.
IoError noted_refusal(int error_number, IoError refusal);

// The system's text for the last error number io_error_of was given, when it turned it into
// `refusal`; "" otherwise (a refusal made without an error number).
std::string last_error_text(IoError refusal);

}  // namespace brenthusk::platform::posix
