// File channels: the assignment's files (the list, the property and art files, the report) are
// reached through numbered channels, opened for reading, for writing anew or for positioned
// update; the journal, the undo and the commands that only show use file_steps.h instead. Each
// operation that fails hands its number to fail_run.
//
// This layer keeps more than a run uses, and that is meant: it is the whole interface of the
// tool's file handling, so that every call has a defined outcome for any argument. The table
// has a slot for each channel number from 1 to 255, where a run has two channels open at most;
// and the refusals of calls a run never makes stay: 52 for a channel number outside the table
// or an empty name, 54 for a channel used against its mode, 55 for a channel or file already
// open, 63 for a position below 1, 64 for a name against the name rules. So do the conversions'
// 11 for a remainder by 0 and the disposal's limit of 124 characters on a command. Two of them
// guard against what would be undefined (a number past the table, the machine's remainder by
// 0); all of them are cheap. The README lists them as never raised.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/platform.h"
#include "services/run_failure.h"

namespace brenthusk {

enum class ChannelMode : std::uint8_t { reading, writing_anew, positioned_update };

inline constexpr int lowest_channel = 1;
inline constexpr int highest_channel = 255;
inline constexpr std::size_t channel_block_size = 512;

struct FileChannel {
  int number = 0;
  ChannelMode mode = ChannelMode::reading;
  platform::FileHandle file = -1;
  std::string full_name;  // upper case, for the same-file test of writing anew
  std::string name;       // as it was opened
  std::string entry;      // the entry opened, spelled as stored; "" where that does not matter
  bool written = false;   // a write or cut reached the file
  // reading and writing_anew: the block buffer, of which only the first `block_fill` bytes
  // hold anything. For reading, `block_next` is the next unread byte and `input_ended` tells
  // that the file has no further bytes.
  std::array<char, channel_block_size> block;
  std::size_t block_fill = 0;
  std::size_t block_next = 0;
  bool input_ended = false;
  // writing_anew: the first write-out cuts the file's old content; the bytes written out so far.
  bool cut_pending = false;
  std::uint64_t written_out = 0;
};

// The list a run reads, by its name as the directory stores it (stored_name), as it was when
// it was opened.
struct HeldList {
  std::string name;
  platform::FileState state;
};

// The set of open channels, looked up by number, and the platform they reach files through.
class ChannelTable {
 public:
  explicit ChannelTable(platform::Platform& system) : system_(system) {}
  // Whatever is still open is closed as the endings would, its failures passed over: the
  // endings have reported what they could.
  ~ChannelTable();
  ChannelTable(const ChannelTable&) = delete;
  ChannelTable& operator=(const ChannelTable&) = delete;

  platform::Platform& system() { return system_; }
  FileChannel* find(int number);
  const FileChannel* find(int number) const;
  std::array<std::unique_ptr<FileChannel>, highest_channel + 1>& slots() { return slots_; }

  // The files written through channels since the start, each once, as entries to flush, and
  // whether the run made a new entry in the directory.
  const std::vector<std::string>& written_entries() const { return written_entries_; }
  bool entry_created() const { return entry_created_; }
  void note_written(const FileChannel& channel);
  void note_created() { entry_created_ = true; }

  const std::optional<HeldList>& held_list() const { return held_list_; }
  void hold_list(HeldList list) { held_list_ = std::move(list); }

 private:
  platform::Platform& system_;
  // A channel takes its room when it is opened, so that no start clears 255 block buffers.
  std::array<std::unique_ptr<FileChannel>, highest_channel + 1> slots_{};
  std::vector<std::string> written_entries_;
  std::unordered_set<std::string> written_full_names_;
  bool entry_created_ = false;
  std::optional<HeldList> held_list_;
};

// A text written as exactly `width` bytes, padded with blanks.
struct FixedText {
  std::string text;
  int width = 0;
};

// The file as the directory holds it, where the platform says; else as it was opened.
const std::string& name_found(const FileChannel& channel);
// How the directory stores the name of the file opened as `asked`: as its open reported it
// (`reported`), else as a look at its entry finds it, where the open does not tell (Windows),
// else as asked.
std::string stored_name(platform::Platform& system, const std::string& asked,
                        const std::string& reported);

// The lowest number, from 1, that no open channel uses.
int first_free_channel(const ChannelTable& channels);

void open_channel(ChannelTable& channels, std::string_view name, int number, ChannelMode mode);
// A reading channel on a file whose entry was looked at just before and found a regular file
// (Platform::open_inspected), opened without a look of its own. It fails as open_channel's
// reading does.
void open_inspected_channel(ChannelTable& channels, std::string_view name, int number);

// Positioned writes: position p puts the first byte at offset p - 1, at once. Positions
// count from 1 because the run addresses its files by record position, one byte a record,
// and the first byte of a file is record 1; so a position below 1 names no byte and is a bad
// record number, and every position the run computes (tile + 1, 2 x tile + 1, the view
// byte's offset + 1) carries the 1 that turns an offset into a position.
// The bytes a fixed text or a 16-bit integer puts into a file: the text padded with blanks to
// its width; the integer in two's complement, low byte first.
std::string bytes_of(const FixedText& text);
std::string bytes_of(std::int16_t value);

void write_at(ChannelTable& channels, int number, std::int32_t position, std::string_view text);

// Appends to a writing_anew channel through its block buffer.
void write_text(ChannelTable& channels, int number, std::string_view bytes);

// A reading channel, taken a block at a time: the unread bytes of its block, refilled from
// the file when none are left (empty at the file's end), and the marking of the first `count`
// of them as read, which never fails.
std::string_view unread_bytes(ChannelTable& channels, int number);
void consume_bytes(ChannelTable& channels, int number, std::size_t count);
// Reads up to `size` bytes at a 0-based offset of a reading channel's file, fewer where the
// file ends first, past its block and in one read (Platform::read_file_at): for looking at
// what a planned write will replace.
std::string read_at(ChannelTable& channels, int number, std::uint64_t offset, std::size_t size);

// Passes a reading channel's file, from its first byte, to `visit` in pieces until the file
// ends or `visit` gives false, then puts the channel back before the first byte with nothing
// read, so that a reader can learn what the whole file holds before it reads. The pieces are
// far larger than a block, so that the extra pass over a large file costs little.
using FilePieceVisit = std::function<bool(std::string_view piece)>;
void scan_file(ChannelTable& channels, int number, const FilePieceVisit& visit);

// Closes each listed channel that is open; other numbers are passed over.
void close_channels(ChannelTable& channels, std::initializer_list<int> numbers);
// Closes every open channel and does not throw: a close that fails drops its channel and is
// handed to `failed`, and the rest are closed all the same.
using CloseFailed = std::function<void(const RunFailure&)>;
void close_all_channels(ChannelTable& channels, const CloseFailed& failed);

// Takes the lock that keeps every other run, and every undo, out of the current directory
// until this run ends; it stays whatever is done to the list meanwhile. Fails with 70 when
// another run holds it, 75 where the system cannot lock, 67 at the limit of open files.
void lock_run_directory(platform::Platform& system);

// Notes the file of an open channel as the list the run reads, as it is now, for the check
// before the disposal. When the file no longer holds the entry it was opened by (another was
// saved in its place by a rename, or a run that held the directory has applied and deleted
// it), the name is opened again, before anything is read: 53 only when it is gone, 70 when
// another file took its place at every open. When the file cannot be looked at, the channel
// is closed before the failure.
void hold_list(ChannelTable& channels, int number);

// Makes sure the list's entry still names the file that was held and read, unchanged: the
// same file, of the same length and change time, so that the disposal deletes the list
// applied and not one saved in its place or over it meanwhile (failure 70). A list that is
// gone is no failure: the interpreter says so in its own words.
void check_list_in_place(ChannelTable& channels);

// Brings every file written through a channel to stable storage, each once, and the
// directory too when a file was created.
void flush_written_files(ChannelTable& channels);

}  // namespace brenthusk
