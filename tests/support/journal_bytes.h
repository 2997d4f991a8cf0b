// Journal bytes that this tool never writes but a newer one may: an entry or a file header
// of another version, their checksums made to hold.
#pragma once

#include <cstdint>
#include <string>

#include "journal/journal_framing.h"
#include "services/checksum.h"

namespace brenthusk::testing {

inline void put_crc_at(std::string& bytes, std::size_t at, std::uint32_t crc) {
  for (int index = 0; index < 4; ++index) bytes[at + index] = static_cast<char>(crc >> (8 * index));
}

// An encoded entry as a tool of entry version `version` would frame it.
inline std::string entry_of_version(std::string bytes, std::uint32_t version) {
  put_crc_at(bytes, 8, version);
  put_crc_at(bytes, 20, crc32(std::string_view(bytes).substr(0, 20)));
  const std::size_t trailer = bytes.size() - journal_format::trailer_size;
  put_crc_at(bytes, trailer + 8, crc32(std::string_view(bytes).substr(0, trailer)));
  put_crc_at(bytes, trailer + 12, crc32(std::string_view(bytes).substr(trailer, 12)));
  return bytes;
}

// A file header of layout `layout`.
inline std::string header_of_layout(std::uint32_t layout) {
  std::string header = journal_format::file_header();
  put_crc_at(header, 16, layout);
  put_crc_at(header, 20, crc32(std::string_view(header).substr(0, 20)));
  return header;
}

}  // namespace brenthusk::testing
