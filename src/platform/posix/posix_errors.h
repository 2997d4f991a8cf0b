// Turning the system's error numbers into the platform's refusals, each carrying the number it
// came from, and a refusal into the system's words. The tables here classify every errno value
// a request reports; posix_platform.cpp decides by itself only what the request alone tells (an
// entry of the wrong kind, a link where none is followed, a FIFO without a reader, a name too
// long to be any entry, a directory its file system cannot flush).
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
Refusal refusal_of(int error_number, Operation operation, const std::string& name = "");

// The words for a refusal: the platform's own for the kinds it refuses by itself, else the
// system's text for the refusal's number, "" for none.
std::string words_of(const Refusal& refusal);

}  // namespace brenthusk::platform::posix
