// The advice the help line gives beside a failure's own help, where the cause calls for it,
// and what each item of a record is: the help line's words alone.
#pragma once

#include <array>
#include <string_view>

namespace brenthusk {

namespace help_text {
// Tested before the split-name advice, since a line feed that ends no item can run a model name
// into the item before it.
inline constexpr std::string_view mixed_line_ends =
    "the list mixes line ends: where any line ends with CR, a line feed alone ends no item; "
    "end every line the same way, all with CR LF or all with LF";
inline constexpr std::string_view doubled_returns =
    "the lines of the list end with CR CR LF, as when CR LF line ends are converted once more; "
    "end each line with one CR LF";
// Chosen when input runs out in a blank record numbered above 1; for record 1 or below, empty_list
// is given instead.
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
// The verb is plural to agree with the subject put before it, such as "items 1 to 3 (...)".
inline constexpr std::string_view split_name =
    "are one model name that holds a comma; put the whole name in double quotes";
// number_advice adds the correction itself: for the item 0x1F the line goes on ": write &H1F, not
// 0x1F".
inline constexpr std::string_view hexadecimal = "a hexadecimal number is written with &H";
inline constexpr std::string_view number_alone = "write the number alone, with nothing behind it";
inline constexpr std::string_view header_row =
    "if line 1 names the columns, remove it: the list holds records alone";
inline constexpr std::string_view decimal_comma =
    "a number takes a decimal point: write 1.5, not 1,5";
// Replaces the failure's own help when the listing step fails, unless the scene brings its own
// help.
inline constexpr std::string_view unlisted =
    "the directory may not be read, so no other spelling of the name can be looked for; allow "
    "reading it (for example: chmod u+r .), or store the file's name in upper or lower case";
inline constexpr std::string_view unreadable =
    "access was refused; make sure the file is an ordinary file that you may read";
inline constexpr std::string_view interpreter =
    "VOXLIST.LST was not deleted; brenthusk-cmd must stand beside brenthusk, or COMSPEC must "
    "be the absolute path of an interpreter that exists";
inline constexpr std::string_view interpreter_memory =
    "memory ran short while the command interpreter was started, so VOXLIST.LST was not "
    "deleted; close other programs and run brenthusk again";
}  // namespace help_text

// The five items of a record: what each one is, and what it may hold.
struct ListItemRole {
  std::string_view name;
  // Added behind the help where the failure's row asks for the range.
  std::string_view allowed;  // "" for any text
  // When false and `allowed` is not empty, a type mismatch shows `allowed` in place of the
  // failure's help and number advice, as for the spin flag.
  bool number;
};

// The order is that of the items in a record: list_item_help takes item 4 from index 3, the tile
// number. An item number outside 1 to the array's size is reported without a role.
inline constexpr std::array<ListItemRole, 5> list_item_roles{{
    {"model name", "", false},
    {"voxel id", "a voxel id is a whole number from -32768 to 32767", true},
    {"spin flag", "a spin flag is 0 for a still model or 1 for a spinning one", false},
    {"tile number", "a tile number is a whole number from 0 to 255999", true},
    {"surface type", "a surface type is a whole number from 0 to 255", true},
}};

}  // namespace brenthusk
