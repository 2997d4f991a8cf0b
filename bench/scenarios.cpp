/*
 * Lays out the benchmark's directories and composes the list texts for them. prepare_run needs a
 * directory that build_directory has already made, because it only replaces the list and, for the
 * missing spelling, clears created files. list_text and dropped_bytes_list touch no disk; they
 * return text that can be handed to prepare_run.
 */
#include "scenarios.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace brenthusk::bench {

namespace {

constexpr int tiles_per_art_file = 256;
// Odd, so that the records that share an art file land on tiles apart.
constexpr int tile_stride = 37;

// Art files are a header and one 4-byte entry per tile; the tool patches one byte of one.
constexpr std::size_t art_file_size = 1043 + 4 * tiles_per_art_file;
constexpr std::size_t surface_file_size = 256000;
constexpr std::size_t voxel_file_size = 2 * surface_file_size;

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Catches a failed open too: the stream stays failed through the write, even when there are no
  // bytes.
  if (!out) throw std::runtime_error("cannot write " + path);
}

// Missing counts as upper, so the extra files get capital names there as well.
std::string cased(const std::string& upper, Spelling spelling) {
  if (spelling != Spelling::lower) return upper;
  std::string lower = upper;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::string art_name(int number) {
  char name[16];
  std::snprintf(name, sizeof name, "TILES%03d.ART", number);
  return name;
}

// What a run creates when nothing was there; removed again before the next run.
void remove_created_files(const std::string& directory) {
  // Removing a name that is not there is no error, so a run may have created only some of these.
  std::filesystem::remove(directory + "/SURFACE.DAT");
  std::filesystem::remove(directory + "/VOXEL.DAT");
  std::filesystem::remove(directory + "/!SUMMARY.TXT");
  for (int number = 0; number < art_files_reached; ++number) {
    std::filesystem::remove(directory + "/" + art_name(number));
  }
}

}  // namespace

const char* spelling_name(Spelling spelling) {
  switch (spelling) {
    case Spelling::upper:
      return "upper";
    case Spelling::lower:
      return "lower";
    case Spelling::missing:
      return "missing";
  }
  return "?";
}

// Record 21 ends in 21,1,265,6: art file 21 % 20 = 1, and tile 777 % 256 = 9 within it. Tiles
// repeat from record 1281 on, since 1280 is a multiple of both 20 and 256.
std::string list_text(int records, int name_length) {
  const std::string name(static_cast<std::size_t>(name_length), 'M');
  std::string list;
  for (int record = 1; record <= records; ++record) {
    // Successive records take the art files in turn, so that any list of 20 records or more
    // reaches every one of them.
    const int tile = (record % art_files_reached) * tiles_per_art_file +
                     (record * tile_stride) % tiles_per_art_file;
    list += name + "," + std::to_string(record) + "," + std::to_string(record % 2) + "," +
            std::to_string(tile) + "," + std::to_string(record % 15) + "\r\n";
  }
  return list;
}

std::string dropped_bytes_list(std::size_t size) {
  constexpr int records = 50;
  const std::size_t padding = size / records;
  const std::string blanks(padding / 3, ' ');
  // Takes what the division by three leaves over: a size of 5000 gives each record 100 bytes, 33
  // blanks and 67 NULs and line feeds. A size below 50 pads nothing.
  std::string dropped(padding - blanks.size(), '\0');
  for (std::size_t index = 1; index < dropped.size(); index += 2) dropped[index] = '\n';
  std::string list;
  list.reserve(size + 1024);
  for (int record = 1; record <= records; ++record) {
    list += blanks + "MODEL.KVX" + dropped + "," + std::to_string(record) + ",0," +
            std::to_string(record * 7) + ",1\r\n";
  }
  return list;
}

void build_directory(const std::string& directory, int extra_files, Spelling spelling) {
  // Deletes whatever the directory held, so the path must not name one with files worth keeping.
  std::filesystem::remove_all(directory);
  std::filesystem::create_directories(directory);
  for (int number = 0; number < extra_files; ++number) {
    char name[32];
    std::snprintf(name, sizeof name, "/EXTRA%05d.DAT", number);
    write_file(directory + cased(name, spelling), "");
  }
  if (spelling == Spelling::missing) return;
  write_file(directory + "/" + cased("SURFACE.DAT", spelling), std::string(surface_file_size, 0));
  write_file(directory + "/" + cased("VOXEL.DAT", spelling), std::string(voxel_file_size, 0));
  write_file(directory + "/" + cased("!SUMMARY.TXT", spelling), "");
  for (int number = 0; number < art_files_reached; ++number) {
    write_file(directory + "/" + cased(art_name(number), spelling), std::string(art_file_size, 0));
  }
}

// The list keeps its capital name in each spelling. For upper and lower, files patched by earlier
// runs stay as those runs left them.
void prepare_run(const std::string& directory, Spelling spelling, const std::string& list) {
  if (spelling == Spelling::missing) remove_created_files(directory);
  write_file(directory + "/VOXLIST.LST", list);
}

}  // namespace brenthusk::bench
