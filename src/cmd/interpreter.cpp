/*
 * Reads a command line and deletes one file when it has the form "/C DEL name" or "/C ERASE name".
 * run_interpreter splits the arguments into words and checks the verb, delete_file fetches the
 * list state from the environment, and delete_entry chooses between a plain removal and one that
 * compares the file first. The platform's refusal comes back as a DeleteOutcome, which settles the
 * message and the exit status.
 */
#include "cmd/interpreter.h"

#include "cmd/delete_entry.h"
#include "platform/file_state.h"
#include "platform/name_match.h"

namespace brenthusk::cmd {

namespace {

constexpr const char* bad_command = "Bad command or file name";
constexpr const char* file_not_found = "File not found";
constexpr const char* access_denied = "Access denied";
constexpr const char* file_changed = "File changed since it was read, not deleted";

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

// The command line arrives split into arguments by the caller, or as one argument holding
// blanks; either way it is the words between blanks that count.
std::vector<std::string> words_of(const std::vector<std::string>& arguments) {
  std::vector<std::string> words;
  for (const std::string& argument : arguments) {
    std::string word;
    for (const char c : argument) {
      if (!is_blank(c)) {
        word += c;
      } else if (!word.empty()) {
        words.push_back(std::move(word));
        // A moved-from string has an unspecified value, so it is emptied before the next word.
        word.clear();
      }
    }
    // The last word has no blank behind it to end it.
    if (!word.empty()) words.push_back(std::move(word));
  }
  return words;
}

// The text of the tool's list entry in the environment, if the tool started this interpreter.
std::optional<std::string> list_state_of(const std::vector<std::string>& environment) {
  // The "=" keeps a longer variable name that begins the same from matching.
  const std::string prefix = std::string(platform::list_state_variable) + "=";
  for (const std::string& entry : environment) {
    if (entry.starts_with(prefix)) return entry.substr(prefix.size());
  }
  return std::nullopt;
}

DeleteOutcome outcome_of(const platform::Refusal& refusal) {
  switch (refusal.kind) {
    case platform::IoError::none:
      return DeleteOutcome::deleted;
    case platform::IoError::file_missing:
    case platform::IoError::directory_missing:
      return DeleteOutcome::missing;
    case platform::IoError::file_changed:
      return DeleteOutcome::changed;
    // Whatever else the platform reports ends as "Access denied".
    default:
      return DeleteOutcome::refused;
  }
}

int delete_file(platform::FileSystem& files, const std::vector<std::string>& environment,
                const std::string& name, std::string& output) {
  const Deletion deletion = delete_entry(files, name, list_state_of(environment));
  switch (deletion.outcome) {
    case DeleteOutcome::deleted:
      return 0;
    case DeleteOutcome::missing:
      output += file_not_found;
      break;
    case DeleteOutcome::changed:
      output += file_changed;
      if (!deletion.kept_as.empty()) output += "; it is kept as " + deletion.kept_as;
      break;
    case DeleteOutcome::refused:
      output += access_denied;
      break;
  }
  output += "\r\n";
  return 1;
}

}  // namespace

Deletion delete_entry(platform::FileSystem& files, const std::string& name,
                      std::optional<std::string_view> list_state) {
  // An empty Deletion stands for a refusal, its default outcome.
  if (!is_plain_name(name)) return {};
  // With no state to compare against, the entry goes by its name alone.
  if (!list_state) return {outcome_of(files.remove_file(name)), ""};
  // A state that no run wrote is no file that may be deleted.
  const std::optional<platform::FileState> read = platform::file_state_of_text(*list_state);
  if (!read) return {};
  platform::RemoveResult removed = files.remove_file_if_unchanged(name, *read);
  return {outcome_of(removed.error), std::move(removed.kept_as)};
}

int run_interpreter(platform::FileSystem& files, const std::vector<std::string>& environment,
                    const std::vector<std::string>& arguments, std::string& output) {
  const std::vector<std::string> words = words_of(arguments);
  const bool carry_out = !words.empty() && platform::upper_case(words[0]) == "/C";
  // Exactly three words: "/C" and "DEL LIST.TXT" as two arguments pass, since they split into the
  // same three, while a name with a blank in it makes a fourth word and ends as a bad command.
  if (carry_out && words.size() == 3) {
    const std::string verb = platform::upper_case(words[1]);
    if (verb == "DEL" || verb == "ERASE") return delete_file(files, environment, words[2], output);
  }
  output += bad_command;
  output += "\r\n";
  return 1;
}

}  // namespace brenthusk::cmd
