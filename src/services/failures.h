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

// What the help line needs to know of a failure beside its help, when it names a list item.
struct ItemHelp {
  // The help reads only behind a list item: a failure of no scene shows its message alone.
  bool behind_item = false;
  // The allowed values of the item follow the help.
  bool with_range = false;
  // The list's end or the item's length cut the failing item off, so its text was never read
  // whole and is not shown.
  bool item_cut_off = false;
  // The item or its record ran on to the list's end, as a double quote never closed makes it.
  bool ran_to_the_end = false;
};

// The help is what the line on standard error tells the user to do, behind the place that
// failed; it is written to read after a list item, a file or, for the rest, the message.
// Failures the run never raises have none.
struct FailureText {
  Failure failure;
  std::string_view message;
  std::string_view help;
  ItemHelp item_help{};
};

inline constexpr std::array failure_table{
    FailureText{Failure::illegal_function_call,
                "Illegal function call",
                "the number is not allowed here",
                {.behind_item = true, .with_range = true}},
    FailureText{Failure::overflow,
                "Overflow",
                "the number is out of range",
                {.behind_item = true, .with_range = true}},
    FailureText{Failure::out_of_memory, "Out of memory",
                "too little memory is free; close other programs and run brenthusk again"},
    FailureText{Failure::subscript_out_of_range,
                "Subscript out of range",
                "the list holds more than 500 records; split it and run brenthusk once for each "
                "part",
                {.item_cut_off = true}},
    FailureText{Failure::division_by_zero, "Division by zero", ""},
    FailureText{Failure::type_mismatch,
                "Type mismatch",
                "the item is not exactly one number",
                {.behind_item = true, .with_range = true}},
    FailureText{Failure::out_of_string_space,
                "Out of string space",
                "too much text: an item holds 32767 characters at most",
                {.behind_item = true, .item_cut_off = true, .ran_to_the_end = true}},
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
    FailureText{Failure::input_past_end,
                "Input past end of file",
                "the list ends inside a record; every record needs all five items",
                {.item_cut_off = true, .ran_to_the_end = true}},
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

constexpr int failure_number(Failure failure) {
  return static_cast<int>(failure);
}

// What stands for a value without a row of its own.
inline constexpr FailureText unprintable_failure{Failure{}, "Unprintable error", ""};

// The row of a failure, or unprintable_failure.
constexpr const FailureText& failure_text(Failure failure) {
  for (const FailureText& row : failure_table) {
    if (row.failure == failure) return row;
  }
  return unprintable_failure;
}

constexpr std::string_view failure_message(Failure failure) {
  return failure_text(failure).message;
}

}  // namespace brenthusk
