#include "cmd/interpreter.h"

#include "cmd/delete_entry.h"
#include "platform/name_match.h"

namespace brenthusk::cmd {

namespace {

constexpr const char* bad_command = "Bad command or file name";
constexpr const char* file_not_found = "File not found";
constexpr const char* access_denied = "Access denied";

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
        word.clear();
      }
    }
    if (!word.empty()) words.push_back(std::move(word));
  }
  return words;
}

int delete_file(platform::Platform& system, const std::string& name, std::string& output) {
  const DeleteOutcome outcome = delete_entry(system, name);
  if (outcome == DeleteOutcome::deleted) return 0;
  output += outcome == DeleteOutcome::missing ? file_not_found : access_denied;
  output += "\r\n";
  return 1;
}

}  // namespace

DeleteOutcome delete_entry(platform::Platform& system, const std::string& name) {
  if (!is_plain_name(name)) return DeleteOutcome::refused;
  switch (system.remove_file(name)) {
    case platform::IoError::none:
      return DeleteOutcome::deleted;
    case platform::IoError::file_missing:
    case platform::IoError::directory_missing:
      return DeleteOutcome::missing;
    default:
      return DeleteOutcome::refused;
  }
}

int run_interpreter(platform::Platform& system, const std::vector<std::string>& arguments,
                    std::string& output) {
  const std::vector<std::string> words = words_of(arguments);
  const bool carry_out = !words.empty() && platform::upper_case(words[0]) == "/C";
  if (carry_out && words.size() == 3) {
    const std::string verb = platform::upper_case(words[1]);
    if (verb == "DEL" || verb == "ERASE") return delete_file(system, words[2], output);
  }
  output += bad_command;
  output += "\r\n";
  return 1;
}

}  // namespace brenthusk::cmd
