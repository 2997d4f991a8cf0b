#include "platform/file_state.h"

#include <gtest/gtest.h>

namespace brenthusk::platform {
namespace {

FileState read_state() {
  FileState state;
  state.volume = 3;
  state.index = 41;
  state.size = 120;
  state.change_time = 1'700'000'000'000'000'000;
  state.links = 1;
  state.permissions = 0644;
  state.modified_time = 1'600'000'000'000'000'000;
  return state;
}

// Only identity, length and change time count: a mode or a write time set back by a program
// moves the change time too, and a second name leaves the file what it was.
TEST(StillAsRead, JudgesIdentityLengthAndChangeTime) {
  const struct {
    const char* what;
    void (*alter)(FileState&);
    AsRead stands;
  } cases[] = {
      {"untouched", [](FileState&) {}, AsRead::as_read},
      {"another name", [](FileState& s) { s.links = 2; }, AsRead::as_read},
      {"mode and write time", [](FileState& s) { s.permissions = 0600, s.modified_time = 0; },
       AsRead::as_read},
      {"lengthened", [](FileState& s) { s.size += 1; }, AsRead::changed},
      {"written in place", [](FileState& s) { s.change_time += 1; }, AsRead::changed},
      {"another index", [](FileState& s) { s.index += 1; }, AsRead::replaced},
      {"another volume", [](FileState& s) { s.volume += 1; }, AsRead::replaced},
      {"replaced and grown", [](FileState& s) { s.index += 1, s.size += 1; }, AsRead::replaced},
      {"not looked at", [](FileState& s) { s.error = IoError::access_refused; },
       AsRead::cannot_tell},
      {"gone", [](FileState& s) { s = FileState{IoError::file_missing}; }, AsRead::cannot_tell},
  };
  for (const auto& c : cases) {
    FileState now = read_state();
    c.alter(now);
    EXPECT_EQ(still_as_read(read_state(), now), c.stands) << c.what;
  }
}

// A state that was never had identifies nothing, even beside one that matches its zeros.
TEST(StillAsRead, CannotTellFromAStateNeverHad) {
  const FileState never{IoError::other};
  EXPECT_EQ(still_as_read(never, FileState{}), AsRead::cannot_tell);
  EXPECT_EQ(still_as_read(never, read_state()), AsRead::cannot_tell);
}

// The text handed to the stand-in gives back the state it was made of, and no other text
// gives a state.
TEST(FileStateText, GivesBackTheStateAndRefusesAnyOtherText) {
  const FileState state = read_state();
  const std::optional<FileState> back = file_state_of_text(file_state_text(state));
  ASSERT_TRUE(back);
  EXPECT_EQ(still_as_read(state, *back), AsRead::as_read);
  EXPECT_EQ(file_state_text(state), "3:41:120:1700000000000000000");
  for (const char* text :
       {"", "3:41:120", "3:41:120:17:", "3:41:x:17", "3:41:120:17 ", "-3:41:120:17", "3::120:17"}) {
    EXPECT_FALSE(file_state_of_text(text)) << text;
  }
}

}  // namespace
}  // namespace brenthusk::platform
