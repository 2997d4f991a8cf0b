#include "services/file_names.h"

#include <gtest/gtest.h>

#include <string>

#include "services/failures.h"
#include "support/raised_failure.h"

namespace brenthusk {
namespace {

using testing::failure_of;

TEST(CheckedFileName, FitsPartsToEightDotThree) {
  struct Case {
    const char* given;
    const char* expected;
  };
  const Case cases[] = {
      {"VOXLIST.LST", "VOXLIST.LST"},
      {"!summary.txt", "!summary.txt"},
      {"TILES001.art", "TILES001.art"},
      {"ABCDEFGH.TXT", "ABCDEFGH.TXT"},
      {"ABCDEFGHI", "ABCDEFGH.I"},
      {"ABCDEFGHIJKLM", "ABCDEFGH.IJK"},
      {"SURFACE.DATA", "SURFACE.DAT"},
      {"ABCDEFGHIJ.TXT", "ABCDEFGH.IJT"},  // the later dot is dropped, one dot remains
      {"NAME.", "NAME."},
      {"longdirectory/sub\\file.text", "longdire.cto/sub\\file.tex"},
      {"../x/./y.dat", "../x/./y.dat"},
      {"C:\\DATA\\A.B", "C:\\DATA\\A.B"},
      {"c:relative.file", "c:relative.fil"},
      {"has space.dat", "has spac.eda"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    EXPECT_EQ(checked_file_name(c.given), c.expected);
  }
}

TEST(CheckedFileName, EmptyNameIsBadFileNameOrNumber) {
  EXPECT_EQ(failure_of([] { checked_file_name(""); }), Failure::bad_file_name_or_number);
}

TEST(CheckedFileName, RejectsNamesThatBreakTheRules) {
  const std::string longest = [] {
    std::string name;
    while (name.size() < 128) name += "A/";
    return name + "A";  // 129 characters
  }();
  const std::string rejected[] = {"A*.DAT",
                                  "A?.DAT",
                                  std::string("A\x01.DAT"),
                                  std::string("A\x1f"),
                                  "A\"B",
                                  "A+B",
                                  "A,B",
                                  ":AB",
                                  "AB:C",
                                  "1:X",
                                  "A;B",
                                  "A<B",
                                  "A=B",
                                  "A>B",
                                  "A[B",
                                  "A]B",
                                  "A|B",
                                  "A.B.C",
                                  ".HIDDEN",
                                  "DIR/.X",
                                  "..DOTS/X",
                                  "DIR.A.B/X",
                                  longest + "A"};
  for (const std::string& name : rejected) {
    SCOPED_TRACE(name);
    EXPECT_EQ(failure_of([&] { checked_file_name(name); }), Failure::bad_file_name);
  }
  EXPECT_EQ(checked_file_name(longest), longest);
}

}  // namespace
}  // namespace brenthusk
