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

struct FailureText {
  Failure failure;
  std::string_view message;
  std::string_view help;
};

inline constexpr std::array failure_table{
    FailureText{Failure::illegal_function_call, "Illegal function call", ""},
    FailureText{Failure::overflow, "Overflow", ""},
    FailureText{Failure::out_of_memory, "Out of memory", ""},
    FailureText{Failure::subscript_out_of_range, "Subscript out of range", ""},
    FailureText{Failure::division_by_zero, "Division by zero", ""},
    FailureText{Failure::type_mismatch, "Type mismatch", ""},
    FailureText{Failure::out_of_string_space, "Out of string space", ""},
    FailureText{Failure::device_fault, "Device fault", ""},
    FailureText{Failure::internal_error, "Internal error", ""},
    FailureText{Failure::bad_file_name_or_number, "Bad file name or number", ""},
    FailureText{Failure::file_not_found, "File not found", ""},
    FailureText{Failure::bad_file_mode, "Bad file mode", ""},
    FailureText{Failure::file_already_open, "File already open", ""},
    FailureText{Failure::device_io_error, "Device I/O error", ""},
    FailureText{Failure::disk_full, "Disk full", ""},
    FailureText{Failure::input_past_end, "Input past end of file", ""},
    FailureText{Failure::bad_record_number, "Bad record number", ""},
    FailureText{Failure::bad_file_name, "Bad file name", ""},
    FailureText{Failure::too_many_files, "Too many files", ""},
    FailureText{Failure::device_unavailable, "Device unavailable", ""},
    FailureText{Failure::permission_denied, "Permission denied", ""},
    FailureText{Failure::disk_not_ready, "Disk not ready", ""},
    FailureText{Failure::disk_media_error, "Disk-media error", ""},
    FailureText{Failure::path_file_access_error, "Path/File access error", ""},
    FailureText{Failure::path_not_found, "Path not found", ""},
};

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
