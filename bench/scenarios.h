// The directories the benchmark runs the tool in: a list of some records, the game's files
// stored in one spelling (or not there yet), and any number of unrelated files beside them.
#pragma once

#include <string>

namespace brenthusk::bench {

// How the files the tool patches are stored before a run.
enum class Spelling { upper, lower, missing };

const char* spelling_name(Spelling spelling);

// The art files the lists below reach: their tiles lie in TILES000 to TILES019.
inline constexpr int art_files_reached = 20;

// A list of `records` records, their tiles spread over the reached art files. Every KVX name
// is `name_length` characters long.
std::string list_text(int records, int name_length = 10);

// A list of a few records whose items are padded with bytes the reader drops (blanks before
// an item, NUL bytes and line feeds within one) to about `size` bytes in all.
std::string dropped_bytes_list(std::size_t size);

// Makes `directory` anew: `extra_files` empty unrelated files, and for the upper and lower
// spellings the property files, the reached art files and the report in that spelling.
void build_directory(const std::string& directory, int extra_files, Spelling spelling);

// Makes the directory ready for one more run: a fresh list (the tool deletes it) and, for
// the missing spelling, none of the files the previous run created.
void prepare_run(const std::string& directory, Spelling spelling, const std::string& list);

}  // namespace brenthusk::bench
