/*
 * Checks the operations that cut, join and convert text. Positions count from 1, and a cut that
 * reaches past the end gives what is there, without failing. Negative counts, starts below 1,
 * codes outside 0 to 255, an empty text where a character is needed and a join that grows too long
 * all raise Failure::illegal_function_call.
 */
#include <string>

#include <gtest/gtest.h>

#include "services/failures.h"
#include "services/text.h"
#include "support/raised_failure.h"

namespace brenthusk {
namespace {

using testing::failure_of;

TEST(TextCuts, TakeAsManyCharactersAsThereAre) {
  const struct {
    const char* text;
    int count;
    const char* left;
    const char* right;
  } cases[] = {
      {"abc", 0, "", ""},       {"abc", 2, "ab", "bc"}, {"abc", 3, "abc", "abc"},
      {"abc", 9, "abc", "abc"}, {"", 1, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.text << " " << c.count);
    EXPECT_EQ(left_text(c.text, c.count), c.left);
    EXPECT_EQ(right_text(c.text, c.count), c.right);
  }
}

// A start behind the last character gives an empty text: "abc" from 4 is "", just as from 32767.
TEST(TextCuts, MiddleFromAPosition) {
  const struct {
    const char* text;
    int start;
    int count;
    const char* middle;
  } cases[] = {
      {" 12", 2, 4, "12"},    {"-3", 2, 4, "3"}, {"abc", 4, 1, ""},  {"abc", 1, 2, "ab"},
      {"abcde", 2, 3, "bcd"}, {"abc", 2, 0, ""}, {"abc", 3, 1, "c"}, {"abc", 32767, 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.text << " " << c.start << " " << c.count);
    EXPECT_EQ(middle_text(c.text, c.start, c.count), c.middle);
  }
}

TEST(TextCuts, KeepEmbeddedZeroBytes) {
  // The length is given because a plain literal would end at its zero byte and leave just "a".
  const std::string text("a\0b", 3);
  EXPECT_EQ(middle_text(text, 2, 2), std::string("\0b", 2));
  EXPECT_EQ(right_text(text, 2), std::string("\0b", 2));
}

TEST(TextCuts, NegativeCountOrStartBelowOneFails) {
  EXPECT_EQ(failure_of([] { left_text("abc", -1); }), Failure::illegal_function_call);
  EXPECT_EQ(failure_of([] { right_text("abc", -1); }), Failure::illegal_function_call);
  EXPECT_EQ(failure_of([] { middle_text("abc", 0, 1); }), Failure::illegal_function_call);
  EXPECT_EQ(failure_of([] { middle_text("abc", 1, -1); }), Failure::illegal_function_call);
  // The start is refused even though a count of 0 would take nothing.
  EXPECT_EQ(failure_of([] { middle_text("abc", -5, 0); }), Failure::illegal_function_call);
}

TEST(JoinText, JoinsUpToTheLongestText) {
  EXPECT_EQ(join_text("00", "7"), "007");
  EXPECT_EQ(join_text("", ""), "");
  // The division drops a remainder of 1: the first join below has 2 * half + 1 characters, exactly
  // the limit, and the second has one more and fails.
  const std::string half(max_text_length / 2, 'x');
  EXPECT_EQ(join_text(half, half + "y").size(), max_text_length);
  EXPECT_EQ(failure_of([&] { join_text(half + "y", half + "y"); }), Failure::illegal_function_call);
}

TEST(CharacterCodes, RoundTripEveryCode) {
  for (int code = 0; code <= 255; ++code) {
    SCOPED_TRACE(code);
    const std::string text = char_of_code(code);
    ASSERT_EQ(text.size(), 1u);
    // The added "z" must not affect the result. Codes from 128 on would come back negative if a
    // signed char were widened directly.
    EXPECT_EQ(code_of_first(text + "z"), code);
  }
}

TEST(CharacterCodes, OutOfRangeAndEmptyFail) {
  EXPECT_EQ(failure_of([] { char_of_code(-1); }), Failure::illegal_function_call);
  EXPECT_EQ(failure_of([] { char_of_code(256); }), Failure::illegal_function_call);
  EXPECT_EQ(failure_of([] { code_of_first(""); }), Failure::illegal_function_call);
}

}  // namespace
}  // namespace brenthusk
