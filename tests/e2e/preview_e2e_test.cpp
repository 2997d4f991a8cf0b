// brenthusk --preview on real directories: what it shows, that it writes nothing, and that
// every byte line is what the run then changes.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "e2e/e2e_support.h"
#include "support/preview_lines.h"
#include "support/tile_lines.h"

namespace brenthusk::e2e {
namespace {

namespace fs = std::filesystem;

// The same call of the tool without these options is the real run, which the tests below set
// against what the preview showed.
RunOptions preview() {
  RunOptions options;
  options.arguments = {"--preview"};
  return options;
}

// The game's data files alone: the report is written anew, the list goes and the journal
// keeps the run.
testing::Directory game_files(const ScratchDirectory& directory) {
  // Both sides of a before-and-after comparison must pass through this filter, or the files it
  // drops would count as changes that no byte line announced.
  testing::Directory files = directory.contents();
  std::erase_if(files, [](const auto& entry) {
    // Names are folded to upper case before the comparison because a directory may store them in
    // any case: "voxlist.lst" is dropped just like "VOXLIST.LST".
    const std::string upper = [&] {
      std::string name = entry.first;
      // The cast to unsigned char is needed because std::toupper is undefined for negative values,
      // which a plain char above 0x7F can be.
      for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      return name;
    }();
    return upper == "VOXLIST.LST" || upper == "!SUMMARY.TXT" || upper == "!UNDO.DAT";
  });
  return files;
}

TEST(PreviewEndToEnd, ShowsTheWorkedExampleAndWritesNothing) {
  ScratchDirectory directory;
  // The fields are a name, the voxel number, the spin flag, the tile and the surface, as the
  // record lines expected below show: voxel 5, still, tile 450, surface 3.
  const std::string list = "BARREL.KVX,5,0,450,3\r\nLAMP,12,1,300,0\r\n";
  directory.write("VOXLIST.LST", list);
  // The length of 1500 lies between the two art offsets the list touches, 1219 and 1819, so one
  // record replaces an existing 11 (decimal 17) and the other lengthens the file.
  directory.write("tiles001.art", std::string(1500, '\x11'));
  const auto before = directory.contents();

  const ToolRun run = run_tool(directory.path(), preview());

  EXPECT_EQ(run.exit_status, 0) << run.error_output;
  EXPECT_EQ(run.error_output, "");
  // Offsets follow from the tile number. A surface takes one byte, so tile 450 is at 450 and the
  // new file has 451 bytes; a voxel takes two, low byte first, so it is at 900 as 0500 and the
  // file has 902. An art file holds 256 tiles: tile 450 is number 194 in tiles001.art, at 1043 + 4
  // * 194 = 1819, and tile 300 is number 44, at 1219. Dashes stand for bytes past the present end.
  EXPECT_EQ(run.output,
            "record tile file offset now after\n"
            "1 450 SURFACE.DAT 450 -- 03\n"
            "2 300 SURFACE.DAT 300 -- 00\n"
            "1 450 VOXEL.DAT 900 ---- 0500\n"
            "2 300 VOXEL.DAT 600 ---- 0C00\n"
            "1 450 tiles001.art 1819 -- 60\n"
            "2 300 tiles001.art 1219 11 70\n"
            "\n"
            "creates SURFACE.DAT, 451 bytes\n"
            "creates VOXEL.DAT, 902 bytes\n"
            "lengthens tiles001.art from 1500 to 1820 bytes\n"
            "writes the report !SUMMARY.TXT, a new file\n"
            "hands DEL VOXLIST.LST to " +
                interpreter_path() +
                "\n"
                "\n"
                "record 1 tile 450 tiles001.art: voxel 0 -> 5, surface 0 none -> 3 WOOD, view 0 "
                "-> still\n"
                "record 2 tile 300 tiles001.art: voxel 0 -> 12, surface 0 none -> 0 none, view "
                "17 -> spinning\n");
  EXPECT_EQ(directory.contents(), before);
}

class PreviewThenRunE2e : public ::testing::TestWithParam<testing::PreviewDirectory> {};

TEST_P(PreviewThenRunE2e, ByteLinesAreTheRunsChanges) {
  const testing::PreviewDirectory& example = GetParam();
  ScratchDirectory directory;
  directory.write("VOXLIST.LST", example.list);
  for (const auto& [name, bytes] : example.files) directory.write(name, bytes);
  // Two snapshots serve two checks: the full one proves that the preview wrote nothing, the
  // filtered one is the state from which the shown bytes must lead to the result of the run.
  const auto before = directory.contents();
  const auto game_before = game_files(directory);

  const ToolRun shown = run_tool(directory.path(), preview());
  // The preview has to come first, since the run consumes the list. These checks are assertions
  // because a failed or writing preview would leave the later comparison without meaning.
  ASSERT_EQ(shown.exit_status, 0) << shown.error_output;
  ASSERT_EQ(directory.contents(), before) << "the preview writes nothing";
  const ToolRun run = run_tool(directory.path());
  ASSERT_EQ(run.exit_status, 0) << run.error_output;

  // Both helpers return an empty string for a match. The byte lines and the record lines of the
  // same output are each held against the files before and after the run.
  EXPECT_EQ(testing::preview_mismatch(testing::byte_lines(shown.output), game_before,
                                      game_files(directory)),
            "")
      << shown.output;
  EXPECT_EQ(testing::record_lines_mismatch(shown.output, game_before, game_files(directory)), "")
      << shown.output;
}

// The name of each example becomes part of its test's name, so it must be unique and made of
// letters, digits and underscores, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(Directories, PreviewThenRunE2e,
                         ::testing::ValuesIn(testing::preview_directories),
                         [](const auto& info) { return std::string(info.param.name); });

// The list, directory or journal the run would refuse: the run's report and status, nothing
// written.
TEST(PreviewEndToEnd, ARefusalIsTheRunsOwn) {
  const struct {
    const char* name;
    std::string list;  // "" for no list at all
    int status;
    const char* report;
    // The default lets the cases without a journal leave this member out of their initializers.
    std::string journal = "";  // "" for none
  } cases[] = {
      {"no list", "", 53, "File not found in module QUILTERN at address 0003:0000"},
      {"text in a number", "A,1,0,10x,1\r\n", 13,
       "Type mismatch in module QUILTERN at address 0003:0001"},
      {"a journal not of brenthusk", "A,1,0,10,1\r\n", 75,
       "Path/File access error in module QUILTERN at address 0004:0000",
       "my own notes, kept here\n"},
  };
  for (const auto& example : cases) {
    SCOPED_TRACE(example.name);
    ScratchDirectory directory;
    // An empty text writes no file at all, so the first case meets a missing list and not an empty
    // one.
    if (!example.list.empty()) directory.write("VOXLIST.LST", example.list);
    if (!example.journal.empty()) directory.write("!UNDO.DAT", example.journal);
    // A game file with known content lets the final comparison catch a write to it by a refused
    // preview or run.
    directory.write("SURFACE.DAT", "keep");
    const auto before = directory.contents();

    const ToolRun shown = run_tool(directory.path(), preview());
    // Both calls share one directory, which works because neither may change it: the run meets
    // exactly what the preview met, and one comparison at the end covers both.
    const ToolRun run = run_tool(directory.path());

    EXPECT_EQ(shown.exit_status, example.status);
    EXPECT_EQ(shown.output, "\r\n" + std::string(example.report) + "\r\n");
    EXPECT_EQ(shown.output, run.output);
    EXPECT_EQ(shown.error_output, run.error_output);
    EXPECT_EQ(directory.contents(), before);
  }
}

// A list of 500 records in a directory of 50,000 other files, none of the game's files there
// yet: the preview reads the directory, shows all 1500 writes, and leaves every entry alone.
TEST(PreviewEndToEnd, AFullListInALargeDirectoryWritesNothing) {
  ScratchDirectory directory;
  std::string list;
  // Record 499 gets tile 499 * 97 = 48403, so the modulo never wraps and all 500 tiles differ. No
  // two records write the same byte.
  for (int record = 0; record < 500; ++record) {
    list += "M" + std::to_string(record) + ".KVX," + std::to_string(record) + ",1," +
            std::to_string(record * 97 % 256000) + ",2\r\n";
  }
  directory.write("VOXLIST.LST", list);
  for (int file = 0; file < 50000; ++file) {
    // The temporary stream creates an empty file and closes it at the end of the statement, so the
    // loop does not pile up open descriptors.
    std::ofstream(fs::path(directory.path()) / ("other" + std::to_string(file) + ".dat"));
  }

  const ToolRun shown = run_tool(directory.path(), preview());

  EXPECT_EQ(shown.exit_status, 0) << shown.error_output;
  // Each record gives three byte lines, one each for surface, voxel and art: 500 * 3 = 1500.
  EXPECT_EQ(testing::byte_lines(shown.output).size(), 1500u);
  // The count reveals a file created or removed, here 50000 others and the list; the size check
  // reveals bytes written to one of the empty files.
  std::size_t entries = 0;
  for (const auto& entry : fs::directory_iterator(directory.path())) {
    entries += 1;
    if (entry.path().filename() != "VOXLIST.LST") {
      EXPECT_EQ(fs::file_size(entry.path()), 0u);
    }
  }
  EXPECT_EQ(entries, 50001u);
  EXPECT_EQ(directory.read("VOXLIST.LST"), list);
}

}  // namespace
}  // namespace brenthusk::e2e
