// The view byte of a tile in its art file "TILES" + three digits + ".art".
#pragma once

#include <cstdint>
#include <string>

#include "services/channels.h"

namespace brenthusk {

// The 12-character name of the art file numbered art_number.
std::string art_file_name(float art_number);

// Opens the art file, writes the one view byte at offset art_pos, and closes it again.
void patch_art_view(ChannelTable& channels, const std::string& name, float art_pos,
                    std::int16_t view_byte, int data_channel);

}  // namespace brenthusk
