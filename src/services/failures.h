// Every failure the run can report: its number, its message and the help line that tells the
// user what to do about it, in one table.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace brenthusk {

// The numbers are those the report shows and the exit status gives.
enum class Failure : std::uint8_t {
  illegal_function_call = 5,
  overflow = 6,
  out_of_memory = 7,
  subscript_out_of_range = 9,
  division_by_zero = 11,
  type_mismatch = 13,
  out_of_string_space = 14,
  device_fault = 25,
  internal_error = 51,
  bad_file_name_or_number = 52,
  file_not_found = 53,
  bad_file_mode = 54,
  file_already_open = 55,
  device_io_error = 57,
  disk_full = 61,
  input_past_end = 62,
  bad_record_number = 63,
  bad_file_name = 64,
  too_many_files = 67,
  device_unavailable = 68,
  permission_denied = 70,
  disk_not_ready = 71,
  disk_media_error = 72,
  path_file_access_error = 75,
  path_not_found = 76,
};

// The help is what the line on standard error tells the user to do, behind the place that
// failed; it is written to read after a list item, a file or, for the rest, the message.
// Failures the run never raises have none.
struct FailureText {
  Failure failure;
  std::string_view message;
  std::string_view help;
};

inline constexpr std::array failure_table{
    FailureText{Failure::illegal_function_call, "Illegal function call",
                "the number is not allowed here"},
    FailureText{Failure::overflow, "Overflow", "the number is out of range"},
    FailureText{Failure::out_of_memory, "Out of memory",
                "too little memory is free; close other programs and run brenthusk again"},
    FailureText{Failure::subscript_out_of_range, "Subscript out of range",
                "the list holds more than 500 records; split it and run brenthusk once for each "
                "part"},
    FailureText{Failure::division_by_zero, "Division by zero", ""},
    FailureText{Failure::type_mismatch, "Type mismatch", "the item is not exactly one number"},
    FailureText{Failure::out_of_string_space, "Out of string space",
                "too much text: an item holds 32767 characters at most"},
    FailureText{Failure::device_fault, "Device fault",
                "the device failed while writing; check the drive and run brenthusk again"},
    FailureText{Failure::internal_error, "Internal error",
                "a fault of brenthusk itself; please report it"},
    FailureText{Failure::bad_file_name_or_number, "Bad file name or number", ""},
    FailureText{Failure::file_not_found, "File not found",
                "run brenthusk in the game's directory, where VOXLIST.LST is"},
    FailureText{Failure::bad_file_mode, "Bad file mode", ""},
    FailureText{Failure::file_already_open, "File already open", ""},
    FailureText{Failure::device_io_error, "Device I/O error",
                "the device failed; check the drive and run brenthusk again"},
    FailureText{Failure::disk_full, "Disk full",
                "the disk is full; free some space and run brenthusk again"},
    FailureText{Failure::input_past_end, "Input past end of file",
                "the list ends inside a record; every record needs all five items"},
    FailureText{Failure::bad_record_number, "Bad record number", ""},
    FailureText{Failure::bad_file_name, "Bad file name", ""},
    FailureText{Failure::too_many_files, "Too many files",
                "the directory can take no further file"},
    FailureText{Failure::device_unavailable, "Device unavailable",
                "the name must stand for an ordinary file, on a drive that exists"},
    FailureText{Failure::permission_denied, "Permission denied",
                "another program holds the file, or the disk is write-protected; close that "
                "program and run brenthusk again"},
    FailureText{Failure::disk_not_ready, "Disk not ready",
                "the drive is not ready; check it and run brenthusk again"},
    FailureText{Failure::disk_media_error, "Disk-media error",
                "the drive does not recognise the medium"},
    FailureText{Failure::path_file_access_error, "Path/File access error",
                "access was refused; make sure the file is an ordinary file that may be written "
                "and that you may write in the directory"},
    FailureText{Failure::path_not_found, "Path not found",
                "a directory of the name does not exist"},
};

// Help for the places where a failure's own help does not fit, read together with the table.
namespace help_text {
inline constexpr std::string_view mixed_line_ends =
    "the list mixes line ends: where any line ends with CR, a line feed alone ends no item; "
    "end every line the same way, all with CR LF or all with LF";
inline constexpr std::string_view doubled_returns =
    "the lines of the list end with CR CR LF, as when CR LF line ends are converted once more; "
    "end each line with one CR LF";
inline constexpr std::string_view text_behind_last_record =
    "only empty items follow the last record; remove the commas or quotes behind it";
inline constexpr std::string_view empty_list = "the list holds no record";
inline constexpr std::string_view out_of_step =
    "a comma at the end of a line or a blank line has put every later item out of step";
inline constexpr std::string_view too_many_items_on_line =
    "if each line holds one record, that line holds more than five items; look for a decimal "
    "comma (write 1.5, not 1,5) or a comma too many";
inline constexpr std::string_view too_few_items_on_line =
    "if each line holds one record, that line holds fewer than five items";
inline constexpr std::string_view nul_bytes =
    "the list holds NUL bytes, as a list saved as UTF-16 (Unicode) does; save it as plain "
    "text (ANSI or ASCII)";
inline constexpr std::string_view unclosed_quote =
    "is never closed, so the rest of the list became one item; close it or remove it";
inline constexpr std::string_view end_mark_inside =
    "ends the list there; remove it, or move it behind the last record";
inline constexpr std::string_view text_behind_end_mark =
    "remove the Ctrl-Z byte if that text belongs to the list, else remove the text";
inline constexpr std::string_view tab_separated =
    "the record holds tabs between its items; separate the items with commas";
inline constexpr std::string_view semicolon_separated =
    "the record holds semicolons between its items; separate the items with commas";
inline constexpr std::string_view empty_number = "the item is empty; write a number in it";
inline constexpr std::string_view comment =
    "begins a comment, but the list has no comments; remove the comment";
inline constexpr std::string_view split_name =
    "are one model name that holds a comma; put the whole name in double quotes";
inline constexpr std::string_view hexadecimal = "a hexadecimal number is written with &H";
inline constexpr std::string_view number_alone = "write the number alone, with nothing behind it";
inline constexpr std::string_view header_row =
    "if line 1 names the columns, remove it: the list holds records alone";
inline constexpr std::string_view decimal_comma =
    "a number takes a decimal point: write 1.5, not 1,5";
inline constexpr std::string_view unlisted =
    "the directory may not be read, so no other spelling of the name can be looked for; allow "
    "reading it (for example: chmod u+r .), or store the file's name in upper or lower case";
inline constexpr std::string_view unreadable =
    "access was refused; make sure the file is an ordinary file that you may read";
inline constexpr std::string_view no_interpreter =
    "found no command interpreter to delete VOXLIST.LST with; brenthusk-cmd must stand beside "
    "brenthusk, or COMSPEC must be the absolute path of an interpreter";
inline constexpr std::string_view interpreter =
    "VOXLIST.LST was not deleted; brenthusk-cmd must stand beside brenthusk, or COMSPEC must "
    "be the absolute path of an interpreter that exists";
inline constexpr std::string_view journal_not_written =
    "the run keeps an undo journal and could not write it, so nothing was changed";
inline constexpr std::string_view journal_not_understood =
    "the run keeps an undo journal and cannot add to this one, so nothing was changed; move it "
    "away, or use the brenthusk that wrote it";
inline constexpr std::string_view interpreter_memory =
    "memory ran short while the command interpreter was started, so VOXLIST.LST was not "
    "deleted; close other programs and run brenthusk again";
inline constexpr std::string_view empty_comspec =
    "COMSPEC is set but empty; set it to the absolute path of an interpreter, or remove it so "
    "that brenthusk-cmd serves";
inline constexpr std::string_view own_directory_unknown =
    "brenthusk could not find the directory it was started from, where brenthusk-cmd stands; "
    "set COMSPEC to the absolute path of an interpreter";
inline constexpr std::string_view open_file_limit =
    "too many files are open at once; close other programs or raise the limit of open files "
    "(ulimit -n), and run brenthusk again";
inline constexpr std::string_view no_locks =
    "the file system cannot lock, and brenthusk runs only where it can keep a second run out of "
    "the directory; run it on a local disk";
inline constexpr std::string_view directory_in_use = "let that run end, then run brenthusk again";
inline constexpr std::string_view unreadable_directory =
    "brenthusk reads the current directory to keep a second run out of it; allow reading it "
    "(for example: chmod u+r .)";
inline constexpr std::string_view list_changed_before_writing =
    "run brenthusk again to apply the list as it is now";
inline constexpr std::string_view list_saved_meanwhile =
    "the list read was applied in full; run brenthusk again to apply the one there now";
}  // namespace help_text

// The five items of a record: what each one is, and what it may hold.
struct ListItemRole {
  std::string_view name;
  std::string_view allowed;  // "" for any text
  bool number;
};

inline constexpr std::array<ListItemRole, 5> list_item_roles{{
    {"model name", "", false},
    {"voxel id", "a voxel id is a whole number from -32768 to 32767", true},
    {"spin flag", "a spin flag is 0 for a still model or 1 for a spinning one", false},
    {"tile number", "a tile number is a whole number from 0 to 255999", true},
    {"surface type", "a surface type is a whole number from 0 to 255", true},
}};

constexpr int failure_number(Failure failure) {
  return static_cast<int>(failure);
}

// The row of a failure; null for a value that has none.
constexpr const FailureText* failure_text(Failure failure) {
  for (const FailureText& row : failure_table) {
    if (row.failure == failure) return &row;
  }
  return nullptr;
}

// "Unprintable error" for a value without a row.
constexpr std::string_view failure_message(Failure failure) {
  const FailureText* row = failure_text(failure);
  return row != nullptr ? row->message : "Unprintable error";
}

}  // namespace brenthusk
