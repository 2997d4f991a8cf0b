#include "run/list_disposal.h"

#include <new>

#include "platform/file_state.h"
#include "services/failures.h"
#include "services/run_failure.h"
#include "services/run_settings.h"

namespace brenthusk {

namespace {

// What the help line says to do about these causes, in place of the failure's own help.
namespace help_text {
constexpr std::string_view empty_comspec =
    "COMSPEC is set but empty; set it to the absolute path of an interpreter, or remove it so "
    "that brenthusk-cmd serves";
constexpr std::string_view own_directory_unknown =
    "brenthusk could not find the directory it was started from, where brenthusk-cmd stands; "
    "set COMSPEC to the absolute path of an interpreter";
}  // namespace help_text

constexpr std::string_view comspec_entry = "COMSPEC=";
constexpr std::string_view root_interpreter = "/COMMAND.COM";
constexpr std::string_view stand_in_interpreter = "brenthusk-cmd";

// The interpreter cannot be started: 7 when memory ran short, 5 otherwise, with the path
// tried and the system's words for it.
[[noreturn]] void fail_to_start(platform::Platform& system, const InterpreterChoice& interpreter,
                                const platform::Refusal& refusal) {
  const bool memory_short = refusal == platform::IoError::out_of_memory;
  InterpreterScene context;
  context.path = interpreter.path;
  // With no interpreter to name, nothing was asked of the system; memory that ran short is
  // the cause whatever else was known by then.
  context.system_text =
      interpreter.path.empty() ? interpreter.system_text : system.error_text(refusal);
  if (!memory_short) context.help = interpreter.help;
  fail_run(memory_short ? Failure::out_of_memory : Failure::illegal_function_call,
           std::move(context));
}

platform::StartResult start_interpreter(platform::Platform& system, std::string_view command,
                                        const std::vector<std::string>& added,
                                        const InterpreterChoice& interpreter) {
  try {
    const std::vector<std::string> arguments = interpreter_arguments(command);
    // The interpreter runs with the system's own settings; the tool's come back afterwards,
    // before any failure to start is reported.
    const SystemSettings settings(system);
    return system.run_program(interpreter.path, arguments, added);
  } catch (const std::bad_alloc&) {
    return {false, platform::IoError::out_of_memory};
  }
}

}  // namespace

InterpreterChoice find_interpreter(platform::Platform& system) {
  for (const std::string& entry : system.environment()) {
    // Exactly as written: a "comspec=" entry is some other variable.
    if (!entry.starts_with(comspec_entry)) continue;
    std::string path = entry.substr(comspec_entry.size());
    const std::string_view help = path.empty() ? help_text::empty_comspec : std::string_view();
    return {std::move(path), help, ""};
  }
  if (system.check_program(std::string(root_interpreter)) == platform::IoError::none) {
    return {std::string(root_interpreter), {}, ""};
  }
  platform::OwnDirectory own = system.own_directory();
  // Without the tool's own directory there is no stand-in to name: a bare name would start
  // whatever program of that name the game directory holds.
  if (own.path.empty()) return {"", help_text::own_directory_unknown, std::move(own.system_text)};
  return {own.path + "/" + std::string(stand_in_interpreter), {}, ""};
}

std::vector<std::string> list_environment(const ChannelTable& channels) {
  const std::optional<HeldList>& held = channels.held_list();
  if (!held) return {};
  return {std::string(platform::list_state_variable) + "=" +
          platform::file_state_text(held->state)};
}

std::string disposal_command_for(const std::string& list_entry) {
  if (list_entry.empty()) return std::string(disposal_command);
  return "DEL " + list_entry;
}

std::vector<std::string> interpreter_arguments(std::string_view command) {
  std::vector<std::string> arguments;
  if (command.empty()) return arguments;
  const std::string parameter = "/C " + std::string(command);
  std::size_t start = 0;
  while (start < parameter.size()) {
    const std::size_t blank = parameter.find(' ', start);
    const std::size_t end = blank == std::string::npos ? parameter.size() : blank;
    if (end > start) arguments.push_back(parameter.substr(start, end - start));
    start = end + 1;
  }
  return arguments;
}

InterpreterChoice checked_interpreter(platform::Platform& system) {
  InterpreterChoice interpreter;
  platform::Refusal refusal = platform::IoError::file_missing;
  try {
    interpreter = find_interpreter(system);
    if (!interpreter.path.empty()) refusal = system.check_program(interpreter.path);
  } catch (const std::bad_alloc&) {
    refusal = platform::IoError::out_of_memory;
  }
  if (refusal != platform::IoError::none) fail_to_start(system, interpreter, refusal);
  return interpreter;
}

void run_command(platform::Platform& system, const InterpreterChoice& interpreter,
                 std::string_view command, const std::vector<std::string>& added) {
  if (command.size() > max_command_length) fail_run(Failure::illegal_function_call);
  const platform::StartResult started = start_interpreter(system, command, added, interpreter);
  if (!started.started) fail_to_start(system, interpreter, started.error);
}

}  // namespace brenthusk
