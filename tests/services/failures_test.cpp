/*
 * Holds failure_table to its own rules and to the two documents that list the same failures. The
 * first test checks numbers and messages within the table; the other two, built only when
 * BRENTHUSK_SOURCE_DIR is defined, read the manual page and the README. Both turn document and
 * table into strings of number, space and message, then sort and compare them, so a changed
 * message must be changed in all three places.
 */
#include "services/failures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace brenthusk {
namespace {

TEST(FailureTable, HoldsEachFailureOnceInRisingOrder) {
  // Starting at 1 gives each row a predecessor, and the strict comparison rejects duplicates as
  // well as wrong order.
  for (std::size_t row = 1; row < failure_table.size(); ++row) {
    EXPECT_LT(failure_number(failure_table[row - 1].failure),
              failure_number(failure_table[row].failure));
  }
  for (const FailureText& row : failure_table) {
    EXPECT_EQ(failure_message(row.failure), row.message);
    EXPECT_FALSE(row.message.empty());
  }
  EXPECT_EQ(failure_message(static_cast<Failure>(0)), "Unprintable error");
}

#ifdef BRENTHUSK_SOURCE_DIR
// The manual page lists each failure the run raises as: .BI <number> "  <message>", and the
// ones it never raises in one sentence, each as: .BR "<number> <message>" <, or .>
TEST(FailureTable, IsTheManualPagesListOfFailures) {
  std::ifstream page(BRENTHUSK_SOURCE_DIR "/docs/brenthusk.1");
  ASSERT_TRUE(page) << "docs/brenthusk.1";
  // The re delimiter is needed because the pattern itself holds )", which would end a plain raw
  // string early.
  const std::regex raised(R"re(^\.BI ([0-9]+) "  (.*)"$)re");
  const std::regex never_raised(R"re(^\.BR "([0-9]+) ([^"]*)" [,.]$)re");
  std::vector<std::string> listed;
  std::smatch match;
  for (std::string line; std::getline(page, line);) {
    if (std::regex_match(line, match, raised) || std::regex_match(line, match, never_raised))
      listed.push_back(match[1].str() + " " + match[2].str());
  }
  std::vector<std::string> table;
  for (const FailureText& row : failure_table) {
    table.push_back(std::to_string(failure_number(row.failure)) + " " + std::string(row.message));
  }
  // The sort is by text, so 10 comes before 9, but both lists follow the same order. A missing or
  // doubled entry still makes them differ.
  std::sort(listed.begin(), listed.end());
  std::sort(table.begin(), table.end());
  EXPECT_EQ(listed, table);
}

// The README's section "Failures" has a row for each failure the run raises, "| <number> |
// <message> |", and names the others in one paragraph: "... only: <number> <message>, ...".
TEST(FailureTable, IsTheReadmesListOfFailures) {
  std::ifstream readme(BRENTHUSK_SOURCE_DIR "/README.md");
  ASSERT_TRUE(readme) << "README.md";
  const std::regex row(R"re(^\| ([0-9]+) \| ([^|]+) \|.*)re");
  const std::regex never_raised_entry(R"re(([0-9]+) ([^,.]+)[,.])re");
  std::vector<std::string> listed;
  std::string never_raised;
  bool in_never_raised = false;
  std::smatch match;
  bool in_failures = false;
  for (std::string line; std::getline(readme, line);) {
    // A deeper heading such as "### " does not match here, so it leaves the section open.
    if (line.starts_with("## ")) in_failures = line == "## Failures";
    if (!in_failures) continue;
    if (std::regex_match(line, match, row)) listed.push_back(match[1].str() + " " + match[2].str());
    // Setting the flag before the append keeps the opening line, and the added space lets an entry
    // wrapped over two lines still match.
    if (line.starts_with("The run never raises these")) in_never_raised = true;
    if (line.empty()) in_never_raised = false;
    if (in_never_raised) never_raised += line + " ";
  }
  // Without a colon, find gives npos, and adding 1 wraps to 0, so the whole text is kept.
  const std::string entries = never_raised.substr(never_raised.find(':') + 1);
  for (auto entry = std::sregex_iterator(entries.begin(), entries.end(), never_raised_entry);
       entry != std::sregex_iterator(); ++entry) {
    listed.push_back((*entry)[1].str() + " " + (*entry)[2].str());
  }
  std::vector<std::string> table;
  for (const FailureText& row_text : failure_table) {
    table.push_back(std::to_string(failure_number(row_text.failure)) + " " +
                    std::string(row_text.message));
  }
  std::sort(listed.begin(), listed.end());
  std::sort(table.begin(), table.end());
  EXPECT_EQ(listed, table);
}
#endif

}  // namespace
}  // namespace brenthusk
