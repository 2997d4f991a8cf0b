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

// A name, a path or the system's words could carry bytes that act on the terminal: they are
// escaped as item texts are, and what is escaped already is left alone.
TEST(HelpLine, EscapesEveryTextFromOutside) {
  RunFailure interpreter{Failure::illegal_function_call, {}};
  interpreter.context.scene = FailureScene::interpreter;
  interpreter.context.name = "/opt/\x1b[31mred\xe9";
  interpreter.context.system_text = "No such file\r\n";
  const std::string line = help_line(interpreter);
  EXPECT_NE(line.find("/opt/\\x1B[31mred\\xE9: No such file\\x0D\\x0A;"), std::string::npos)
      << line;
  EXPECT_EQ(line.find_first_of("\x1b\r"), std::string::npos);
  EXPECT_EQ(line.find('\n'), line.size() - 1);

  RunFailure item{Failure::type_mismatch, {}};
  item.context.scene = FailureScene::list_item;
  item.context.name = "VOXLIST.LST";
  item.context.record = 1;
  item.context.item = 4;
  item.context.line = 1;
  item.context.item_text = "4\x1b\\";
  EXPECT_NE(help_line(item).find("\"4\\x1B\\\\\""), std::string::npos) << help_line(item);
}

}  // namespace
}  // namespace brenthusk
