// brenthusk --history and --undo --preview on real directories: the runs listed in local time,
// the preview held to the undo that follows it, and runs of large lists that take the journal
// past its bound, told by the run, by --history and by --undo at the bottom.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace brenthusk::e2e {
namespace {

// Without a zone of its own a run gets TZ=UTC, so the times it prints compare directly with
// now_text, which also works in UTC.
RunOptions with(std::vector<std::string> arguments, std::string zone = "TZ=UTC") {
  RunOptions options;
  options.arguments = std::move(arguments);
  options.environment = {std::move(zone)};
  return options;
}

// The record count marks a list: list_of(2) gives M0.KVX at tile 300 and M1.KVX at tile 301. The
// tests read that count back from --history to tell which run a row belongs to.
std::string list_of(int records) {
  std::string list;
  for (int index = 0; index < records; ++index) {
    list += "M" + std::to_string(index) + ".KVX,5,1," + std::to_string(300 + index) + ",3\r\n";
  }
  return list;
}

// ASSERT_EQ leaves with a bare return, so a helper that uses it must return void. The count only
// labels a failure and has no effect on the run.
void run_list(const ScratchDirectory& directory, const std::string& list, int records = 0) {
  directory.write("VOXLIST.LST", list);
  const ToolRun run = run_tool(directory.path(), with({}));
  ASSERT_EQ(run.exit_status, 0) << records << run.error_output;
}

// Now in UTC, as --history shows a time.
std::string now_text() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  ::gmtime_r(&now, &parts);
  char text[32];
  // The result is always 19 characters, zero-padded with the largest unit first, so comparing two
  // of them as strings compares them as times.
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  return text;
}

// getline drops each newline and yields no empty line after the last one: "a\nb\n" gives two
// lines, so sizes can be checked as line counts.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

using Files = std::map<std::string, std::string>;

// The directory is walked in no fixed order, and the map sorts the names, so two snapshots are
// equal exactly when names and bytes agree.
Files contents(const ScratchDirectory& directory) {
  Files files;
  for (const auto& entry : std::filesystem::directory_iterator(directory.path())) {
    files[entry.path().filename().string()] = directory.read(entry.path().filename().string());
  }
  return files;
}

// Two characters stand for each byte asked for, with dashes where the file is missing or too
// short. Four bytes at offset 398 of a 400-byte file of 01 give "0101----".
std::string hex_at(const Files& files, const std::string& name, std::uint64_t offset,
                   std::size_t size) {
  static constexpr char digits[] = "0123456789ABCDEF";
  const auto found = files.find(name);
  // The offset is checked first because substr throws when it starts beyond the end; a size that
  // runs past the end is merely cut short.
  const std::string bytes = found == files.end() || offset >= found->second.size()
                                ? std::string()
                                : found->second.substr(offset, size);
  std::string text;
  for (const char byte : bytes) {
    // A plain char may be signed, and a byte such as FF would then give a negative index into
    // digits; as unsigned it gives 15 for each half.
    text += digits[static_cast<unsigned char>(byte) >> 4];
    text += digits[static_cast<unsigned char>(byte) & 0x0F];
  }
  return text + std::string(2 * (size - bytes.size()), '-');
}

// The preview, then the undo: the same status; each byte line the bytes before and after;
// a refusal in the same words; nothing changed by the preview.
void preview_then_undo(const ScratchDirectory& directory) {
  // This snapshot serves twice: it shows that the preview wrote nothing, and it holds the bytes
  // that the "now" column is checked against once the undo has changed the files.
  const Files before = contents(directory);
  const ToolRun preview = run_tool(directory.path(), with({"--undo", "--preview"}));
  ASSERT_EQ(contents(directory), before);
  const ToolRun undo = run_tool(directory.path(), with({"--undo"}));
  const Files after = contents(directory);
  EXPECT_EQ(preview.exit_status, undo.exit_status) << preview.error_output << undo.error_output;
  // A refused undo leaves no byte lines to compare, so the preview must have printed its reason on
  // the error stream and nothing on the output.
  if (undo.exit_status != 0) {
    EXPECT_EQ(preview.error_output, undo.error_output);
    EXPECT_EQ(preview.output, "");
    return;
  }
  const std::vector<std::string> lines = lines_of(preview.output);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "file offset now after");
  for (std::size_t index = 1; index < lines.size(); ++index) {
    std::istringstream words(lines[index]);
    std::string name, now, later;
    std::uint64_t offset = 0;
    words >> name;
    // Extraction fails when the second word is no number or a column is missing, which is how
    // lines without bytes are passed over.
    if (!(words >> offset >> now >> later)) continue;  // a plain line
    SCOPED_TRACE(lines[index]);
    // A column holds two characters a byte, so "0101" asks hex_at for two bytes. The same dashes
    // must appear in both for bytes that do not exist.
    EXPECT_EQ(hex_at(before, name, offset, now.size() / 2), now);
    EXPECT_EQ(hex_at(after, name, offset, later.size() / 2), later);
  }
}

TEST(HistoryEndToEnd, ListsTheRunsInLocalTimeAndOneFewerAfterAnUndo) {
  ScratchDirectory directory;
  ToolRun none = run_tool(directory.path(), with({"--history"}));
  EXPECT_EQ(none.exit_status, 0);
  EXPECT_EQ(none.output, "none: there is no undo journal (!UNDO.DAT) here\n");

  // With SURFACE.DAT there beforehand, even the first run lists it as written, not created, while
  // the other three files are new to that run.
  directory.write("SURFACE.DAT", std::string(400, '\x01'));
  // The runs are bracketed by two clock readings, so each listed time can be checked without
  // knowing it exactly.
  const std::string earliest = now_text();
  for (int records = 1; records <= 3; ++records) run_list(directory, list_of(records), records);
  const std::string latest = now_text();

  const ToolRun three = run_tool(directory.path(), with({"--history"}));
  EXPECT_EQ(three.exit_status, 0);
  EXPECT_EQ(three.error_output, "");
  const std::vector<std::string> lines = lines_of(three.output);
  ASSERT_EQ(lines.size(), 4u) << three.output;
  EXPECT_EQ(lines[0], "run date time records list written created");
  for (int number = 1; number <= 3; ++number) {
    SCOPED_TRACE(lines[number]);
    const std::string& line = lines[number];
    EXPECT_TRUE(line.starts_with(std::to_string(number) + " "));
    // The row number is one digit and a space, so the time fills positions 2 to 20 and the rest
    // starts at 22.
    const std::string when = line.substr(2, 19);
    EXPECT_LE(earliest, when);
    EXPECT_GE(latest, when);
    // Rows go from newest to oldest: row 1 is the run of 3 records and row 3 the run of 1, the
    // only one that created files.
    EXPECT_EQ(line.substr(22), std::to_string(4 - number) + " VOXLIST.LST " +
                                   (number == 3 ? "SURFACE.DAT VOXEL.DAT,TILES001.ART,!SUMMARY.TXT"
                                                : "SURFACE.DAT,VOXEL.DAT,TILES001.ART,"
                                                  "!SUMMARY.TXT -"));
  }
  // A zone five hours east of UTC shows the same runs five hours later.
  const ToolRun east = run_tool(directory.path(), with({"--history"}, "TZ=EAST-5"));
  // In a TZ value the sign counts westward, so EAST-5 lies east of UTC. Only the hour is compared
  // modulo 24, as 22 becomes 03 on the next day; the date is left out for that reason.
  const std::string east_when = lines_of(east.output).at(1).substr(2, 19);
  const std::string utc_when = lines[1].substr(2, 19);
  EXPECT_EQ(std::stoi(east_when.substr(11, 2)), (std::stoi(utc_when.substr(11, 2)) + 5) % 24);
  EXPECT_EQ(east_when.substr(13), utc_when.substr(13));

  preview_then_undo(directory);
  const ToolRun two = run_tool(directory.path(), with({"--history"}));
  // The header and the two runs left after one undo.
  EXPECT_EQ(lines_of(two.output).size(), 3u) << two.output;

  // A byte changed since: the preview refuses as the undo does.
  std::string surface = directory.read("SURFACE.DAT");
  surface[300] = 'x';
  directory.write("SURFACE.DAT", surface);
  preview_then_undo(directory);
}

// What stands under the journal's name and is no file is refused unopened, with its number and
// one line naming it, and left as it was: a FIFO's writer would otherwise be waited for.
TEST(HistoryEndToEnd, RefusesWhatIsNoPlainFileUnderTheJournalsName) {
  // The status depends on what stands there, and the directory's text is checked only up to the
  // colon. Its lower-case name must be found as the journal and reported as spelled on disk.
  const struct {
    const char* name;
    int status;
    const char* names;
  } cases[] = {
      {"fifo", 68, "opening '!UNDO.DAT': it is not an ordinary file"},
      {"link", 75, "opening '!UNDO.DAT': it is a symbolic link"},
      {"directory", 75, "opening '!undo.dat': "},
  };
  for (const auto& example : cases) {
    SCOPED_TRACE(example.name);
    ScratchDirectory directory;
    const std::filesystem::path base(directory.path());
    const std::string kind = example.name;
    if (kind == "fifo") {
      ASSERT_EQ(::mkfifo((base / "!UNDO.DAT").c_str(), 0644), 0);
    }
    if (kind == "link") {
      directory.write("elsewhere", "kept");
      // A relative target is resolved from the link's own directory, so this points at the file
      // written just above.
      std::filesystem::create_symlink("elsewhere", base / "!UNDO.DAT");
    }
    if (kind == "directory") std::filesystem::create_directory(base / "!undo.dat");
    const ToolRun run = run_tool(directory.path(), with({"--history"}));
    EXPECT_EQ(run.exit_status, example.status);
    EXPECT_EQ(run.output, "");
    EXPECT_NE(run.error_output.find(example.names), std::string::npos) << run.error_output;
    if (kind == "link") {
      EXPECT_EQ(directory.read("elsewhere"), "kept");
    }
  }
}

// Six runs of 3 MiB lists take the journal past 16 MiB: the sixth keeps itself and the run
// before, and drops the first four.
TEST(HistoryEndToEnd, RunsOfLargeListsDropTheOldestAndEveryoneSaysSo) {
  ScratchDirectory directory;
  // Five lists of 3 MiB come to 15 MiB and six to 18 MiB, so the bound is first passed on the
  // sixth run. The spaces add no record, and the counts still tell the runs apart.
  const std::string padding(3u << 20, ' ');
  std::vector<ToolRun> runs;
  for (int number = 1; number <= 6; ++number) {
    directory.write("VOXLIST.LST", list_of(number) + padding);
    runs.push_back(run_tool(directory.path(), with({})));
    ASSERT_EQ(runs.back().exit_status, 0) << runs.back().error_output;
  }
  // Runs that drop nothing must stay silent.
  for (int number = 1; number <= 5; ++number) EXPECT_EQ(runs[number - 1].error_output, "");
  const std::string& told = runs[5].error_output;
  EXPECT_TRUE(told.starts_with(
      "brenthusk: the undo journal has reached its bound, and 4 older runs (the newest from "))
      << told;
  EXPECT_TRUE(
      told.ends_with(") were dropped from it: they stay applied and can no longer be undone\n"))
      << told;
  // The first "from " precedes the time; the later one, in "dropped from it", is not reached. The
  // same time must come back in --history and in the refused undo.
  const std::string newest_dropped = told.substr(told.find("from ") + 5, 19);

  const std::vector<std::string> lines =
      lines_of(run_tool(directory.path(), with({"--history"})).output);
  // A header, the two runs kept and one line for all those dropped.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1].substr(22, 2), "6 ");
  EXPECT_EQ(lines[2].substr(22, 2), "5 ");
  EXPECT_EQ(lines[3], "dropped 4 " + newest_dropped +
                          ": older runs, no longer in the journal, that stay applied and can no "
                          "longer be undone");

  // Two undos use up both remaining runs, so the next one meets an empty journal that still
  // remembers what it dropped.
  for (int undo = 0; undo < 2; ++undo) preview_then_undo(directory);
  const ToolRun bottom = run_tool(directory.path(), with({"--undo"}));
  EXPECT_EQ(bottom.exit_status, 3);
  EXPECT_EQ(bottom.error_output,
            "brenthusk: nothing to undo: the undo journal holds no run; 4 older "
            "runs (the newest from " +
                newest_dropped +
                ") were dropped from it when it reached its bound, and stay "
                "applied\n");
  const ToolRun preview = run_tool(directory.path(), with({"--undo", "--preview"}));
  EXPECT_EQ(preview.exit_status, 3);
  EXPECT_EQ(preview.error_output, bottom.error_output);
}

}  // namespace
}  // namespace brenthusk::e2e
