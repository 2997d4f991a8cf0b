#include "assign/list_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/memory/memory_platform.h"
#include "services/channels.h"
#include "services/failures.h"
#include "support/raised_failure.h"

namespace brenthusk {
namespace {

using testing::failure_of;

constexpr int number = 1;

// A list held in memory and opened for reading on channel 1.
struct OpenList {
  explicit OpenList(const std::string& bytes) {
    platform.files()["VOXLIST.LST"].bytes = bytes;
    open_channel(channels, "VOXLIST.LST", number, ChannelMode::reading);
  }
  std::string read_item() { return read_list_item(list); }
  bool at_end() { return list_at_end(list); }

  platform::MemoryPlatform platform;
  ChannelTable channels{platform};
  ListInput list{channels, number};
};

struct ItemsCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> items;       // read one after another
  std::optional<Failure> next_failure;  // the read behind them fails so, or reads whole
  bool ends;                            // when no failure: list_at_end behind the items
};

// How the reader splits bytes into items. What whole lists come to (empty, blank, cut short,
// ended by Ctrl-Z) is intake's to decide, and its table holds those shapes.
const std::vector<ItemsCase> items_cases = {
    {"record with line end",
     "BARREL.KVX,5,0,450,3\r\n",
     {"BARREL.KVX", "5", "0", "450", "3"},
     std::nullopt,
     true},
    {"quoted item keeps commas and line ends",
     "\"a,b\r\nc\n\",2\r\n",
     {"a,b\r\nc\n", "2"},
     std::nullopt,
     true},
    {"tab behind closing quote gives an extra empty item",
     "\"x\"\t,5",
     {"x", "", "5"},
     std::nullopt,
     true},
    {"text behind closing quote is the next item",
     "\"ab\"  cd,e",
     {"ab", "cd", "e"},
     std::nullopt,
     true},
    {"closing quote then line end", "\"q\" \r\nx", {"q", "x"}, std::nullopt, true},
    {"closing quote then spaces to the end", "\"q\"  ", {"q"}, std::nullopt, true},
    {"quote left open runs to the end", "\"abc,d\r\n", {"abc,d\r\n"}, std::nullopt, true},
    {"empty items between commas", "a,,b,", {"a", "", "b"}, std::nullopt, true},
    {"line feed alone runs lines together where CRs stand",
     "a,b\nc,d\r\n",
     {"a", "bc", "d"},
     std::nullopt,
     true},
    {"carriage return behind line feeds is dropped", "a\n\r\nb,c", {"ab", "c"}, std::nullopt, true},
    {"a list without CR ends its lines with LF",
     "a,b\nc,d\n",
     {"a", "b", "c", "d"},
     std::nullopt,
     true},
    {"an LF line end is one LF", "a\n\nb", {"a", "", "b"}, std::nullopt, true},
    {"an LF inside quotes stays text", "\"a\nb\"\nc", {"a\nb", "c"}, std::nullopt, true},
    {"closing quote then LF", "\"q\" \nx", {"q", "x"}, std::nullopt, true},
    {"NUL bytes dropped among LF lines",
     std::string("a\0\nb\0", 6),
     {"a", "b"},
     std::nullopt,
     true},
    {"a CR behind the Ctrl-Z leaves LF lines", "a\nb\x1A\r\n", {"a", "b"}, std::nullopt, true},
    {"a CR inside quotes keeps LF from ending lines",
     "\"x\r\",a\nb",
     {"x\r", "ab"},
     std::nullopt,
     true},
    {"carriage return alone ends the item", "a\rb", {"a", "b"}, std::nullopt, true},
    {"line end is consumed once", "a\r\n\r\nb", {"a", "", "b"}, std::nullopt, true},
    {"NUL bytes are dropped", std::string("a\0b,\"c\0d\"", 9), {"ab", "cd"}, std::nullopt, true},
    {"Ctrl-Z behind the last line end", "a\r\n\x1A", {"a"}, std::nullopt, true},
    {"Ctrl-Z inside quotes ends the item", "\"a\x1A\r\n", {"a"}, std::nullopt, true},
    {"space behind the last line end", "a\r\n ", {"a"}, Failure::input_past_end, false},
    {"bytes behind the last line end", "a\r\nb", {"a"}, std::nullopt, false},
    {"blanks, tabs, line ends and NULs behind the last item",
     std::string("a\r\n\r\n \t\0\n", 9),
     {"a"},
     std::nullopt,
     true},
    {"a blank line before more text", "a\r\n\r\nb", {"a"}, std::nullopt, false},
    {"blank lines then a Ctrl-Z", "a\r\n\r\n\x1A\x1A \r\n", {"a"}, std::nullopt, true},
};

// Reads the case's items from `bytes` and checks what follows them.
void expect_items_read(const ItemsCase& c, const std::string& bytes) {
  OpenList list(bytes);
  for (const std::string& expected : c.items) {
    EXPECT_EQ(list.read_item(), expected);
  }
  if (c.next_failure) {
    EXPECT_EQ(failure_of([&] { list.read_item(); }), c.next_failure);
  } else {
    EXPECT_EQ(list.at_end(), c.ends);
  }
}

TEST(ListReader, ReadsItemsByTheItemRules) {
  for (const ItemsCase& c : items_cases) {
    SCOPED_TRACE(c.name);
    expect_items_read(c, c.bytes);
  }
}

// The reader takes the list a block at a time: each case again, shifted by leading blanks
// (which the first item skips) so that a block ends at each of its bytes in turn.
TEST(ListReader, ReadsAlikeWhereverABlockEnds) {
  for (const ItemsCase& c : items_cases) {
    for (std::size_t split = 0; split <= c.bytes.size(); ++split) {
      SCOPED_TRACE(::testing::Message() << c.name << ", block ends behind byte " << split);
      expect_items_read(c, std::string(channel_block_size - split, ' ') + c.bytes);
    }
  }
}

struct ValueCase {
  const char* name;
  std::string bytes;  // one item
  std::string value;
};

const std::vector<ValueCase> value_cases = {
    {"plain zero", "0", "0"},
    {"zero between blanks", " 0 ", "0"},
    {"two zeros", "00", "00"},
    {"zero point zero", "0.0", "0.0"},
    {"signed zero", "+0", "+0"},
    {"quoted zero with a blank", "\"0 \"", "0 "},
    {"quoted blanks are kept", "\" a \"", " a "},
    {"zero with a trailing tab", "0\t", "0\t"},
    {"leading tabs and line feeds go, trailing tabs stay", "\t\n x \t ", "x \t"},
    {"a quote behind a leading tab starts a quoted value", "\t\"ab\"cd", "ab"},
    {"a quote behind a leading tab, never closed", "\t\"ab", "ab"},
    {"a quote inside an unquoted item is kept", "a\"b", "a\"b"},
};

TEST(ListReader, FormsTheValueOfAnItem) {
  for (const ValueCase& c : value_cases) {
    SCOPED_TRACE(c.name);
    // With a CR in the list, as the line feeds of these values are dropped, not line ends.
    OpenList list(c.bytes + ",\r\n");
    EXPECT_EQ(list.read_item(), c.value);
    EXPECT_TRUE(list.at_end());
  }
}

TEST(ListReader, EndStaysReachedAtCtrlZ) {
  OpenList list(std::string("a\x1A\r\n\x1A\0 \t", 8));
  EXPECT_EQ(list.read_item(), "a");
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_TRUE(list.at_end());
    EXPECT_EQ(failure_of([&] { list.read_item(); }), Failure::input_past_end);
  }
}

// Text behind the Ctrl-Z that ends the list would be lost: the end test fails instead.
TEST(ListReader, TextBehindTheEndingCtrlZFailsTheEndTest) {
  for (const std::string bytes : {"a\x1A"
                                  "b",
                                  "a\r\n\x1A\r\nB,1,0,1,1\r\n", "a\x1A\x1A  \x1A."}) {
    SCOPED_TRACE(bytes);
    OpenList list(bytes);
    EXPECT_EQ(list.read_item(), "a");
    EXPECT_EQ(failure_of([&] { list.at_end(); }), Failure::input_past_end);
  }
}

TEST(ListReader, PassesOverAByteOrderMarkAtTheStartAlone) {
  const struct {
    std::string bytes;
    std::vector<std::string> items;
  } cases[] = {
      {"\xEF\xBB\xBF"
       "a,b\r\n",
       {"a", "b"}},
      {"\xEF\xBB\xBF\xEF\xBB\xBF"
       "a",
       {"\xEF\xBB\xBF"
        "a"}},
      {"a,\xEF\xBB\xBF", {"a", "\xEF\xBB\xBF"}},
      {" \xEF\xBB\xBF"
       "a",
       {"\xEF\xBB\xBF"
        "a"}},
      {"\xEF\xBB"
       "a",
       {"\xEF\xBB"
        "a"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    OpenList list(c.bytes);
    for (const std::string& expected : c.items) EXPECT_EQ(list.read_item(), expected);
    EXPECT_TRUE(list.at_end());
  }
  OpenList only_the_mark("\xEF\xBB\xBF");
  EXPECT_EQ(failure_of([&] { only_the_mark.read_item(); }), Failure::input_past_end);
}

TEST(ListReader, EndTestConsumesNothing) {
  OpenList list(" x");
  EXPECT_FALSE(list.at_end());
  EXPECT_FALSE(list.at_end());
  EXPECT_EQ(list.read_item(), "x");
  EXPECT_TRUE(list.at_end());
}

struct LengthCase {
  const char* name;
  std::string bytes;
  std::optional<Failure> failure;  // none: read whole
  std::size_t value_length;
};

const std::vector<LengthCase> length_cases = {
    {"longest unquoted item", std::string(32767, 'x'), std::nullopt, 32767},
    {"one character too many", std::string(32768, 'x'), Failure::out_of_string_space, 0},
    {"dropped bytes do not count",
     std::string(32767, 'x') + std::string("\n\n", 2) + std::string(3, '\0'), std::nullopt, 32767},
    {"the opening quote counts", "\"" + std::string(32766, 'x') + "\"", std::nullopt, 32766},
    {"quoted one too many", "\"" + std::string(32767, 'x') + "\"", Failure::out_of_string_space, 0},
};

TEST(ListReader, BoundsTheTextOfAnItem) {
  for (const LengthCase& c : length_cases) {
    SCOPED_TRACE(c.name);
    OpenList list(c.bytes);
    std::string value;
    EXPECT_EQ(failure_of([&] { value = list.read_item(); }), c.failure);
    EXPECT_EQ(value.size(), c.value_length);
  }
}

TEST(ListReader, EndlessItemFailsWithoutReadingOn) {
  OpenList list(std::string(1 << 20, 'x'));
  EXPECT_EQ(failure_of([&] { list.read_item(); }), Failure::out_of_string_space);
  EXPECT_FALSE(list.at_end());
}

// Lines are counted as an editor counts them, for the help line: CR LF, CR and LF each end
// one, also inside quotes and among the bytes the reader drops.
TEST(ListReader, CountsLinesAsAnEditorDoes) {
  const struct {
    const char* name;
    std::string bytes;
    std::uint64_t lines_behind;  // the line the reading stands on at the end
    bool line_feeds_alone;
  } cases[] = {
      {"CR LF", "a\r\nb\r\n", 3, false},
      {"CR alone", "a\rb\r", 3, false},
      {"LF alone", "a,1\nb,2\n", 3, false},
      {"LF then CR LF", "a\n\r\nb", 3, true},
      {"dropped run of NUL and LF", std::string("a\0\0\n\n,b\r", 9), 4, true},
      {"inside quotes", "\"x\r\ny\",z", 2, false},
      {"LF inside quotes", "\"x\ny\",z", 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OpenList list(c.bytes);
    while (!list.at_end()) list.read_item();
    EXPECT_EQ(list.list.line, c.lines_behind);
    EXPECT_EQ(list.list.shows.line_feeds_alone, c.line_feeds_alone);
  }
}

// What the pass over the whole list tells before the first read.
TEST(ListReader, TakesTheShapeOfTheWholeList) {
  const std::size_t piece = std::size_t{64} << 10;
  const struct {
    const char* name;
    std::string bytes;
    bool line_feed_lines;
    std::uint64_t content_end;
    bool text_behind_end_mark;
    std::uint64_t line_ends_to_text;
  } cases[] = {
      {"empty", "", true, 0, false, 0},
      {"CR LF lines", "a\r\nb\r\n", false, 4, false, 0},
      {"LF lines with blank lines behind", "a\nb\n\n\t \n", true, 3, false, 0},
      {"NUL bytes behind", std::string("a,b") + std::string(100, '\0'), true, 3, false, 0},
      {"a Ctrl-Z on its own line", "a\r\n\x1A", false, 1, false, 0},
      {"text behind a Ctrl-Z", "a\r\n\x1A\r\n\r\nb\r\n", false, 1, true, 2},
      {"a CR and a Ctrl-Z between CR and LF", "a\x1A\r\x1A\nb", true, 1, true, 2},
      {"only the first Ctrl-Z ends", "a\x1A\x1A\n\x1A", true, 1, false, 0},
      {"text in the second piece", std::string(piece + 5, ' ') + "x  ", true, piece + 6, false, 0},
      {"a CR far behind LF lines", std::string(piece, '\n') + "\r", false, 0, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OpenList list(c.bytes);
    try {
      list.at_end();
    } catch (const RunFailure&) {
      // text behind a Ctrl-Z fails the test; the shape is taken all the same
    }
    const ListShape& shape = list.list.shape;
    EXPECT_TRUE(shape.taken);
    EXPECT_EQ(shape.line_feed_lines, c.line_feed_lines);
    EXPECT_EQ(shape.content_end, c.content_end);
    EXPECT_EQ(shape.text_behind_end_mark, c.text_behind_end_mark);
    if (c.text_behind_end_mark) {
      EXPECT_EQ(shape.line_ends_to_text, c.line_ends_to_text);
    }
  }
}

// The end test that finds text behind the Ctrl-Z reads on to it, for the line it stands on.
TEST(ListReader, TextBehindTheCtrlZLeavesTheReadingAtIt) {
  OpenList list(std::string("a\r\n\r\n \0\n\x1A\r\nb", 12));
  EXPECT_EQ(list.read_item(), "a");
  EXPECT_EQ(failure_of([&] { list.at_end(); }), Failure::input_past_end);
  EXPECT_EQ(list.list.shows.end_mark_line, 4u);
  EXPECT_EQ(list.list.line + list.list.shape.line_ends_to_text, 5u);
}

}  // namespace
}  // namespace brenthusk
