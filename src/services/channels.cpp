#include "services/channels.h"

#include <algorithm>
#include <new>
#include <utility>

#include "platform/file_state.h"
#include "platform/name_match.h"
#include "services/channel_errors.h"
#include "services/failures.h"
#include "services/file_names.h"
#include "services/file_steps.h"
#include "services/near_miss.h"
#include "services/run_failure.h"

namespace brenthusk {

namespace {

// What the help line says to do about these causes, in place of the failure's own help.
namespace help_text {
constexpr std::string_view directory_in_use = "let that run end, then run brenthusk again";
constexpr std::string_view unreadable_directory =
    "brenthusk reads the current directory to keep a second run out of it; allow reading it "
    "(for example: chmod u+r .)";
constexpr std::string_view list_saved_meanwhile =
    "the list read was applied in full; run brenthusk again to apply the one there now";
constexpr std::string_view list_saved_again_and_again =
    "let the program that saves the list finish, then run brenthusk again";
}  // namespace help_text

// How often the list is opened again when another file has taken its place since its open.
constexpr int list_looks = 8;

using platform::FileAccess;
using platform::FileHandle;
using platform::IoError;
using platform::OpenResult;
using platform::Platform;
using platform::Refusal;

// Whether the number has a slot in the table, which every lookup indexes by it.
bool is_channel_number(int number) {
  return number >= lowest_channel && number <= highest_channel;
}

FileScene channel_context(ChannelTable& channels, const FileChannel& channel, FileStep step,
                          const Refusal& refusal, std::uint64_t offset = 0) {
  return file_context(channels.system(), name_found(channel), step, refusal, offset);
}

// A write that stored fewer bytes than asked, or any failure while closing, leaves the file
// in no state worth writing more to: it is closed as it is and leaves the table before the
// failure is raised, so the failure ending does not touch it again.
[[noreturn]] void drop_channel(ChannelTable& channels, FileChannel& channel, Failure failure,
                               FileScene context) {
  const FileHandle file = channel.file;
  const auto slot = static_cast<std::size_t>(channel.number);
  channels.system().close_file(file);  // the failure raised below is the one that counts
  channels.slots()[slot].reset();
  fail_run(failure, std::move(context));
}

// Whether a channel's bytes go out while it is written or as it is closed.
enum class Moment : bool { writing, closing };

// Every other failure leaves the channel open, for the failure ending to close.
[[noreturn]] void fail_channel(ChannelTable& channels, FileChannel& channel, Failure failure,
                               FileScene context, Moment moment) {
  if (moment == Moment::closing) drop_channel(channels, channel, failure, std::move(context));
  fail_run(failure, std::move(context));
}

FileChannel& open_channel_of(ChannelTable& channels, int number) {
  FileChannel* channel = channels.find(number);
  if (channel == nullptr) fail_run(Failure::bad_file_name_or_number);
  return *channel;
}

void check_written(ChannelTable& channels, FileChannel& channel,
                   const platform::TransferResult& written, std::size_t size, std::uint64_t offset,
                   Moment moment) {
  const bool refused = written.error != IoError::none;
  const bool stored_short =
      written.error == IoError::disk_full || (!refused && written.count < size);
  if (stored_short) {
    drop_channel(channels, channel, Failure::disk_full,
                 channel_context(channels, channel, FileStep::writing, written.error, offset));
  }
  if (refused) {
    fail_channel(channels, channel, write_failure(written.error),
                 channel_context(channels, channel, FileStep::writing, written.error, offset),
                 moment);
  }
  channel.written = true;
}

// Writes the block buffer to the file, cutting the file's old content first when the
// channel has not written anything yet.
void write_out(ChannelTable& channels, FileChannel& channel, Moment moment) {
  if (channel.cut_pending) {
    const Refusal cut = channels.system().truncate_file(channel.file);
    if (cut != IoError::none) {
      fail_channel(channels, channel, write_failure(cut),
                   channel_context(channels, channel, FileStep::cutting, cut), moment);
    }
    channel.cut_pending = false;
    channel.written = true;
  }
  if (channel.block_fill > 0) {
    const platform::TransferResult written =
        channels.system().write_file(channel.file, channel.block.data(), channel.block_fill);
    check_written(channels, channel, written, channel.block_fill, channel.written_out, moment);
    channel.written_out += channel.block_fill;
  }
  channel.block_fill = 0;
}

void close_channel(ChannelTable& channels, FileChannel& channel) {
  if (channel.mode == ChannelMode::writing_anew) write_out(channels, channel, Moment::closing);
  if (channel.written) channels.note_written(channel);
  const FileHandle file = channel.file;
  const std::string name = name_found(channel);
  channels.slots()[static_cast<std::size_t>(channel.number)].reset();
  const Refusal closed = channels.system().close_file(file);
  if (closed != IoError::none) {
    fail_run(close_failure(closed),
             file_context(channels.system(), name, FileStep::closing, closed));
  }
}

// Opens the file, creating it under its upper-case name when it is missing.
OpenResult open_or_create(ChannelTable& channels, const std::string& name,
                          const std::string& full_name, FileAccess access, ChannelMode mode) {
  Platform& system = channels.system();
  OpenResult opened = system.open_file(name, access);
  if (opened.error != IoError::file_missing) return opened;
  const Refusal created = system.create_file(full_name);
  if (created != IoError::none) {
    fail_run(create_failure(created, mode),
             file_context(system, full_name, FileStep::opening, created));
  }
  channels.note_created();
  return system.open_file(full_name, access);
}

bool access_was_refused(const Refusal& error) {
  return error == IoError::access_refused || error == IoError::sharing_conflict;
}

// Whether the file to open was looked at just before (Platform::open_inspected).
enum class LookedAt : bool { no, yes };

OpenResult open_file_for(ChannelTable& channels, const std::string& name,
                         const std::string& full_name, ChannelMode mode, LookedAt looked_at) {
  OpenResult opened;
  switch (mode) {
    case ChannelMode::reading:
      opened = looked_at == LookedAt::yes
                   ? channels.system().open_inspected(name)
                   : channels.system().open_file(name, FileAccess::read_only);
      break;
    case ChannelMode::writing_anew:
      opened = open_or_create(channels, name, full_name, FileAccess::write_only, mode);
      break;
    case ChannelMode::positioned_update:
      opened = open_or_create(channels, name, full_name, FileAccess::read_write, mode);
      // A file that can only be read is still opened; its first write fails.
      for (const FileAccess lesser : {FileAccess::write_only, FileAccess::read_only}) {
        if (!access_was_refused(opened.error)) break;
        opened = channels.system().open_file(name, lesser);
      }
      break;
  }
  if (opened.error != IoError::none) {
    const std::string& found = opened.entry.empty() ? name : opened.entry;
    FileScene context = file_context(channels.system(), found, FileStep::opening, opened.error);
    context.only_read = mode == ChannelMode::reading;
    // A file to read that is missing was most often saved under a name a little off.
    const bool plain_name = name.find_first_of("/\\:") == std::string::npos;
    if (context.only_read && opened.error == IoError::file_missing && plain_name) {
      context.near_miss = entry_nearly_named(name, channels.system().directory_entries());
    }
    fail_run(open_failure(opened.error, mode), std::move(context));
  }
  return opened;
}

void write_positioned(ChannelTable& channels, int number, std::int32_t position,
                      std::string_view bytes) {
  if (position <= 0) fail_run(Failure::bad_record_number);
  FileChannel& channel = open_channel_of(channels, number);
  if (channel.mode != ChannelMode::positioned_update) fail_run(Failure::bad_file_mode);
  if (bytes.empty()) return;
  const auto offset = static_cast<std::uint64_t>(position) - 1;
  const platform::PositionedTransfer transfer =
      channels.system().write_file_at(channel.file, offset, bytes.data(), bytes.size());
  if (transfer.seek_error != IoError::none) {
    fail_run(seek_failure(transfer.seek_error),
             channel_context(channels, channel, FileStep::writing, transfer.seek_error, offset));
  }
  check_written(channels, channel, transfer.written, bytes.size(), offset, Moment::writing);
}

FileChannel& reading_channel(ChannelTable& channels, int number) {
  FileChannel& channel = open_channel_of(channels, number);
  if (channel.mode != ChannelMode::reading) fail_run(Failure::bad_file_mode);
  return channel;
}

// Makes sure an unread byte is in the block, refilling it from the file; false at the end.
bool has_unread_byte(ChannelTable& channels, FileChannel& channel) {
  if (channel.block_next < channel.block_fill) return true;
  if (channel.input_ended) return false;
  const platform::TransferResult got =
      channels.system().read_file(channel.file, channel.block.data(), channel_block_size);
  if (got.error != IoError::none) {
    fail_run(read_failure(got.error),
             channel_context(channels, channel, FileStep::reading, got.error));
  }
  channel.block_fill = got.count;
  channel.block_next = 0;
  channel.input_ended = got.count == 0;
  return !channel.input_ended;
}

// Reading back from the first byte: a refused seek there is a failure of the reading.
void rewind_reading(ChannelTable& channels, FileChannel& channel) {
  const Refusal refused = channels.system().seek_file(channel.file, 0);
  if (refused != IoError::none) {
    fail_run(read_failure(refused), channel_context(channels, channel, FileStep::reading, refused));
  }
  channel.block_fill = 0;
  channel.block_next = 0;
  channel.input_ended = false;
}

constexpr std::size_t scan_piece_size = std::size_t{64} << 10;

}  // namespace

ChannelTable::~ChannelTable() {
  close_all_channels(*this, [](const RunFailure&) {});
}

FileChannel* ChannelTable::find(int number) {
  if (!is_channel_number(number)) return nullptr;
  auto& slot = slots_[static_cast<std::size_t>(number)];
  return slot.get();
}

const FileChannel* ChannelTable::find(int number) const {
  if (!is_channel_number(number)) return nullptr;
  const auto& slot = slots_[static_cast<std::size_t>(number)];
  return slot.get();
}

void ChannelTable::note_written(const FileChannel& channel) {
  // A run closes an art file once per record, so this is asked hundreds of times.
  if (!written_full_names_.insert(channel.full_name).second) return;
  // Where the platform does not say which entry it opened, the name finds it again.
  written_entries_.push_back(name_found(channel));
}

const std::string& name_found(const FileChannel& channel) {
  return channel.entry.empty() ? channel.name : channel.entry;
}

std::string stored_name(Platform& system, const std::string& asked, const std::string& reported) {
  if (!reported.empty()) return reported;
  std::string looked = system.inspect_entry(asked).entry;
  return looked.empty() ? asked : looked;
}

int first_free_channel(const ChannelTable& channels) {
  int number = lowest_channel;
  while (number <= highest_channel && channels.find(number) != nullptr) ++number;
  return number;
}

namespace {

void open_channel_with(ChannelTable& channels, std::string_view name, int number, ChannelMode mode,
                       LookedAt looked_at) {
  const std::string checked = checked_file_name(name);
  if (!is_channel_number(number)) fail_run(Failure::bad_file_name_or_number);
  if (channels.find(number) != nullptr) fail_run(Failure::file_already_open);
  std::string full_name = platform::upper_case(checked);
  if (mode == ChannelMode::writing_anew) {
    for (const auto& slot : channels.slots()) {
      if (slot && slot->full_name == full_name) fail_run(Failure::file_already_open);
    }
  }
  OpenResult opened = open_file_for(channels, checked, full_name, mode, looked_at);
  auto& slot = channels.slots()[static_cast<std::size_t>(number)];
  // Not cleared first: an art file's channel, opened once per record, never uses its block.
  slot = std::make_unique_for_overwrite<FileChannel>();
  FileChannel& channel = *slot;
  channel.number = number;
  channel.mode = mode;
  channel.file = opened.handle;
  channel.full_name = std::move(full_name);
  channel.name = checked;
  channel.entry = std::move(opened.entry);
  channel.cut_pending = mode == ChannelMode::writing_anew;
}

}  // namespace

void open_channel(ChannelTable& channels, std::string_view name, int number, ChannelMode mode) {
  open_channel_with(channels, name, number, mode, LookedAt::no);
}

void open_inspected_channel(ChannelTable& channels, std::string_view name, int number) {
  open_channel_with(channels, name, number, ChannelMode::reading, LookedAt::yes);
}

void write_at(ChannelTable& channels, int number, std::int32_t position, std::string_view text) {
  write_positioned(channels, number, position, text);
}

std::string bytes_of(const FixedText& text) {
  std::string bytes = text.text.substr(0, static_cast<std::size_t>(std::max(text.width, 0)));
  bytes.resize(static_cast<std::size_t>(std::max(text.width, 0)), ' ');
  return bytes;
}

std::string bytes_of(std::int16_t value) {
  const auto bits = static_cast<std::uint16_t>(value);
  return {static_cast<char>(bits & 0xFF), static_cast<char>(bits >> 8)};
}

void write_text(ChannelTable& channels, int number, std::string_view bytes) {
  FileChannel& channel = open_channel_of(channels, number);
  if (channel.mode != ChannelMode::writing_anew) fail_run(Failure::bad_file_mode);
  while (!bytes.empty()) {
    if (channel.block_fill == channel_block_size) write_out(channels, channel, Moment::writing);
    const std::size_t taken = std::min(bytes.size(), channel_block_size - channel.block_fill);
    std::copy_n(bytes.begin(), taken, channel.block.begin() + channel.block_fill);
    channel.block_fill += taken;
    bytes.remove_prefix(taken);
  }
}

std::string_view unread_bytes(ChannelTable& channels, int number) {
  FileChannel& channel = reading_channel(channels, number);
  if (!has_unread_byte(channels, channel)) return {};
  return std::string_view(channel.block.data() + channel.block_next,
                          channel.block_fill - channel.block_next);
}

std::string read_at(ChannelTable& channels, int number, std::uint64_t offset, std::size_t size) {
  FileChannel& channel = reading_channel(channels, number);
  std::string bytes(size, '\0');
  const platform::TransferResult got =
      channels.system().read_file_at(channel.file, offset, bytes.data(), size);
  if (got.error != IoError::none) {
    fail_run(read_failure(got.error),
             channel_context(channels, channel, FileStep::reading, got.error));
  }
  bytes.resize(got.count);
  // The block no longer follows the file's position.
  channel.block_fill = channel.block_next = 0;
  return bytes;
}

void consume_bytes(ChannelTable& channels, int number, std::size_t count) {
  // Never fails, so that a reader can hand back what it consumed while a failure unwinds.
  FileChannel* channel = channels.find(number);
  if (channel == nullptr || channel->mode != ChannelMode::reading) return;
  channel->block_next = std::min(channel->block_fill, channel->block_next + count);
}

void scan_file(ChannelTable& channels, int number, const FilePieceVisit& visit) {
  FileChannel& channel = reading_channel(channels, number);
  rewind_reading(channels, channel);
  // Not cleared first: only what each read stored is looked at.
  const auto piece = std::make_unique_for_overwrite<char[]>(scan_piece_size);
  for (;;) {
    const platform::TransferResult got =
        channels.system().read_file(channel.file, piece.get(), scan_piece_size);
    if (got.error != IoError::none) {
      fail_run(read_failure(got.error),
               channel_context(channels, channel, FileStep::reading, got.error));
    }
    if (got.count == 0 || !visit(std::string_view(piece.get(), got.count))) break;
  }
  rewind_reading(channels, channel);
}

void close_channels(ChannelTable& channels, std::initializer_list<int> numbers) {
  for (const int number : numbers) {
    if (FileChannel* channel = channels.find(number)) close_channel(channels, *channel);
  }
}

void close_all_channels(ChannelTable& channels, const CloseFailed& failed) {
  for (int number = lowest_channel; number <= highest_channel; ++number) {
    FileChannel* channel = channels.find(number);
    if (channel == nullptr) continue;
    try {
      close_channel(channels, *channel);
    } catch (const RunFailure& close_failure) {
      failed(close_failure);
    } catch (const std::bad_alloc&) {
      // Memory ran short for the failure's own texts; the run reports that shortage so too.
      failed(RunFailure{Failure::out_of_string_space, {}});
    }
  }
}

void lock_run_directory(Platform& system) {
  const Refusal refused = system.lock_directory();
  if (refused == IoError::none) return;
  // The directory is named as the user sees it: the one the tool runs in.
  FileScene context = file_context(system, "the current directory", FileStep::locking, refused);
  if (refused == IoError::sharing_conflict) {
    context.system_text = "another run of brenthusk holds it";
    context.help = help_text::directory_in_use;
  }
  // The lock is taken through the directory opened for reading.
  if (refused == IoError::access_refused) context.help = help_text::unreadable_directory;
  fail_run(lock_failure(refused), std::move(context));
}

void hold_list(ChannelTable& channels, int number) {
  Platform& system = channels.system();
  for (int look = 1;; ++look) {
    FileChannel& channel = open_channel_of(channels, number);
    const platform::FileState state = system.file_state(channel.file);
    // Nothing was read yet: the list cannot be looked at, and the channel goes with it.
    if (state.error != IoError::none) {
      drop_channel(channels, channel, read_failure(state.error),
                   channel_context(channels, channel, FileStep::reading, state.error));
    }
    // The file opened may have lost its entry since: saved anew by a rename, or applied and
    // deleted by a run that held the directory until just now. A hard link elsewhere keeps
    // the file itself, so only its entry tells.
    std::string stored = stored_name(system, channel.name, channel.entry);
    const platform::FileState entry = system.entry_state(stored);
    const bool entry_gone = entry.error == IoError::file_missing ||
                            (entry.error == IoError::none && !platform::same_file(entry, state));
    if (state.links > 0 && !entry_gone) {
      channels.hold_list(HeldList{std::move(stored), state});
      return;
    }
    if (look == list_looks) {
      FileScene context = channel_context(channels, channel, FileStep::opening, IoError::none);
      context.system_text = "another file took its place each time it was opened";
      context.help = help_text::list_saved_again_and_again;
      drop_channel(channels, channel, Failure::permission_denied, std::move(context));
    }
    // Nothing was read yet, so the list there now is the one to read: it is opened again by
    // the name the run asked for. A rename never leaves that name missing; a list gone for
    // good is not found by this open, which says so.
    const std::string name = channel.name;
    system.close_file(channel.file);
    channels.slots()[static_cast<std::size_t>(number)].reset();
    open_channel(channels, name, number, ChannelMode::reading);
  }
}

void check_list_in_place(ChannelTable& channels) {
  const std::optional<HeldList>& held = channels.held_list();
  if (!held) return;
  Platform& system = channels.system();
  const platform::AsRead stands =
      platform::still_as_read(held->state, system.entry_state(held->name));
  // Gone, the interpreter says so itself; a state that cannot be had proves nothing.
  if (stands == platform::AsRead::as_read || stands == platform::AsRead::cannot_tell) return;
  FileScene context = file_context(system, held->name, FileStep::disposing, IoError::none);
  context.system_text = stands == platform::AsRead::changed
                            ? "it was changed since it was read, so it is kept"
                            : "another file has taken its place since it was read, so it is kept";
  context.help = help_text::list_saved_meanwhile;
  fail_run(Failure::permission_denied, std::move(context));
}

void flush_written_files(ChannelTable& channels) {
  Platform& system = channels.system();
  for (const std::string& entry : channels.written_entries()) flush_or_fail(system, entry);
  if (channels.entry_created()) flush_directory_or_fail(system);
}

}  // namespace brenthusk
