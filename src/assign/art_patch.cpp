#include "assign/art_patch.h"

#include "services/numeric.h"
#include "services/text.h"

namespace brenthusk {

std::string art_file_name(float art_number) {
  // The digits behind the sign position, at most four, with two zeros in front; the last
  // three make the file's number.
  const std::string digits = middle_text(number_text(art_number), 2, 4);
  const std::string three = right_text(join_text("00", digits), 3);
  return join_text(join_text("TILES", three), ".art");
}

void patch_art_view(ChannelTable& channels, const std::string& name, float art_pos,
                    std::int16_t view_byte, int data_channel) {
  open_channel(channels, name, data_channel, ChannelMode::positioned_update);
  const FixedText view{char_of_code(view_byte), 1};
  write_at(channels, data_channel, round_to_int32(static_cast<double>(art_pos) + 1.0), view);
  close_channels(channels, {data_channel});
}

}  // namespace brenthusk
