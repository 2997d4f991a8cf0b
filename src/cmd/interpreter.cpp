#include "cmd/interpreter.h"

#include <unistd.h>

#include <cerrno>

#include "platform/name_match.h"
#include "platform/posix/posix_directory.h"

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

// The file is found as the tool finds it (as spelled, in upper case, then the smallest
// case-insensitive match), so both agree on which file a name means. A name holding '/' is
// taken as a path relative to the current directory, its last part matched that way; '\'
// is an ordinary character of a name here.
int delete_file(const std::string& name, std::string& output) {
  platform::posix::DirectoryCache directories;
  const int outcome = platform::posix::attempt_by_name(
      name, directories,
      [](const std::string& spelling) { return ::unlink(spelling.c_str()) == 0 ? 0 : errno; });
  if (outcome == 0) return 0;
  const bool missing = outcome == ENOENT || outcome == ENOTDIR || outcome == ENAMETOOLONG;
  output += missing ? file_not_found : access_denied;
  output += "\r\n";
  return 1;
}

}  // namespace

int run_interpreter(const std::vector<std::string>& arguments, std::string& output) {
  const std::vector<std::string> words = words_of(arguments);
  const bool carry_out = !words.empty() && platform::upper_case(words[0]) == "/C";
  if (carry_out && words.size() == 3) {
    const std::string verb = platform::upper_case(words[1]);
    if (verb == "DEL" || verb == "ERASE") return delete_file(words[2], output);
  }
  output += bad_command;
  output += "\r\n";
  return 1;
}

}  // namespace brenthusk::cmd
