#include "run/help_line.h"

#include <gtest/gtest.h>

#include <string>

namespace brenthusk {
namespace {

TEST(ShownItemText, EscapesWhatATerminalWouldNotShowAndCutsLongItems) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"", "\"\""},
      {"450x", "\"450x\""},
      {std::string("a\0\x1B\x7F\xE9", 5), "\"a\\x00\\x1B\\x7F\\xE9\""},
      {"say \"hi\" \\", "\"say \\\"hi\\\" \\\\\""},
      {std::string(41, 'n'), "\"" + std::string(40, 'n') + "\"..."},
  };
  for (const auto& c : cases) EXPECT_EQ(shown_item_text(c.text), c.shown) << c.text;
}

}  // namespace
}  // namespace brenthusk
