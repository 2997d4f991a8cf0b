// The entry a person most likely meant by a file name that the directory does not hold.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brenthusk {

// Among a directory's entries, one that nearly has `name`, without regard to case: the name
// with more behind it (VOXLIST.LST.txt, as an editor that adds its own extension saves it),
// else the name's stem with another extension (VOXLIST.TXT); the byte-wise smallest of the
// better kind, or "" for none.
std::string entry_nearly_named(std::string_view name, const std::vector<std::string>& entries);

}  // namespace brenthusk
