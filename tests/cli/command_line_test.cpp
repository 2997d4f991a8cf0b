/*
 * Checks the command line at two levels. read_command_line is tested alone: it turns the arguments
 * into a command, the tiles to show, or a refusal that is one finished line of text. run_brenthusk
 * is then run whole on a memory platform, to check the exit status, which stream gets the text,
 * which settings are installed and what is left untouched. Refusals are compared word for word, so
 * a change of wording has to be made here too.
 */
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "cli/entry.h"
#include "platform/memory/memory_platform.h"
#include "platform/platform_wrapper.h"
#include "services/shown_text.h"
#include "support/memory_files.h"

namespace brenthusk {
namespace {

// Arguments match by exact case, and --undo pairs with any spelling of preview in either order,
// but not with itself. An empty argument is refused as unknown and is not taken for the plain run.
// Control bytes come back escaped, since ESC [2J sent raw would clear the user's terminal, and an
// overlong argument is cut, with dots behind the closing quote.
TEST(CommandLine, EachArgumentDoesItsOwnWork) {
  const struct {
    std::vector<std::string> arguments;
    Command command;
    const char* refusal;
  } cases[] = {
      {{}, Command::run, ""},
      {{"--preview"}, Command::preview, ""},
      {{"-n"}, Command::preview, ""},
      {{"--dry-run"}, Command::preview, ""},
      {{"--help"}, Command::help, ""},
      {{"-h"}, Command::help, ""},
      {{"--version"}, Command::version, ""},
      {{"--history"}, Command::history, ""},
      {{"--undo", "--preview"}, Command::undo_preview, ""},
      {{"--preview", "--undo"}, Command::undo_preview, ""},
      {{"--undo", "-n"}, Command::undo_preview, ""},
      {{"--dry-run", "--undo"}, Command::undo_preview, ""},
      {{"--undo", "--undo"},
       Command::refused,
       "brenthusk: takes one argument at most, --show with tiles behind it, or --undo with "
       "--preview, but was given 2: \"--undo\" \"--undo\"; "
       "brenthusk --help lists the arguments\n"},
      {{"--history", "--preview"},
       Command::refused,
       "brenthusk: takes one argument at most, --show with tiles behind it, or --undo with "
       "--preview, but was given 2: \"--history\" \"--preview\"; "
       "brenthusk --help lists the arguments\n"},
      {{"--undo", "--preview", "--preview"},
       Command::refused,
       "brenthusk: takes one argument at most, --show with tiles behind it, or --undo with "
       "--preview, but was given 3: \"--undo\" \"--preview\" "
       "\"--preview\"; brenthusk --help lists the arguments\n"},
      {{"help"},
       Command::refused,
       "brenthusk: unknown argument \"help\"; brenthusk --help lists the arguments\n"},
      {{"--HELP"},
       Command::refused,
       "brenthusk: unknown argument \"--HELP\"; brenthusk --help lists the arguments\n"},
      {{""},
       Command::refused,
       "brenthusk: unknown argument \"\"; brenthusk --help lists the arguments\n"},
      {{"\x1b[2J\xff"},
       Command::refused,
       "brenthusk: unknown argument \"\\x1B[2J\\xFF\"; brenthusk --help lists the arguments\n"},
      {{std::string(50, 'x')},
       Command::refused,
       "brenthusk: unknown argument \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\"...; brenthusk "
       "--help lists the arguments\n"},
  };
  for (const auto& example : cases) {
    // The first case has no arguments, so there is no element 0 to name it by.
    SCOPED_TRACE(example.arguments.empty() ? "(none)" : example.arguments[0]);
    const CommandLine line = read_command_line(example.arguments);
    EXPECT_EQ(line.command, example.command);
    EXPECT_EQ(line.refusal, example.refusal);
  }
}

// A single tile becomes a range with equal ends, and leading zeros do not matter: 007 is {7, 7}.
// Ranges are neither sorted nor merged, so repeats and overlaps stay as given. A bare --show is
// accepted with an empty list.
TEST(CommandLine, ShowTakesTilesAndRangesInTheirOrder) {
  const struct {
    std::vector<std::string> arguments;
    std::vector<TileRange> tiles;
  } cases[] = {
      {{"--show"}, {}},
      {{"--show", "300"}, {{300, 300}}},
      {{"--show", "256-511", "7", "0"}, {{256, 511}, {7, 7}, {0, 0}}},
      {{"--show", "0-255999", "255999-255999"}, {{0, 255999}, {255999, 255999}}},
      {{"--show", "007", "5", "5"}, {{7, 7}, {5, 5}, {5, 5}}},
  };
  for (const auto& example : cases) {
    SCOPED_TRACE(example.arguments.size());
    const CommandLine line = read_command_line(example.arguments);
    EXPECT_EQ(line.command, Command::show);
    EXPECT_EQ(line.refusal, "");
    EXPECT_EQ(line.tiles, example.tiles);
  }
}

// A tile that is no whole number from 0 to 255999, or a range that is not two of them in
// order, is named in the refusal's one line.
TEST(CommandLine, ShowRefusesWhatIsNoTileOrRange) {
  const std::string not_a_tile =
      "brenthusk: --show takes tiles from 0 to 255999, alone or as a range such as 256-511, but "
      "was given ";
  const std::string pointer = "; brenthusk --help lists the arguments\n";
  // Everything behind --show is read as a tile, even --preview, and the first argument that fails
  // is the one named: in "x", "9-3" that is x. A reversed range has words of its own, as both of
  // its ends are good tiles. The 23-digit number must be refused and not wrap round into the valid
  // range.
  const struct {
    std::vector<std::string> arguments;
    std::string refusal;
  } cases[] = {
      {{"--show", "256000"}, not_a_tile + "\"256000\"" + pointer},
      {{"--show", "99999999999999999999999"}, not_a_tile + "\"99999999999999999999999\"" + pointer},
      {{"--show", "-5"}, not_a_tile + "\"-5\"" + pointer},
      {{"--show", "5-"}, not_a_tile + "\"5-\"" + pointer},
      {{"--show", "1-2-3"}, not_a_tile + "\"1-2-3\"" + pointer},
      {{"--show", "+5"}, not_a_tile + "\"+5\"" + pointer},
      {{"--show", " 5"}, not_a_tile + "\" 5\"" + pointer},
      {{"--show", "2.5"}, not_a_tile + "\"2.5\"" + pointer},
      {{"--show", ""}, not_a_tile + "\"\"" + pointer},
      {{"--show", "\x1b[2J"}, not_a_tile + "\"\\x1B[2J\"" + pointer},
      {{"--show", "300", "--preview"}, not_a_tile + "\"--preview\"" + pointer},
      {{"--show", "x", "9-3"}, not_a_tile + "\"x\"" + pointer},
      {{"--show", "1", "9-3"},
       "brenthusk: --show was given the range \"9-3\", which ends before it begins" + pointer},
      {{"--SHOW"}, "brenthusk: unknown argument \"--SHOW\"" + pointer},
  };
  for (const auto& example : cases) {
    SCOPED_TRACE(example.arguments.back());
    const CommandLine line = read_command_line(example.arguments);
    EXPECT_EQ(line.command, Command::refused);
    EXPECT_EQ(line.refusal, example.refusal);
  }
}

// More than one argument is refused in words true of every such command line: --show, first,
// is the one argument that takes more behind it.
TEST(CommandLine, MoreThanOneArgumentIsRefusedInWordsTrueOfEachShape) {
  const std::string refusal =
      "brenthusk: takes one argument at most, --show with tiles behind it, or --undo with "
      "--preview, but was given ";
  const std::string pointer = "; brenthusk --help lists the arguments\n";
  // The count is of all arguments, but only the first three are quoted, with dots for the rest: a
  // to e give 5 and then "a" "b" "c". The number of arguments is judged before their spelling, so
  // --SHOW with a tile behind it gets this refusal and not the one for an unknown argument.
  const struct {
    std::vector<std::string> arguments;
    std::string given;
  } cases[] = {
      {{"--preview", "--preview"}, "2: \"--preview\" \"--preview\""},
      {{"a", "b", "c", "d", "e"}, "5: \"a\" \"b\" \"c\" ..."},
      {{"5", "--show"}, "2: \"5\" \"--show\""},
      {{"300", "--show", "301"}, "3: \"300\" \"--show\" \"301\""},
      {{"--preview", "--show"}, "2: \"--preview\" \"--show\""},
      {{"--undo", "--show", "5", "6"}, "4: \"--undo\" \"--show\" \"5\" ..."},
      {{"--SHOW", "5"}, "2: \"--SHOW\" \"5\""},
      {{"", ""}, "2: \"\" \"\""},
  };
  for (const auto& example : cases) {
    SCOPED_TRACE(example.given);
    const CommandLine line = read_command_line(example.arguments);
    EXPECT_EQ(line.command, Command::refused);
    EXPECT_EQ(line.refusal, refusal + example.given + pointer);
  }
}

// None of these reads or writes a file, clears the screen or waits for a key.
TEST(CommandLine, HelpVersionAndRefusalsTouchNothing) {
  const struct {
    std::vector<std::string> arguments;
    int status;
    // True when the text belongs on standard output; a refusal puts its line on standard error
    // instead. The other stream has to stay empty.
    bool output;
  } cases[] = {{{"--help"}, 0, true},
               {{"--version"}, 0, true},
               {{"-x"}, 2, false},
               {{"-n", "-h"}, 2, false},
               {{"--show", "256000"}, 2, false}};
  for (const auto& example : cases) {
    SCOPED_TRACE(example.arguments[0]);
    // A new platform for each case, so that output and counts from one command cannot pass for
    // those of the next.
    platform::MemoryPlatform system;
    testing::lay_out_run(system, "A,1,0,10,1\r\n");
    system.set_interactive(true);

    EXPECT_EQ(run_brenthusk(system, example.arguments), example.status);

    EXPECT_EQ(system.standard_output().empty(), !example.output);
    EXPECT_EQ(system.standard_error().empty(), example.output);
    // Still just the one file that lay_out_run put there: no report or other file has been added.
    EXPECT_EQ(system.files().size(), 1u);
    EXPECT_EQ(system.screen_clears(), 0);
    EXPECT_EQ(system.keys_awaited(), 0);
    EXPECT_TRUE(system.programs_run().empty());
  }
  // Standard output must hold the version text and nothing else, hence another unused platform.
  platform::MemoryPlatform system;
  run_brenthusk(system, {"--version"});
  EXPECT_EQ(system.standard_output(), version_text());
  EXPECT_TRUE(version_text().starts_with("brenthusk 1.1."));
}

// A name that a shell would expand stands in the help as every message shows it, so that it
// can be typed as shown.
TEST(CommandLine, UsageQuotesNamesAShellWouldExpand) {
  const std::string usage = usage_text();
  EXPECT_NE(usage.find("the report '!SUMMARY.TXT',"), std::string::npos) << usage;
  std::size_t start = 0;
  // Walks the help word by word, split at blanks and line ends. After the last word the search
  // finds nothing and the loop ends.
  while ((start = usage.find_first_not_of(" \n", start)) != std::string::npos) {
    // The last word may have no blank behind it; the search then gives npos, which is brought down
    // to the length of the text.
    const std::size_t end = std::min(usage.find_first_of(" \n", start), usage.size());
    std::string word = usage.substr(start, end - start);
    start = end;
    // Punctuation of the sentence is taken off the end, so that '!SUMMARY.TXT', with its comma
    // becomes the quoted name alone.
    while (!word.empty() && std::string_view(",.;:)").find(word.back()) != std::string::npos)
      word.pop_back();
    if (word.find_first_of("!$`") == std::string::npos) continue;
    // Takes off the first and last character, which should be the quotes, and lets shown_name put
    // them back: '!SUMMARY.TXT' gives !SUMMARY.TXT and then the same word again. A name standing
    // without quotes would lose two of its own letters and not match.
    EXPECT_EQ(shown_name(word.substr(1, word.size() - 2)), word) << usage;
  }
}

// Which settings each command ran under.
class SettingsSeen : public platform::PlatformWrapper {
 public:
  using PlatformWrapper::PlatformWrapper;
  // Notes the call and does not pass it on to the wrapped platform. Each note ends in a blank, so
  // repeated calls stay apart and in order.
  void install_run_settings() override { seen += "run "; }
  void install_read_only_settings() override { seen += "read-only "; }
  std::string seen;
};

// The run and the undo change files and are never stopped half-way; every other command,
// one added later too, only reads and shows, and a reader that goes away may end it.
TEST(CommandLine, OnlyTheRunAndTheUndoTakeTheRunSettings) {
  // The whole record is compared, so a setting installed twice, left out or mixed with the other
  // kind fails the case. Even a refused argument such as -x has the read-only settings installed.
  const struct {
    std::vector<std::string> arguments;
    const char* settings;
  } cases[] = {{{}, "run run "},  // again after the interpreter, which runs under the system's
               {{"--undo"}, "run "},       {{"--preview"}, "read-only "},
               {{"--help"}, "read-only "}, {{"--version"}, "read-only "},
               {{"-x"}, "read-only "}};
  for (const auto& example : cases) {
    SCOPED_TRACE(example.settings);
    platform::MemoryPlatform memory;
    testing::lay_out_run(memory, "A,1,0,10,1\r\n");
    SettingsSeen system(memory);

    run_brenthusk(system, example.arguments);

    EXPECT_EQ(system.seen, example.settings);
  }
}

// Standard output refused as a file's write would be: a full disk is 61 with its own help,
// a failing device 57; the help line names standard output.
TEST(CommandLine, OutputThatCannotBeWrittenFailsAsAWriteWould) {
  const struct {
    platform::IoError refusal;
    int status;
    const char* help;
  } refusals[] = {{platform::IoError::disk_full, 61, "the disk is full"},
                  {platform::IoError::device_failure, 57, "the device failed"}};
  for (const auto& refused : refusals) {
    // These three commands all write to standard output and would otherwise end with status 0; the
    // refusal must turn that into the status of the failed write.
    for (const char* argument : {"--preview", "--help", "--version"}) {
      SCOPED_TRACE(std::string(argument) + " " + refused.help);
      platform::MemoryPlatform system;
      testing::lay_out_run(system, "A,1,0,10,1\r\n");
      // Set before the run, so that the first text written already meets the failure.
      system.refuse_standard_output(refused.refusal);

      EXPECT_EQ(run_brenthusk(system, {argument}), refused.status);

      // Only standard output is refused, so the explanation can still go out on standard error.
      const std::string& help = system.standard_error();
      EXPECT_TRUE(help.starts_with("brenthusk: writing standard output")) << help;
      EXPECT_NE(help.find(refused.help), std::string::npos) << help;
      EXPECT_EQ(system.files().size(), 1u);
    }
  }
}

}  // namespace
}  // namespace brenthusk
