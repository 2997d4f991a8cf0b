#include "assign/art_patch.h"

#include "services/text.h"

namespace brenthusk {

std::string art_file_name(float art_number) {
  // The digits behind the sign position, at most four, with two zeros in front; the last
  // three make the file's number.
  const std::string digits = middle_text(number_text(art_number), 2, 4);
  const std::string three = right_text(join_text("00", digits), 3);
  return join_text(join_text("TILES", three), ".art");
}

void patch_art_view(ChannelTable& channels, const std::string& name, const PlannedWrite& write,
                    int data_channel) {
  open_channel(channels, name, data_channel, ChannelMode::positioned_update);
  write_at(channels, data_channel, write.position, write.bytes);
  close_channels(channels, {data_channel});
}

}  // namespace brenthusk
