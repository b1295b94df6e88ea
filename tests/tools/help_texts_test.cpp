// Each installed tool's --help: asked for, its text goes to standard output and it ends with 0;
// after bad arguments it says so on standard error and ends with an error.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/ranode_run.h"

namespace kivo::testing {
namespace {

// Runs each tool as a child process through the shell and compares its exit code and its two
// output streams. runProgram does this for one command and returns a Ran; the parameterised test
// calls it twice per HelpCase, once for help and once with bad arguments. The ranode tests after
// it check that help wins over a command's own work and that it lists the drop-file lines.
struct HelpCase {
  const char* name;
  const char* program;
  const char* badArguments;
  int badExitCode;
  const char* usageStart;
};

// Makes GoogleTest name the tool in its messages instead of dumping the struct's bytes.
void PrintTo(const HelpCase& c, std::ostream* out) {
  *out << c.name;
}

// exitCode stays -1 when the command could not be started or was ended by a signal.
struct Ran {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// The program and the output paths are quoted, but `arguments` goes in as it is, so the shell
// splits it into words. Input comes from /dev/null, so a tool that reads it gets end of file
// instead of waiting for a terminal.
Ran runProgram(const std::string& program, const std::string& arguments) {
  TempDirectory work;
  const std::string command = shellQuoted(program) + " " + arguments + " </dev/null >" +
                              shellQuoted(work.path() + "/out") + " 2>" +
                              shellQuoted(work.path() + "/err");
  const int status = std::system(command.c_str());
  Ran ran;
  // std::system gives -1 when no child could be made, and that is no wait status to decode.
  if (status != -1 && WIFEXITED(status)) ran.exitCode = WEXITSTATUS(status);
  ran.out = readHostFile(work.path() + "/out");
  ran.err = readHostFile(work.path() + "/err");
  return ran;
}

class HelpText : public ::testing::TestWithParam<HelpCase> {};

TEST_P(HelpText, GoesToStandardOutputWithExitCodeZero) {
  const HelpCase& c = GetParam();
  const Ran help = runProgram(c.program, "--help");
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.err, "");
  // rfind from position 0 can match only at the very start, so 0 means the text begins with
  // usageStart and npos that it does not.
  EXPECT_EQ(help.out.rfind(c.usageStart, 0), 0u) << help.out;
  const Ran bad = runProgram(c.program, c.badArguments);
  EXPECT_EQ(bad.exitCode, c.badExitCode);
  EXPECT_EQ(bad.out, "");
  EXPECT_NE(bad.err, "");
}

// The expected code is given per tool because kivo_run ends with 125 where the others end with 2.
// Test names allow no hyphen, so the names have underscores where the usage texts have hyphens.
INSTANTIATE_TEST_SUITE_P(Tools, HelpText,
                         ::testing::Values(HelpCase{.name = "ranode",
                                                    .program = RANODE_BINARY,
                                                    .badArguments = "frobnicate",
                                                    .badExitCode = 2,
                                                    .usageStart = "usage:\n  ranode make"},
                                           HelpCase{.name = "kivo_watch",
                                                    .program = KIVO_WATCH_BINARY,
                                                    .badArguments = "-x",
                                                    .badExitCode = 2,
                                                    .usageStart = "usage: kivo-watch"},
                                           HelpCase{.name = "kivo_replay",
                                                    .program = KIVO_REPLAY_BINARY,
                                                    .badArguments = "-x",
                                                    .badExitCode = 2,
                                                    .usageStart = "usage: kivo-replay"},
                                           HelpCase{.name = "kivo_run",
                                                    .program = KIVO_RUN_BINARY,
                                                    .badArguments = "--frobnicate",
                                                    .badExitCode = 125,
                                                    .usageStart = "usage: kivo-run"}),
                         [](const auto& param) { return std::string(param.param.name); });

// `ranode make --help` is a question, not a node to make in a directory named "--help".
TEST(RanodeHelp, AskedAfterACommandItAnswersAndMakesNothing) {
  TempDirectory work;
  for (const char* arguments : {"make --help", "from DOOR32.SYS --help", "dump --help"}) {
    // The output goes to a directory of its own; a file in `work` would make the check for
    // emptiness fail.
    TempDirectory output;
    // The cd comes first so that anything made under a relative name lands in `work`.
    // RANODE_BINARY must therefore be an absolute path. No DOOR32.SYS exists there, so the answer
    // must come before the file is opened.
    const std::string command = "cd " + shellQuoted(work.path()) + " && " +
                                shellQuoted(RANODE_BINARY) + " " + arguments + " >" +
                                shellQuoted(output.path() + "/out") + " 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(status != -1 && WIFEXITED(status)) << arguments;
    EXPECT_EQ(WEXITSTATUS(status), 0) << arguments;
    EXPECT_EQ(readHostFile(output.path() + "/out").rfind("usage:\n  ranode make", 0), 0u)
        << arguments;
    EXPECT_TRUE(std::filesystem::is_empty(work.path())) << arguments;
  }
}

// Pins the line numbers as the help prints them. If the layout read by `from` or written by `back`
// changes, these texts change with it.
TEST(RanodeHelp, ListsTheDropFileLinesReadAndWritten) {
  const Ran help = runProgram(RANODE_BINARY, "--help");
  for (const char* text :
       {"drop-file lines read by from", "DOOR32.SYS  1 comm type (0 local), 3 baud rate",
        "8 security level", "9 minutes left", "19 minutes left", "16 seconds left",
        "drop-file lines written by back: DOOR32.SYS 8 security level, 9 minutes left; DOOR.SYS"})
    EXPECT_NE(help.out.find(text), std::string::npos) << text;
}

}  // namespace
}  // namespace kivo::testing
