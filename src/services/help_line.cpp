#include "services/help_line.h"

#include <cstddef>
#include <iterator>
#include <type_traits>
#include <variant>

#include "services/help_texts.h"
#include "services/shown_text.h"

namespace brenthusk {

namespace {

constexpr std::string_view tool_prefix = "brenthusk: ";

// How the record got where it is, when it did not begin on the failing item's line: most
// often the items of an earlier line were one too many or one too few.
std::string record_start_hint(const ListItemScene& context) {
  const std::string record = "; record " + std::to_string(context.record) + " begins ";
  if (context.empty_first_line != 0 && context.empty_first_line < context.line) {
    return record + "with an empty item on line " + std::to_string(context.empty_first_line) +
           ": " + std::string(help_text::out_of_step);
  }
  if (context.record_line == 0) return "";
  const std::string where = "on line " + std::to_string(context.record_line);
  if (context.record_behind_record) {
    return record + where +
           ", behind the record before: " + std::string(help_text::too_many_items_on_line);
  }
  return record + where + ": " + std::string(help_text::too_few_items_on_line);
}

// What the list as a whole shows of a mistake, ahead of what the one item shows; "" when
// nothing does.
std::string list_wide_help(const FailureText& row, const ListItemScene& context) {
  const Failure failure = row.failure;
  if (row.item_help.ran_to_the_end && context.shows.unclosed_quote_line != 0) {
    return "a double quote on line " + std::to_string(context.shows.unclosed_quote_line) + " " +
           std::string(help_text::unclosed_quote);
  }
  // NUL bytes among the text are most often those of a list saved as UTF-16, the first thing
  // to put right whatever else shows.
  if (context.shows.nul_bytes) return std::string(help_text::nul_bytes);
  // A line feed alone runs a line's last item on into the next line's first, which may well
  // be a model name: the items before it are then no name that a comma split.
  if (context.shows.line_feeds_alone) return std::string(help_text::mixed_line_ends);
  if (context.name_items != 0) {
    const std::string items = context.name_items == 2
                                  ? "items 1 and 2 ("
                                  : "items 1 to " + std::to_string(context.name_items) + " (";
    const std::string joint = context.name_items == 2 ? " and " : " to ";
    return items + shown_item_text(context.name_first_part) + joint +
           shown_item_text(context.name_last_part) + ") " + std::string(help_text::split_name);
  }
  if (context.comment_line != 0) {
    return "\"" + std::string(1, context.comment_mark) + "\" on line " +
           std::to_string(context.comment_line) + " " + std::string(help_text::comment);
  }
  // Read as a blank line behind every line, it puts all later items out of step.
  if (context.shows.doubled_returns) return std::string(help_text::doubled_returns);
  if (failure == Failure::input_past_end && context.record_blank) {
    return std::string(context.record <= 1 ? help_text::empty_list
                                           : help_text::text_behind_last_record);
  }
  // A Ctrl-Z behind the last record is harmless; one that cuts a record short is not.
  if (failure == Failure::input_past_end && context.shows.end_mark_line != 0) {
    return "a Ctrl-Z byte on line " + std::to_string(context.shows.end_mark_line) + " " +
           std::string(help_text::end_mark_inside);
  }
  if (context.separator == '\t') return std::string(help_text::tab_separated);
  if (context.separator == ';') return std::string(help_text::semicolon_separated);
  return "";
}

// "0x10" written for &H10: the digits behind the prefix, or "" for another item.
std::string_view hexadecimal_digits(std::string_view item) {
  if (item.size() < 3 || item[0] != '0' || (item[1] != 'x' && item[1] != 'X')) return {};
  const std::string_view digits = item.substr(2);
  if (digits.find_first_not_of("0123456789ABCDEFabcdef") != std::string_view::npos) return {};
  return digits;
}

// What to write instead of an item that is not exactly one number.
std::string number_advice(const ListItemScene& context) {
  const std::string_view hex = hexadecimal_digits(context.item_text);
  if (!hex.empty()) {
    return std::string(help_text::hexadecimal) + ": write &H" + std::string(hex) + ", not " +
           context.item_text;
  }
  // Only quotes bring a comma into an item, as spreadsheets quote a decimal comma.
  if (context.item_text.find(',') != std::string::npos) {
    return std::string(help_text::decimal_comma);
  }
  // A word where the first record's number stands is most often a column's name.
  const bool word = context.item_text.find_first_of("0123456789") == std::string::npos;
  if (context.record == 1 && context.line == 1 && word) return std::string(help_text::header_row);
  return std::string(help_text::number_alone);
}

// What is wrong with the one item, with the range it allows.
std::string item_help(const FailureText& row, const ListItemScene& context,
                      const ListItemRole& role) {
  const Failure failure = row.failure;
  // Out of step, the item holds what another item meant: advice for the item would mislead.
  const std::string start_hint = record_start_hint(context);
  // Only the two values say what the flag may be.
  if (failure == Failure::type_mismatch && !role.number && !role.allowed.empty()) {
    return std::string(role.allowed) + start_hint;
  }
  std::string line;
  const bool blank_item = !row.item_help.item_cut_off &&
                          context.item_text.find_first_not_of(" \t\r\n") == std::string::npos;
  if (failure == Failure::type_mismatch && blank_item) {
    line += help_text::empty_number;
  } else {
    line += row.help;
    if (failure == Failure::type_mismatch && start_hint.empty()) {
      line += "; " + number_advice(context);
    }
  }
  if (row.item_help.with_range && !role.allowed.empty()) line += "; " + std::string(role.allowed);
  return line + start_hint;
}

std::string list_item_help(const FailureText& row, const ListItemScene& context) {
  std::string line = context.list + " line " + std::to_string(context.line) + ", record " +
                     std::to_string(context.record);
  if (context.text_behind_end_mark) {
    return line + ": a Ctrl-Z byte on line " + std::to_string(context.shows.end_mark_line) +
           " ends the list, but text stands behind it on line " + std::to_string(context.line) +
           "; " + std::string(help_text::text_behind_end_mark);
  }
  const bool one_item = context.item >= 1 && context.item <= list_item_roles.size();
  if (!one_item) return line + ": " + std::string(row.help);
  const ListItemRole& role = list_item_roles[context.item - 1u];
  line += ", item " + std::to_string(context.item) + " (" + std::string(role.name) + ")";
  if (!row.item_help.item_cut_off) line += " " + shown_item_text(context.item_text);
  line += ": ";
  const std::string list_wide = list_wide_help(row, context);
  return line + (list_wide.empty() ? item_help(row, context, role) : list_wide);
}

// What the tool was doing with a file, by FileStep.
constexpr std::string_view step_words[] = {"opening",  "listing the current directory to find",
                                           "locking",  "reading",
                                           "writing",  "emptying",
                                           "closing",  "saving to disk",
                                           "deleting", "renaming"};
static_assert(std::size(step_words) == static_cast<std::size_t>(FileStep::renaming) + 1);

// What is said of the file: what it was found to be, or the step on it that failed.
std::string file_account(const FailureText& row, const FileScene& context) {
  const Failure failure = row.failure;
  const std::string name = shown_name(context.name);
  if (!context.finding.empty()) {
    const std::string_view help = context.help.empty() ? row.help : context.help;
    const std::string found = name + " " + context.finding;
    return help.empty() ? found : found + ": " + std::string(help);
  }
  if (failure == Failure::file_not_found && context.step == FileStep::opening) {
    const std::string missing = name + " is not in the current directory";
    if (context.near_miss.empty()) return missing + "; " + std::string(row.help);
    return missing + ", but " + shown_item_text(context.near_miss) +
           " is; if that is the list, rename it to " + name;
  }
  std::string line = std::string(step_words[static_cast<std::size_t>(context.step)]) + " " + name;
  if (context.step == FileStep::writing) line += " at offset " + std::to_string(context.offset);
  line += context.system_text.empty() ? " failed" : ": " + context.system_text;
  // Writing is no cure for a file that is only read, nor for a directory that is not read.
  const bool unreadable = context.only_read && failure == Failure::path_file_access_error;
  std::string_view help = unreadable ? help_text::unreadable : row.help;
  if (context.step == FileStep::listing) help = help_text::unlisted;
  if (!context.help.empty()) help = context.help;
  if (!help.empty()) line += "; " + std::string(help);
  return line;
}

std::string file_help(const FailureText& row, const FileScene& context) {
  const std::string told = file_account(row, context);
  return context.lead.empty() ? told : std::string(context.lead) + ": " + told;
}

std::string interpreter_help(Failure failure, const InterpreterScene& context) {
  std::string_view help =
      failure == Failure::out_of_memory ? help_text::interpreter_memory : help_text::interpreter;
  if (!context.help.empty()) help = context.help;
  const bool memory_short = failure == Failure::out_of_memory;
  // Memory may run short before the interpreter is even known; it is there all the same.
  std::string line = context.path.empty() && !memory_short
                         ? "found no command interpreter to start"
                         : "could not start the command interpreter";
  if (!context.path.empty()) line += " " + context.path;
  if (!context.system_text.empty()) line += ": " + context.system_text;
  return line + "; " + std::string(help);
}

std::string plain_help(const FailureText& row) {
  std::string line(row.message);
  if (!row.help.empty() && !row.item_help.behind_item) line += "; " + std::string(row.help);
  return line;
}

}  // namespace

std::string help_line(const RunFailure& failure) {
  // The failure's row is looked up once, here; what follows reads its columns.
  const FailureText& row = failure_text(failure.failure);
  const std::string told = std::visit(
      [&](const auto& scene) {
        using Scene = std::decay_t<decltype(scene)>;
        if constexpr (std::is_same_v<Scene, ListItemScene>) {
          return list_item_help(row, scene);
        } else if constexpr (std::is_same_v<Scene, FileScene>) {
          return file_help(row, scene);
        } else if constexpr (std::is_same_v<Scene, InterpreterScene>) {
          return interpreter_help(row.failure, scene);
        } else {
          return plain_help(row);
        }
      },
      failure.context);
  // Item texts are escaped already and leave this unchanged; everything else from outside is
  // escaped here, wherever in the line it stands.
  return escaped_text(std::string(tool_prefix) + told) + '\n';
}

}  // namespace brenthusk
