// Texts from outside the tool as a message shows them: escaped so that none of it acts on the
// terminal, quoted so that a name in advice can be typed as shown.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brenthusk {

// A text from outside the tool as a person can read it on a terminal: control and non-ASCII
// bytes escaped as \xHH, so that none of it acts on the terminal.
std::string escaped_text(std::string_view text);

// An item's text, or any name, as a person can read it on a terminal: in double quotes, at
// most 40 bytes of it, with control and non-ASCII bytes, quotes and backslashes escaped. A
// text that a shell would expand even in double quotes ('!' begins a history expansion in an
// interactive bash, '$' and '`' a substitution) stands in single quotes instead, so that it
// can be typed as shown: '!UNDO.DAT'.
std::string shown_item_text(std::string_view text);

// A file's name as a message shows it: as it is, or in single quotes where a shell would
// expand it, as shown_item_text does, so that advice naming it can be typed as shown.
std::string shown_name(std::string_view name);

// "A", "A and B", "A, B and C".
std::string listed_text(const std::vector<std::string>& names);

}  // namespace brenthusk
