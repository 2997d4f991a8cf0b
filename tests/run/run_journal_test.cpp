// The entry a run keeps in the undo journal, read back from the journal after a whole run in
// memory: each file's patches, their bytes before and after, and the writes a later one
// replaces.
#include "run/run_journal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "journal/journal_framing.h"
#include "platform/memory/memory_platform.h"
#include "run/run_sequence.h"

namespace brenthusk {
namespace {

using namespace std::string_literals;

RunRecord kept_entry(platform::MemoryPlatform& system) {
  const std::string journal = system.files().at("!UNDO.DAT").bytes;
  const journal_format::DecodedRecord decoded = journal_format::decode_record(
      std::string_view(journal).substr(journal_format::file_header().size()));
  EXPECT_EQ(decoded.reading, journal_format::RecordReading::sound);
  return decoded.run;
}

// Records 1 and 3 write the same places (3 stands); 1 and 2 write neighbouring ones, which
// make one patch; record 4 writes a place apart and the other art file. SURFACE ends within
// a patch, VOXEL within a write, TILES001 between two patches; TILES000 is made by the run.
TEST(RunJournal, KeepsEachPlaceOnceWithItsOldAndLastBytesAndTheWritesReplaced) {
  platform::MemoryPlatform system;
  system.files()["VOXLIST.LST"].bytes =
      "A,5,0,300,3\r\nB,6,1,301,4\r\nC,7,0,300,5\r\nD,8,1,5,1\r\n";
  system.files()["surface.dat"].bytes = std::string(301, '\x01');
  system.files()["VOXEL.DAT"].bytes = std::string(601, '\x03');
  system.files()["TILES001.ART"].bytes = std::string(1221, '\x02');
  system.add_program("/opt/brenthusk/brenthusk-cmd");

  ASSERT_EQ(run_assignment(system), 0);

  const std::vector<JournalFile> expected = {
      {.entry = "surface.dat",
       .existed = true,
       .old_length = 301,
       .new_length = 302,
       .patches = {{5, "\x01", "\x01"}, {300, "\x01", "\x05\x04"}},
       .overridden = {{300, "\x03"}}},
      {.entry = "VOXEL.DAT",
       .existed = true,
       .old_length = 601,
       .new_length = 604,
       .patches = {{10, "\x03\x03", "\x08\0"s}, {600, "\x03", "\x07\0\x06\0"s}},
       .overridden = {{600, "\x05\0"s}}},
      {.entry = "TILES001.ART",
       .existed = true,
       .old_length = 1221,
       .new_length = 1224,
       .patches = {{1219, "\x02", "\x60"}, {1223, "", "\x70"}},
       .overridden = {{1219, "\x60"}}},
      {.entry = "TILES000.ART",
       .new_length = 1064,
       .patches = {{1063, "", "\x70"}},
       .overridden = {}},
  };

  std::vector<JournalFile> kept = kept_entry(system).files;
  // The modes and times the run found are the journal's own tests' matter.
  for (JournalFile& file : kept) {
    file.old_permissions = 0;
    file.old_modified_time = 0;
  }
  EXPECT_EQ(kept, expected);
}

}  // namespace
}  // namespace brenthusk
