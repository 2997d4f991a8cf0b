// The tables by which each platform turns its system's error codes into refusals: one row a
// code, looked up in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/platform.h"

namespace brenthusk::platform {

struct CodeRefusal {
  std::int64_t code;  // an errno value or a Win32 error code
  IoError error;
};

template <std::size_t count>
std::optional<IoError> refusal_in(const CodeRefusal (&table)[count], std::int64_t code) {
  for (const CodeRefusal& entry : table) {
    if (entry.code == code) return entry.error;
  }
  return std::nullopt;
}

// A code that means a refusal for one kind of request alone.
template <typename Request>
struct RequestRefusal {
  std::int64_t code;
  Request request;
  IoError error;
};

template <typename Request, std::size_t count>
std::optional<IoError> refusal_in(const RequestRefusal<Request> (&table)[count], std::int64_t code,
                                  Request request) {
  for (const RequestRefusal<Request>& entry : table) {
    if (entry.code == code && entry.request == request) return entry.error;
  }
  return std::nullopt;
}

}  // namespace brenthusk::platform
