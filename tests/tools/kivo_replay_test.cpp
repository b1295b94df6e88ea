// kivo-replay on recordings made by hand: hostile ones end with a clear message and an error
// and reach no terminal; a sound one plays in a terminal and its last screen is dumped.

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/child_process.h"
#include "support/ranode_run.h"

namespace kivo::testing {
namespace {

using namespace std::chrono_literals;

const std::string header = R"({"version": 2, "width": 80, "height": 25, "timestamp": 1798776000})";

struct HostileCase {
  const char* name;
  std::string file;
  const char* reason;  // in the message on standard error
};

// GoogleTest finds this through argument-dependent lookup and prints the case's name in place of
// the raw bytes of the struct.
void PrintTo(const HostileCase& c, std::ostream* out) {
  *out << c.name;
}

class HostileRecording : public ::testing::TestWithParam<HostileCase> {
 protected:
  void SetUp() override {
    file = work.path() + "/session.cast";
    // The unnamed stream closes at the end of this statement, so the whole recording is on disk
    // before a test starts the program.
    std::ofstream(file, std::ios::binary) << GetParam().file;
  }
  TempDirectory work;
  std::string file;
};

TEST_P(HostileRecording, EndsWithTheReasonAndWritesNothingRawOrDumped) {
  const std::string out = work.path() + "/out", err = work.path() + "/err";
  const std::string dump = work.path() + "/screen.txt";
  // Output and errors go to separate files, so that the message can be required in one and silence
  // in the other.
  const int status = std::system((shellQuoted(KIVO_REPLAY_BINARY) + " --dump " + shellQuoted(dump) +
                                  " " + shellQuoted(file) + " </dev/null >" + shellQuoted(out) +
                                  " 2>" + shellQuoted(err))
                                     .c_str());
  // WEXITSTATUS has a meaning only after a normal exit. A crash of the program that the shell
  // reports as 128 plus the signal, such as 139 for signal 11, then fails the check for 1.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string message = readHostFile(err);
  // With start position 0, rfind can match only at the very beginning, so this checks a prefix
  // without searching the rest.
  EXPECT_EQ(message.rfind("kivo-replay: " + file + ": ", 0), 0u) << message;
  EXPECT_NE(message.find(GetParam().reason), std::string::npos) << message;
  // The message may name the fault but not echo the recording: the header cases carry an escape
  // byte and the word "pwned", which would otherwise reach the user's terminal through the error
  // text.
  EXPECT_EQ(message.find('\x1b'), std::string::npos);
  EXPECT_EQ(message.find("pwned"), std::string::npos);
  EXPECT_EQ(readHostFile(out), "");
  EXPECT_FALSE(std::filesystem::exists(dump));
}

TEST_P(HostileRecording, NeverReachesTheTerminalItWouldPlayOn) {
  ChildProcess::Options options{KIVO_REPLAY_BINARY, {"--speed", "100", file}, work.path(), {}};
  options.terminal = true;
  ChildProcess replay(options);
  EXPECT_EQ(replay.waitForExit(20s), 1);
  // Takes in what is left after the exit. The searches below that expect to find nothing would
  // pass wrongly on partial output.
  replay.readUntilClosed(5s);
  EXPECT_NE(replay.output().find(GetParam().reason), std::string::npos) << replay.output();
  EXPECT_EQ(replay.output().find('\x1b'), std::string::npos) << replay.output();
  EXPECT_EQ(replay.output().find("pwned"), std::string::npos);
}

// 2097152 letters, twice the 1048576 bytes named in the expected message. The event is otherwise
// well formed, so only its length can get it refused.
const std::string hugeLine = "[0.1, \"o\", \"" + std::string(2 * 1024 * 1024, 'A') + "\"]\n";

// The lambda makes each case's name part of the test's name, so names must be unique and hold only
// letters, digits and underscores. The two escape cases differ in form: one puts the raw byte 27
// in the file, the other the six characters of a JSON escape that become that byte only once
// decoded.
INSTANTIATE_TEST_SUITE_P(
    Replay, HostileRecording,
    ::testing::Values(
        HostileCase{"Empty", "", "empty: no asciicast header"},
        HostileCase{"HeaderNotJson", "{\"version\": 2, \"width\": 80,\n", "line 1: "},
        HostileCase{"HeaderOfAnotherVersion", "{\"version\": 1, \"width\": 80, \"height\": 25}\n",
                    "not an asciicast version 2 header"},
        HostileCase{"HeaderNotAnObject", "[2, 80, 25]\n", "the header is not a JSON object"},
        HostileCase{"RawEscapeInTheHeader",
                    "{\"version\": 2, \"width\": 80, \"height\": 25, \"title\": "
                    "\"\x1b]0;pwned\x07\x1b[2J\"}\n",
                    "control character in a string"},
        HostileCase{"EscapedEscapeInTheHeader",
                    "{\"version\": 2, \"width\": 80, \"height\": 25, \"env\": {\"KIVO_DOOR\": "
                    "\"\\u001b]0;pwned\\u0007\"}}\n",
                    "the header holds control characters"},
        HostileCase{"EventNotJson", header + "\n[0.5, \"o\", \"abc\"\n", "line 2: "},
        HostileCase{"EventOfAnotherShape", header + "\n{\"o\": \"abc\"}\n", "line 2: not an event"},
        HostileCase{"EventBackInTime", header + "\n[-1, \"o\", \"abc\"]\n", "line 2: not an event"},
        HostileCase{"NestedDeeply", header + "\n" + std::string(10000, '[') + "\n",
                    "nested too deeply"},
        HostileCase{"HugeLine", header + "\n" + hugeLine, "line 2 is longer than 1048576 bytes"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(Replay, PlaysASoundRecordingInTheTerminalWithItsGlyphs) {
  TempDirectory work;
  const std::string file = work.path() + "/session.cast";
  std::ofstream(file, std::ios::binary)
      << header << "\n[0.0, \"o\", \"\\u001b[2J\\u001b[5;10HHello \u2591\u2592\u2593\"]\n"
      << "[0.5, \"o\", \"\\r\\nthere\"]\n";
  ChildProcess::Options options{KIVO_REPLAY_BINARY, {"--speed", "10", file}, work.path(), {}};
  options.terminal = true;
  ChildProcess replay(options);
  EXPECT_EQ(replay.waitForExit(20s), 0);
  replay.readUntilClosed(5s);
  EXPECT_NE(replay.output().find("Hello \u2591\u2592\u2593"), std::string::npos) << replay.output();
  EXPECT_NE(replay.output().find("there"), std::string::npos);

  // The same to its end at once: the glyphs back as their CP437 cells.
  const std::string dump = work.path() + "/screen.txt";
  ASSERT_EQ(std::system((shellQuoted(KIVO_REPLAY_BINARY) + " --dump " + shellQuoted(dump) + " " +
                         shellQuoted(file))
                            .c_str()),
            0);
  std::ifstream lines(dump);
  std::vector<std::string> rows;
  for (std::string row; std::getline(lines, row);) rows.push_back(row);
  // Stops here if rows are missing, since the lines below index into them. Screen row n is rows[n
  // - 1].
  ASSERT_EQ(rows.size(), 50u);
  // The recording moves the cursor to row 5, column 10, counted from 1, hence rows[4] and nine
  // blanks before the text. The length is in bytes: each glyph takes three in UTF-8, 25 in all.
  const std::string shown = "         Hello \u2591\u2592\u2593 ";
  EXPECT_EQ(rows[4].substr(0, shown.size()), shown);
  EXPECT_EQ(rows[5].substr(0, 5), "there");
}

}  // namespace
}  // namespace kivo::testing
