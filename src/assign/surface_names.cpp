#include "assign/assignment_table.h"

namespace brenthusk {

// The report pads every name but "none" to six characters, so the trailing blanks belong to
// the names.
const std::array<std::string_view, surface_name_count> surface_names = {
    "none",   "STONE ", "METAL ", "WOOD  ", "FLESH ", "WATER ", "DIRT  ", "CLAY  ",
    "SNOW  ", "ICE   ", "LEAVES", "CLOTH ", "PLANT ", "GOO   ", "LAVA  ",
};

}  // namespace brenthusk
