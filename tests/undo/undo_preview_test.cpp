// brenthusk --undo --preview: held to the --undo that follows it, byte for byte, with the same
// exit status and, where it refuses, the same words; and it changes nothing on the way.
#include "undo/undo_preview.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "cli/entry.h"
#include "platform/faults/fault_injecting_platform.h"
#include "platform/memory/memory_platform.h"
#include "support/memory_files.h"

namespace brenthusk {
namespace {

using platform::FaultInjectingPlatform;
using platform::MemoryPlatform;
using Kind = FaultInjectingPlatform::Fault::Kind;
using Files = std::map<std::string, std::string>;

// Copies names and bytes, so a snapshot stays as it was while the system changes. Permissions and
// file indexes are not in it: two equal snapshots say nothing about those.
Files contents(MemoryPlatform& system) {
  Files files;
  for (const auto& [name, file] : system.files()) files[name] = file.bytes;
  return files;
}

// Two upper-case digits a byte, the high half first: 0x0C gives "0C". The casts keep a byte from
// 0x80 up from becoming a negative index where char is signed.
std::string hex_of(const std::string& bytes) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string text;
  for (const char byte : bytes) {
    text += digits[static_cast<unsigned char>(byte) >> 4];
    text += digits[static_cast<unsigned char>(byte) & 0x0F];
  }
  return text;
}

// The bytes of `file` at [offset, offset + size) as the preview writes them, "--" past its end.
std::string shown_bytes(const Files& files, const std::string& name, std::uint64_t offset,
                        std::size_t size) {
  // A missing file and an offset at or past the end both give no bytes; the test also keeps substr
  // from throwing on an offset beyond the end.
  const auto found = files.find(name);
  const std::string bytes = found == files.end() || offset >= found->second.size()
                                ? std::string()
                                : found->second.substr(offset, size);
  // Two dashes stand for each byte not there: two bytes asked for at 2000 in an 800-byte file give
  // "----". The subtraction cannot wrap, as substr gives at most `size` bytes.
  return hex_of(bytes) + std::string(2 * (size - bytes.size()), '-');
}

// What one command returned and wrote, without the output of commands before it.
struct Ended {
  int status;
  std::string output;
  std::string error;
};

// The command runs on `system`, which may wrap `memory`; the text is read from `memory`, whose
// streams keep growing from command to command. Their lengths beforehand mark where this command's
// own text starts.
Ended run_in(platform::Platform& system, MemoryPlatform& memory,
             const std::vector<std::string>& arguments) {
  const std::size_t output_before = memory.standard_output().size();
  const std::size_t error_before = memory.standard_error().size();
  const int status = run_brenthusk(system, arguments);
  return {status, memory.standard_output().substr(output_before),
          memory.standard_error().substr(error_before)};
}

// The preview, then the undo: every line the preview shows is what the undo does. Gives the
// preview's lines.
std::string held_to_the_undo(MemoryPlatform& system) {
  const Files before = contents(system);
  // No fault is added: the wrapper serves to record the operations. Equal contents alone would
  // miss a write of the same bytes, or a file created and removed again.
  FaultInjectingPlatform faults(system);
  const Ended preview = run_in(faults, system, {"--undo", "--preview"});
  EXPECT_EQ(contents(system), before) << "the preview changed nothing";
  for (const auto& operation : faults.operations()) {
    EXPECT_TRUE(operation.kind != Kind::write && operation.kind != Kind::create &&
                operation.kind != Kind::remove && operation.kind != Kind::resize &&
                operation.kind != Kind::rename && operation.kind != Kind::lock &&
                operation.kind != Kind::flush && operation.kind != Kind::chmod &&
                operation.kind != Kind::touch && operation.kind != Kind::symlink)
        << static_cast<int>(operation.kind) << " " << operation.name;
  }
  EXPECT_EQ(system.open_handles(), 0);

  system.set_error_terminal(false);
  const Ended undo = run_in(system, system, {"--undo"});
  const Files after = contents(system);
  EXPECT_EQ(preview.status, undo.status);
  // Only a failure with no preview output counts as a refusal. A failure that did print lines goes
  // on to have those lines checked.
  if (undo.status != 0 && preview.output.empty()) {
    EXPECT_EQ(preview.error, undo.error) << "a refusal in the same words";
    EXPECT_EQ(after, before);
    return "";
  }
  EXPECT_EQ(preview.error, "");
  std::istringstream lines(preview.output);
  std::string line;
  std::getline(lines, line);
  // getline drops the newline, which the header constant includes.
  EXPECT_EQ(line + "\n", undo_preview_header);
  while (std::getline(lines, line)) {
    SCOPED_TRACE(line);
    std::istringstream words(line);
    std::string first;
    words >> first;
    // These first words mark a line about a whole file. A line with another first word is read
    // below as a byte line, so a new wording in the preview needs its word added here.
    if (first == "removes" || first == "cuts" || first == "puts" || first == "takes" ||
        first == "finishes") {
      std::string name;
      words >> name;
      if (name == "back") words >> name;         // "puts back ..."
      if (name == "the") words >> name >> name;  // "the report X", "the list X", "the undo ..."
      // The comma of "TILES003.ART," goes before the quotes are looked for, since a quoted name
      // may have one behind its closing quote.
      if (!name.empty() && name.back() == ',') name.pop_back();
      // A name a shell would expand is shown in single quotes.
      if (name.size() > 1 && name.front() == '\'' && name.back() == '\'') {
        name = name.substr(1, name.size() - 2);
      }
      // The words skipped above leave "journal" as the name here, so the journal is looked up by
      // its real name.
      if (line.starts_with("removes the undo journal")) {
        EXPECT_EQ(after.count("!UNDO.DAT"), 0u);
      } else if (first == "removes" && line.find("which the run made") != std::string::npos) {
        EXPECT_EQ(before.count(name), 1u);
        EXPECT_EQ(after.count(name), 0u);
      } else if (first == "cuts") {
        std::string back, from, was, to, length;
        // From "back from 1001 to 400", `was` takes 1001, the length before the undo, and `length`
        // takes 400, the length after it.
        words >> back >> from >> was >> to >> length;
        EXPECT_EQ(std::to_string(before.at(name).size()), was);
        EXPECT_EQ(std::to_string(after.at(name).size()), length);
      } else if (line.starts_with("puts back the list")) {
        EXPECT_EQ(after.count(name), 1u);
        std::string length;
        words >> length;
        // A failed EXPECT does not stop the test, so the count is asked again before at(), which
        // would throw for a missing name.
        if (line.find(", a link to") == std::string::npos && after.count(name) == 1) {
          EXPECT_EQ(length, std::to_string(after.at(name).size()));
        }
      }
      continue;
    }
    // For "VOXEL.DAT 600 0C00 0500", the two bytes at 600 must be 0C00 before the undo and 0500
    // after it. Dashes also take two characters a byte, so half the length is the byte count in
    // either case.
    std::uint64_t offset = 0;
    std::string now, later;
    words >> offset >> now >> later;
    EXPECT_EQ(shown_bytes(before, first, offset, now.size() / 2), now);
    EXPECT_EQ(shown_bytes(after, first, offset, later.size() / 2), later);
  }
  return preview.output;
}

// ASSERT_EQ returns from this helper alone: after a failed run the calling scene still goes on.
void run_list(MemoryPlatform& system, const std::string& list) {
  testing::lay_out_run(system, list);
  ASSERT_EQ(run_brenthusk(system, {}), 0) << system.standard_error();
}

// Both lists write tile 300, so the second run covers values of the first. Tile 1000 lies past the
// end of the files lay_out_game makes.
const std::string first_list = "A.KVX,5,1,300,3\r\nB.KVX,-2,0,301,4\r\n";
const std::string second_list = "C.KVX,12,0,300,7\r\nD.KVX,9,1,1000,2\r\n";

// Room for tiles 0 to 399: one surface byte and two voxel bytes each. The art file ends just
// behind the view byte of its last tile, at 1043 + 4 * 255 = 2063.
void lay_out_game(MemoryPlatform& system) {
  system.files()["SURFACE.DAT"].bytes = std::string(400, '\x01');
  system.files()["VOXEL.DAT"].bytes = std::string(800, '\x02');
  system.files()["TILES001.ART"].bytes = std::string(2064, '\x03');
}

struct Scene {
  const char* name;
  std::function<void(MemoryPlatform&)> lay;
};

void PrintTo(const Scene& scene, std::ostream* out) {
  *out << scene.name;
}

class UndoPreview : public ::testing::TestWithParam<Scene> {};

TEST_P(UndoPreview, ShowsWhatTheUndoThenDoes) {
  MemoryPlatform system;
  GetParam().lay(system);
  held_to_the_undo(system);
  // And the next one, down the stack.
  held_to_the_undo(system);
}

// A scene states no expected status: the test holds preview and undo to each other, whether they
// refuse or not.
const Scene scenes[] = {
    {"TwoRuns",
     [](MemoryPlatform& s) {
       lay_out_game(s);
       run_list(s, first_list);
       run_list(s, second_list);
     }},
    {"FilesTheRunMade", [](MemoryPlatform& s) { run_list(s, first_list); }},
    {"NoJournal", [](MemoryPlatform&) {}},
    {"AByteChangedSince",
     [](MemoryPlatform& s) {
       lay_out_game(s);
       run_list(s, first_list);
       // The run left 3 here, the surface of tile 300, and found 1; 'x' is neither.
       s.files()["SURFACE.DAT"].bytes[300] = 'x';
     }},
    {"AListSavedSince",
     [](MemoryPlatform& s) {
       lay_out_game(s);
       run_list(s, first_list);
       s.files()["VOXLIST.LST"].bytes = "a list of a person's\r\n";
     }},
};

// Scene names become part of the test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Scenes, UndoPreview, ::testing::ValuesIn(scenes),
                         [](const auto& info) { return std::string(info.param.name); });

// The second run lengthens the property files, makes TILES003.ART and writes a new report;
// its list still stands, as the in-memory stand-in leaves it, so none is put back.
TEST(UndoPreviewLines, NameEachPlaceAndWhatBecomesOfEachFile) {
  MemoryPlatform system;
  lay_out_game(system);
  run_list(system, first_list);
  // Copied before the second run writes its own report; the length is needed for the expected
  // text.
  const std::string first_report = system.files()["!SUMMARY.TXT"].bytes;
  run_list(system, second_list);
  // Tile 300 has its voxel id at 2 * 300 = 600 and its view byte at 1043 + 4 * 44 = 1219. Tile
  // 1000 stretched the files to 1001 and 2002 bytes and made an art file of 1043 + 4 * 232 + 1 =
  // 1972; its bytes get no lines of their own, as they go with the cuts and the removal.
  EXPECT_EQ(held_to_the_undo(system), std::string(undo_preview_header) +
                                          "SURFACE.DAT 300 07 03\n"
                                          "VOXEL.DAT 600 0C00 0500\n"
                                          "TILES001.ART 1219 60 70\n"
                                          "cuts SURFACE.DAT back from 1001 to 400 bytes\n"
                                          "cuts VOXEL.DAT back from 2002 to 800 bytes\n"
                                          "removes TILES003.ART, 1972 bytes, which the run made\n"
                                          "puts back the report '!SUMMARY.TXT' as it was, " +
                                          std::to_string(first_report.size()) +
                                          " bytes\n"
                                          "takes the run off the undo journal '!UNDO.DAT'\n");
}

}  // namespace
}  // namespace brenthusk
