/*
 * Exercises the deletion of the list through a command interpreter: the command text is made from
 * the stored name, split into arguments, and given to an interpreter found in the environment, at
 * the root or beside the tool. Finding yields a path without proving that it can be started;
 * checking does that, and running refuses a bad path by itself. A MemoryPlatform records what was
 * started, so a refusal is shown both by its failure and by an empty record of programs.
 */
#include "run/list_disposal.h"

#include <gtest/gtest.h>

#include "platform/memory/memory_platform.h"
#include "support/raised_failure.h"

namespace brenthusk {
namespace {

using testing::failure_of;

TEST(InterpreterArguments, AreSlashCAndTheCommandSplitAtBlanks) {
  EXPECT_EQ(interpreter_arguments(disposal_command),
            (std::vector<std::string>{"/C", "DEL", "VOXLIST.lst"}));
  // An empty command gives no arguments at all, not even the "/C" that stands before any other
  // command.
  EXPECT_TRUE(interpreter_arguments("").empty());
}

// "DEL VOXLIST.LST" is 4 + 11 = 15 characters, as long as the default command; only the case of
// the letters follows the entry.
TEST(DisposalCommand, NamesTheListAsItIsStoredAndKeepsItsLength) {
  const struct {
    const char* entry;
    const char* command;
  } cases[] = {{"VOXLIST.LST", "DEL VOXLIST.LST"},
               {"voxlist.lst", "DEL voxlist.lst"},
               {"VoxList.Lst", "DEL VoxList.Lst"},
               {"", "DEL VOXLIST.lst"}};  // a system that matches names itself
  for (const auto& example : cases) {
    SCOPED_TRACE(example.entry);
    EXPECT_EQ(disposal_command_for(example.entry), example.command);
  }
}

TEST(FindInterpreter, TakesComspecThenTheRootInterpreterThenTheStandIn) {
  platform::MemoryPlatform system;
  EXPECT_EQ(find_interpreter(system).path, "/opt/brenthusk/brenthusk-cmd");

  system.add_program("/COMMAND.COM");
  EXPECT_EQ(find_interpreter(system).path, "/COMMAND.COM");

  // The variable's name is matched by case, so "comspec" is passed over, and the first of two
  // COMSPEC entries wins. It also goes before /COMMAND.COM, which is still there.
  system.set_environment({"comspec=/lower", "HOME=/root", "COMSPEC=/bin/first", "COMSPEC=/x"});
  EXPECT_EQ(find_interpreter(system).path, "/bin/first");
}

TEST(FindInterpreter, NeverNamesAProgramOfTheCurrentDirectory) {
  platform::MemoryPlatform system;
  system.set_own_directory("");
  // The bare name can be started here, so a search that joined the empty directory and the name
  // would find this program.
  system.add_program("brenthusk-cmd");

  EXPECT_EQ(find_interpreter(system).path, "");
  EXPECT_EQ(failure_of([&] { checked_interpreter(system); }), Failure::illegal_function_call);
  // The empty interpreter is handed over directly: run_command must refuse it even when nobody
  // called checked_interpreter.
  EXPECT_EQ(failure_of([&] { run_command(system, {}, disposal_command); }),
            Failure::illegal_function_call);
  EXPECT_TRUE(system.programs_run().empty());
}

TEST(RunCommand, ARelativeComspecIsNeverStarted) {
  for (const char* comspec : {"COMSPEC=COMMAND.COM", "COMSPEC=./COMMAND.COM", "COMSPEC="}) {
    SCOPED_TRACE(comspec);
    platform::MemoryPlatform system;
    system.set_environment({comspec});
    // Both relative spellings exist as programs, so they are refused for their form and not
    // because nothing is there.
    system.add_program("COMMAND.COM");
    system.add_program("./COMMAND.COM");
    EXPECT_EQ(failure_of([&] { checked_interpreter(system); }), Failure::illegal_function_call);
    EXPECT_EQ(failure_of([&] { run_command(system, find_interpreter(system), disposal_command); }),
              Failure::illegal_function_call);
    EXPECT_TRUE(system.programs_run().empty());
  }
}

TEST(CheckedInterpreter, IsTheOneFoundWhenItCanBeStarted) {
  platform::MemoryPlatform system;
  EXPECT_EQ(failure_of([&] { checked_interpreter(system); }), Failure::illegal_function_call)
      << "the stand-in is not there";
  system.add_program("/opt/brenthusk/brenthusk-cmd");
  EXPECT_EQ(checked_interpreter(system).path, "/opt/brenthusk/brenthusk-cmd");
  EXPECT_TRUE(system.programs_run().empty()) << "looked at, not started";
}

TEST(RunCommand, HandsTheCommandOverWithTheSystemsOwnSettings) {
  platform::MemoryPlatform system;
  system.set_environment({"COMSPEC=/bin/interpreter"});
  system.add_program("/bin/interpreter");
  // Installed beforehand so that the last check can tell whether run_command put them back.
  system.install_run_settings();

  run_command(system, {"/bin/interpreter", {}, ""}, disposal_command);

  ASSERT_EQ(system.programs_run().size(), 1u);
  EXPECT_EQ(system.programs_run()[0],
            (std::vector<std::string>{"/bin/interpreter", "/C", "DEL", "VOXLIST.lst"}));
  EXPECT_TRUE(system.settings_installed()) << "the tool's settings are back afterwards";
}

TEST(RunCommand, ACommandOverTheLimitFailsBeforeAnythingStarts) {
  platform::MemoryPlatform system;
  system.set_environment({"COMSPEC=/bin/interpreter"});
  system.add_program("/bin/interpreter");

  // The limit lies between 124 characters, which start, and 125, which fail. The count of one
  // program at the end belongs to the first call.
  EXPECT_EQ(failure_of([&] {
              run_command(system, {"/bin/interpreter", {}, ""}, std::string(124, 'A'));
            }),
            std::nullopt);
  EXPECT_EQ(failure_of([&] {
              run_command(system, {"/bin/interpreter", {}, ""}, std::string(125, 'A'));
            }),
            Failure::illegal_function_call);
  EXPECT_EQ(system.programs_run().size(), 1u);
}

TEST(RunCommand, AFailedStartIsReportedAfterTheSettingsAreBack) {
  const struct {
    // Only a lack of memory keeps its own failure; a missing file and a refused access both become
    // an illegal function call.
    platform::IoError error;
    Failure failure;
  } cases[] = {{platform::IoError::out_of_memory, Failure::out_of_memory},
               {platform::IoError::file_missing, Failure::illegal_function_call},
               {platform::IoError::access_refused, Failure::illegal_function_call}};
  for (const auto& example : cases) {
    SCOPED_TRACE(failure_number(example.failure));
    platform::MemoryPlatform system;
    system.set_start_error(example.error);
    system.install_run_settings();
    // The program exists, so the failure comes from the start itself, after the settings were
    // changed for it.
    system.add_program("/bin/interpreter");
    EXPECT_EQ(failure_of([&] {
                run_command(system, {"/bin/interpreter", {}, ""}, disposal_command);
              }),
              example.failure);
    EXPECT_TRUE(system.settings_installed());
  }
}

}  // namespace
}  // namespace brenthusk
