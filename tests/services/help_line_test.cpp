#include "services/help_line.h"
#include "services/shown_text.h"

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

// Typed as shown into an interactive bash, "!UNDO.DAT" in double quotes fails with "event not
// found": a text that a shell would expand even there stands in single quotes, a quote in it
// as the shell takes it. A name is shown bare where a shell takes it as it is.
TEST(ShownItemText, QuotesWhatAShellWouldExpandInSingleQuotes) {
  const struct {
    std::string text;
    std::string item;
    std::string name;
  } cases[] = {
      {"SURFACE.DAT", "\"SURFACE.DAT\"", "SURFACE.DAT"},
      {"!UNDO.DAT", "'!UNDO.DAT'", "'!UNDO.DAT'"},
      {"!summary.txt", "'!summary.txt'", "'!summary.txt'"},
      {"$HOME`x`", "'$HOME`x`'", "'$HOME`x`'"},
      {"it's \"!\"", "'it'\\''s \"!\"'", "'it'\\''s \"!\"'"},
      {std::string("!\x1B", 2), "'!\\x1B'", "'!\\x1B'"},
      {"!" + std::string(40, 'n'), "'!" + std::string(39, 'n') + "'...",
       "'!" + std::string(40, 'n') + "'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shown_item_text(c.text), c.item) << c.text;
    EXPECT_EQ(shown_name(c.text), c.name) << c.text;
  }
}

// A name, a path or the system's words could carry bytes that act on the terminal: they are
// escaped as item texts are, and what is escaped already is left alone.
TEST(HelpLine, EscapesEveryTextFromOutside) {
  InterpreterScene interpreter_scene;
  interpreter_scene.path = "/opt/\x1b[31mred\xe9";
  interpreter_scene.system_text = "No such file\r\n";
  const RunFailure interpreter{Failure::illegal_function_call, interpreter_scene};
  const std::string line = help_line(interpreter);
  EXPECT_NE(line.find("/opt/\\x1B[31mred\\xE9: No such file\\x0D\\x0A;"), std::string::npos)
      << line;
  EXPECT_EQ(line.find_first_of("\x1b\r"), std::string::npos);
  EXPECT_EQ(line.find('\n'), line.size() - 1);

  ListItemScene item_scene;
  item_scene.list = "VOXLIST.LST";
  item_scene.record = 1;
  item_scene.item = 4;
  item_scene.line = 1;
  item_scene.item_text = "4\x1b\\";
  const RunFailure item{Failure::type_mismatch, item_scene};
  EXPECT_NE(help_line(item).find("\"4\\x1B\\\\\""), std::string::npos) << help_line(item);
}

// A lead goes ahead of whatever is said of the file; a finding of the file itself takes the
// place of a step and the system's words, with the scene's help or else the failure's own.
TEST(HelpLine, SaysTheLeadAheadAndAFindingInPlaceOfTheStep) {
  const std::string row_help =
      "another program holds the file, or the disk is write-protected; close that program and "
      "run brenthusk again";
  const struct {
    const char* what;
    std::string_view lead;
    std::string finding;
    std::string_view help;
    std::string told;
  } cases[] = {
      {"a step alone", "", "", "", "writing 'A!.DAT' at offset 7: Disk full; " + row_help},
      {"a step led", "kept for the undo", "", "move it",
       "kept for the undo: writing 'A!.DAT' at offset 7: Disk full; move it"},
      {"a finding", "", "holds no record", "", "'A!.DAT' holds no record: " + row_help},
      {"a finding with its help", "", "holds no record", "move it",
       "'A!.DAT' holds no record: move it"},
      {"a finding led", "kept for the undo", "holds no record", "move it",
       "kept for the undo: 'A!.DAT' holds no record: move it"},
  };
  for (const auto& c : cases) {
    FileScene scene;
    scene.name = "A!.DAT";
    scene.step = FileStep::writing;
    scene.offset = 7;
    scene.system_text = "Disk full";
    scene.lead = c.lead;
    scene.finding = c.finding;
    scene.help = c.help;
    EXPECT_EQ(help_line(RunFailure{Failure::permission_denied, scene}),
              "brenthusk: " + c.told + "\n")
        << c.what;
  }
}

}  // namespace
}  // namespace brenthusk
