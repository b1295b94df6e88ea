// The kit's answer to a door's command line: the options a session starts from, the help and
// version texts, and the bad options it refuses.

#include "core/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kivo {
namespace {

struct Answer {
  std::optional<int> code;
  std::string out;
  std::string err;
};

// Runs one command line as a door would get it. The program path goes in front here, so the tests
// list only the arguments; its last part, "mydoor", is the name the texts use when the identity
// gives none. No code means the session may start, 0 that help or version was printed, 1 that the
// line was refused.
Answer answer(std::vector<const char*> argv, const DoorIdentity& door = {}) {
  argv.insert(argv.begin(), "/opt/doors/bin/mydoor");
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  Answer a;
  a.code = answerCommandLine(static_cast<int>(argv.size()), argv.data(), door);
  a.out = ::testing::internal::GetCapturedStdout();
  a.err = ::testing::internal::GetCapturedStderr();
  return a;
}

class CommandLine : public ::testing::Test {
 protected:
  // The options outlive a call to answerCommandLine, so they go back to their defaults here and no
  // test hands its own to the next.
  void TearDown() override { setDoorOptions({}); }
};

TEST_F(CommandLine, KeepsTheSessionOptionsAndLeavesTheDoorsOwnArguments) {
  // Both ways to give a value are tried: as the next argument and after "=". The bare words "3"
  // and "extra" are the door's own, so they bring neither a refusal nor any output.
  const Answer a = answer({"3", "--dropfile", "/sbbs/node3/DOOR32.SYS", "--node=7", "extra"});
  EXPECT_EQ(a.code, std::nullopt);
  EXPECT_EQ(a.out + a.err, "");
  EXPECT_EQ(doorOptions().dropFile, "/sbbs/node3/DOOR32.SYS");
  EXPECT_EQ(doorOptions().node, std::optional<std::uint8_t>(7));
  EXPECT_FALSE(doorOptions().local);

  // Level 0 is accepted, while minutes start at 1.
  ASSERT_EQ(answer({"--local", "--name", "Sid Sysop", "--level", "0", "--minutes=5"}).code,
            std::nullopt);
  EXPECT_TRUE(doorOptions().local);
  EXPECT_EQ(doorOptions().name, "Sid Sysop");
  EXPECT_EQ(doorOptions().level, 0);
  EXPECT_EQ(doorOptions().minutes, 5);

  // No reset comes before this call: the name goes from "Sid Sysop" back to "Sysop" because each
  // accepted line starts from the defaults, not from the line before.
  ASSERT_EQ(answer({"--local"}).code, std::nullopt);
  EXPECT_EQ(doorOptions().name, "Sysop");
  EXPECT_EQ(doorOptions().level, 100);
  EXPECT_EQ(doorOptions().minutes, 60);
  EXPECT_EQ(doorOptions().node, std::nullopt);
}

TEST_F(CommandLine, RefusesWhatItCannotUseWithOneLineAndExitCodeOne) {
  struct Case {
    std::vector<const char*> argv;
    const char* message;
  };
  // The numbers sit just outside their ranges, as 0 and 256 do for 1 to 255. "12x" is refused
  // whole rather than read as 12, and "--name=" does give a value, but one too short.
  const Case cases[] = {
      {{"--dropfle", "X"}, "mydoor: unknown option --dropfle (mydoor --help)\n"},
      {{"--dropfile"}, "mydoor: --dropfile needs a value (mydoor --help)\n"},
      {{"--node", "0"}, "mydoor: --node takes 1 to 255 (mydoor --help)\n"},
      {{"--node", "256"}, "mydoor: --node takes 1 to 255 (mydoor --help)\n"},
      {{"--level", "-1"}, "mydoor: --level takes 0 to 65535 (mydoor --help)\n"},
      {{"--minutes", "0"}, "mydoor: --minutes takes 1 to 65535 (mydoor --help)\n"},
      {{"--minutes", "12x"}, "mydoor: --minutes takes 1 to 65535 (mydoor --help)\n"},
      {{"--name="}, "mydoor: --name takes 1 to 35 characters (mydoor --help)\n"},
      {{"--local", "--dropfile", "DOOR.SYS"},
       "mydoor: --local takes no drop file and no link (mydoor --help)\n"},
  };
  for (const Case& c : cases) {
    // Clears what an earlier case might have left, so that the empty drop file below speaks for
    // this line alone. The last case tests it hardest, since its DOOR.SYS is a good value refused
    // only for standing beside --local.
    setDoorOptions({});
    const Answer a = answer(c.argv);
    EXPECT_EQ(a.code, std::optional<int>(1)) << c.message;
    EXPECT_EQ(a.err, c.message);
    EXPECT_EQ(a.out, "");
    EXPECT_EQ(doorOptions().dropFile, "") << "nothing of a refused line is kept";
  }
}

TEST_F(CommandLine, HelpAndVersionNameTheDoorAndComeFirst) {
  const DoorIdentity notes{"notes", "1.2", "NOTES: a note for the sysop.\n"};
  // An unknown option alone would give code 1; code 0 here shows that --version wins over it.
  const Answer version = answer({"--version", "--bogus"}, notes);
  EXPECT_EQ(version.code, std::optional<int>(0));
  EXPECT_EQ(version.out, "notes 1.2 (kivo " KIVO_VERSION ")\n");

  // Without a name and a version: the program file's name and the kit's version.
  EXPECT_EQ(answer({"--version"}).out, "mydoor (kivo) " KIVO_VERSION "\n");

  const Answer help = answer({"--help"}, notes);
  EXPECT_EQ(help.code, std::optional<int>(0));
  EXPECT_EQ(help.err, "");
  // Searching backwards from position 0 can match only at the very start, so 0 means the help
  // begins with this text.
  EXPECT_EQ(help.out.rfind("usage: notes [--dropfile PATH] [--link SETTING] [--node N]\n"
                           "       notes --local [--name NAME] [--level N] [--minutes N] "
                           "[--node N]\n"
                           "NOTES: a note for the sysop.\n",
                           0),
            0u)
      << help.out;
  // The line break and two spaces in front match an option's own line in the list, not its mention
  // in the usage lines above.
  for (const char* option : {"--dropfile PATH", "--link SETTING", "--node N", "--local",
                             "--name NAME", "--level N", "--minutes N", "--help", "--version"})
    EXPECT_NE(help.out.find("\n  " + std::string(option) + " "), std::string::npos) << option;
}

}  // namespace
}  // namespace kivo
