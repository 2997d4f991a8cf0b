// A tile's values as a person reads them, for the preview's lines on each record and for
// --show: the voxel id in decimal, the surface code with the report's name for it, and the
// view as still, spinning or its byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace brenthusk {

// The id VOXEL.DAT stores low byte first; a byte missing from `bytes` counts as 0, as the
// zeros a run pads a file with.
std::int16_t voxel_id_of(std::string_view bytes);

// Each appends to `text`, in place: a preview or --show may have thousands of these lines.
void append_voxel_words(std::string& text, std::int16_t id);
// "4 FLESH", "0 none", "200 #200": the code and the report's name for it, without the blanks
// that pad it to its column there.
void append_surface_words(std::string& text, unsigned char code);
// "still" for 96, "spinning" for 112, else the byte in decimal.
void append_view_words(std::string& text, unsigned char byte);

}  // namespace brenthusk
