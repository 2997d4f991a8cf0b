// The help line on standard error behind each kind of failure: the report on standard output
// stays exactly as it was, and the line names what failed and where.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace brenthusk::e2e {
namespace {

// Builds a well-formed list of `count` records, one per CRLF-ended line, so a record's number
// equals its line number. The tile number counts up with k, which gives each record a tile of its
// own.
std::string records(int count) {
  std::string list;
  for (int k = 1; k <= count; ++k) list += "M.KVX,1,0," + std::to_string(k) + ",2\r\n";
  return list;
}

// One failing run and what it must print. The rows below fill the fields by position, so their
// order matters.
struct HelpCase {
  // Becomes the end of the test's name, so it must be unique and hold only letters, digits and
  // underscores, as GoogleTest demands.
  const char* name;
  const char* list;  // nullptr: no list at all
  // Runs after the list is written and before the tool starts; it may change the directory, the
  // run options or both.
  std::function<void(const ScratchDirectory&, RunOptions&)> prepare;
  int status;
  std::string report;
  std::vector<std::string> named;  // what the help line must mention
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// HelpCase; without it a failure would show the struct as raw bytes.
void PrintTo(const HelpCase& help, std::ostream* out) {
  *out << help.name;
}

// Stands in where a case needs no preparation: the test calls `prepare` unconditionally, and an
// empty std::function would throw.
const auto nothing = [](const ScratchDirectory&, RunOptions&) {};

class HelpLine : public ::testing::TestWithParam<HelpCase> {};

TEST_P(HelpLine, NamesThePlaceAfterTheReport) {
  const HelpCase& help = GetParam();
  ScratchDirectory directory;
  if (help.list != nullptr) directory.write("VOXLIST.LST", help.list);
  RunOptions options;
  help.prepare(directory, options);

  const ToolRun run = run_tool(directory.path(), options);

  EXPECT_EQ(run.exit_status, help.status);
  EXPECT_EQ(run.output, help.report);
  EXPECT_TRUE(run.error_output.starts_with("brenthusk: ")) << run.error_output;
  // The first line feed must also be the last byte. On empty output both sides wrap to the same
  // value and this passes, so the prefix check above is what catches a missing help line.
  EXPECT_EQ(run.error_output.find('\n'), run.error_output.size() - 1) << "one line, ended";
  // Each part is looked for on its own, so neither the order nor the words between them are fixed.
  for (const std::string& part : help.named) {
    EXPECT_NE(run.error_output.find(part), std::string::npos)
        << "missing \"" << part << "\" in: " << run.error_output;
  }
  // A failed run must leave its list byte for byte as it was. Cases with a null list skip this,
  // even when `prepare` wrote one.
  if (help.list != nullptr) {
    EXPECT_EQ(directory.read("VOXLIST.LST"), help.list);
  }
}

INSTANTIATE_TEST_SUITE_P(
    EachKind, HelpLine,
    ::testing::Values(
        HelpCase{"MissingList",
                 nullptr,
                 nothing,
                 53,
                 failure_report_bytes("File not found", "0003:0000"),
                 {"VOXLIST.LST", "not in the current directory", "game's directory"}},
        HelpCase{
            "TextInANumber",
            "BARREL.KVX,5,0,450,3\r\nLAMP,12,1,300x,0\r\n",
            nothing,
            13,
            failure_report_bytes("Type mismatch", "0003:0002"),
            {"VOXLIST.LST line 2", "record 2", "item 4", "tile number", "\"300x\"", "0 to 255999"}},
        HelpCase{"MissingListBesideANearMiss",
                 nullptr,
                 [](const ScratchDirectory& here, RunOptions&) {
                   // Status and report equal those of MissingList; only the help line tells that a
                   // similarly named file is there.
                   here.write("VOXLIST.LST.txt", "A,1,0,2,3\r\n");
                 },
                 53,
                 failure_report_bytes("File not found", "0003:0000"),
                 {"VOXLIST.LST is not in the current directory", "\"VOXLIST.LST.txt\" is",
                  "rename it to VOXLIST.LST"}},
        HelpCase{"LineFeedLines",
                 "A,1,0,2,3\nB,4,0,5x,6\n",
                 nothing,
                 13,
                 failure_report_bytes("Type mismatch", "0003:0002"),
                 {"VOXLIST.LST line 2", "record 2", "item 4", "\"5x\""}},
        HelpCase{"TrailingComma",
                 "A,1,0,2,3,\r\nB,4,0,5,6,\r\n",
                 nothing,
                 13,
                 failure_report_bytes("Type mismatch", "0003:0002"),
                 {"VOXLIST.LST line 2", "record 2", "item 3", "spin flag", "\"4\"",
                  "a comma at the end of a line"}},
        HelpCase{"TextBehindACtrlZ",
                 "A,1,0,2,3\r\n\x1A"
                 "B,4,0,5,6\r\n",
                 nothing,
                 62,
                 failure_report_bytes("Input past end of file", "0003:0002"),
                 {"VOXLIST.LST line 2", "record 2", "Ctrl-Z byte on line 2",
                  "text stands behind it on line 2"}},
        HelpCase{"ControlBytesEscaped",
                 "A,1,0,7,\x01\tBAD\r\n",
                 nothing,
                 13,
                 failure_report_bytes("Type mismatch", "0003:0001"),
                 {"record 1", "item 5", "\"\\x01\\x09BAD\""}},
        HelpCase{"FiveHundredAndOneRecords",
                 nullptr,
                 [](const ScratchDirectory& here, RunOptions&) {
                   // One record past the limit of 500; the report gives the record in hexadecimal,
                   // 01F5 being 501. The list is written here because `list` is a bare pointer and
                   // could not keep the string that records() returns alive.
                   here.write("VOXLIST.LST", records(501));
                 },
                 9,
                 failure_report_bytes("Subscript out of range", "0003:01F5"),
                 {"VOXLIST.LST line 501", "record 501", "more than 500 records"}},
        HelpCase{"UnwritableFileNamedAsStored",
                 "A,1,0,2,3\r\n",
                 [](const ScratchDirectory& here, RunOptions&) {
                   // A directory under the name cannot be opened for writing. It is in lower case
                   // so that the help line must repeat the stored spelling.
                   std::filesystem::create_directory(here.path() + "/surface.dat");
                 },
                 75,
                 failure_report_bytes("Path/File access error", "0004:0000"),
                 {"opening surface.dat", "it is a directory"}},
        HelpCase{"GameFileWriteAtAnOffset",
                 "A,1,0,2,3\r\n",
                 [](const ScratchDirectory& here, RunOptions& options) {
                   // Created beforehand in lower case, again to have the stored spelling named.
                   here.write("tiles000.art", "");
                   // Below 1051, the offset of the write expected to fail, so the file can be
                   // opened but not written there.
                   options.file_size_limit = 1000;
                 },
                 61,
                 failure_report_bytes("Disk full", "0073:0001"),
                 {"writing tiles000.art at offset 1051", "File too large"}},
        HelpCase{"InterpreterMissing",
                 "A,1,0,2,3\r\n",
                 [](const ScratchDirectory&, RunOptions& options) {
                   // An absolute path with nothing at its end, so the system's own error text is
                   // expected beside the path.
                   options.environment.push_back("COMSPEC=/nowhere/cmd");
                 },
                 5,
                 failure_report_bytes("Illegal function call", "0009:0000"),
                 {"/nowhere/cmd", "No such file or directory", "brenthusk-cmd must stand beside"}},
        HelpCase{"InterpreterByARelativePath",
                 "A,1,0,2,3\r\n",
                 [](const ScratchDirectory&, RunOptions& options) {
                   // Same status and report as the case above; the help line alone shows that the
                   // path was refused for being relative.
                   options.environment.push_back("COMSPEC=cmd");
                 },
                 5,
                 failure_report_bytes("Illegal function call", "0009:0000"),
                 {"interpreter cmd;", "COMSPEC must be the absolute path"}},
        HelpCase{"ToolWithoutItsInterpreter",
                 "A,1,0,2,3\r\n",
                 [](const ScratchDirectory& here, RunOptions& options) {
                   // Must come first, as copy_file does not create missing directories.
                   std::filesystem::create_directory(here.path() + "/bin");
                   // Only the tool is copied, so no brenthusk-cmd stands beside it.
                   std::filesystem::copy_file(tool_path(), here.path() + "/bin/brenthusk");
                   // Runs the copy, so the path expected in the help line lies in its own bin
                   // directory and not beside the original tool.
                   options.program = here.path() + "/bin/brenthusk";
                 },
                 5,
                 failure_report_bytes("Illegal function call", "0009:0000"),
                 {"/bin/brenthusk-cmd", "brenthusk-cmd must stand beside brenthusk"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brenthusk::e2e
