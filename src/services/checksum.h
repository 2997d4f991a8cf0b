// The checksum that guards the bytes the tool keeps on the disk for itself: CRC-32, as zip,
// PNG and Ethernet compute it (polynomial 0xEDB88320, reflected, starting and ending with all
// bits inverted), so that any tool can check a file by hand.
#pragma once

#include <cstdint>
#include <string_view>

namespace brenthusk {

// The CRC-32 of `bytes`; passing the CRC of the bytes before them goes on from there, so that
// crc32(b, crc32(a)) is the CRC of a followed by b.
std::uint32_t crc32(std::string_view bytes, std::uint32_t before = 0);

}  // namespace brenthusk
