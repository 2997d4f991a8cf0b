// The view byte of a tile in its art file "TILES" + three digits + ".art".
#pragma once

#include <cstdint>
#include <string>

#include "assign/write_plan.h"
#include "services/channels.h"

namespace brenthusk {

// The 12-character name of the art file numbered art_number.
std::string art_file_name(float art_number);

// Opens the art file, makes the record's planned write of its view byte, and closes it again.
void patch_art_view(ChannelTable& channels, const std::string& name, const PlannedWrite& write,
                    int data_channel);

}  // namespace brenthusk
