// Asking the caller's terminal whether it speaks ANSI and how large it is, in virtual time:
// the answers never reach the door as keys, the caller's own keys do.

#include "console/terminal_detection.h"

#include <optional>
#include <ostream>
#include <vector>

#include "comm/text_stream.h"
#include "console/console_fixture.h"
#include "platform/scan_codes.h"

namespace kivo::testing {
namespace {

const std::string request = "\x1b[6n";
const std::string cornerRequest = "\x1b[999;999H\x1b[6n";
constexpr std::uint64_t answerTicks = 55;  // three seconds

class Detection : public ConsoleSession {
 protected:
  void startRemote(std::uint8_t attributes1) {
    ExitInfoRecord record = sampleExitInfo();
    record.baudRate() = 19200;
    record.attributes1() = attributes1;
    record.statusPage() = 1;  // the caller's line and "[ANSI]" on the sysop's status line
    start(record);
    from = modem.received().size();
    startTick = elapsed();
  }
  std::string sent() const { return modem.received().substr(from); }
  // A line of a terminal without ANSI: every byte a glyph, but CR back to column 1.
  std::string plainLine() const {
    std::string line(80, ' ');
    std::size_t column = 0;
    for (const char byte : sent()) {
      if (byte == '\r')
        column = 0;
      else if (column < line.size())
        line[column++] = byte;
    }
    return line;
  }
  // The terminal answers the corner's request with its size, and the plain one with `at`.
  void answerWith(const std::string& at, const std::string& corner = "") {
    if (!corner.empty()) modem.reply(cornerRequest, corner);
    modem.reply(request, at);
  }

  std::size_t from = 0;
  std::uint64_t startTick = 0;
};

struct Terminal {
  const char* what;
  std::string answer;  // to the plain request; empty: none
  std::string corner;  // to the request after the move to the corner; empty: none
  std::optional<platform::WindowSize> reported;  // over telnet
  TerminalInfo info;
  std::string sent;  // what the caller received of the detection
};

void PrintTo(const Terminal& terminal, std::ostream* out) {
  *out << terminal.what;
}

class EachTerminal : public Detection, public ::testing::WithParamInterface<Terminal> {};

TEST_P(EachTerminal, IsToldApartByItsAnswersAndNoAnswerIsAKey) {
  const Terminal& terminal = GetParam();
  startRemote(0x08);
  if (terminal.reported) modem.reportWindow(*terminal.reported);
  if (!terminal.answer.empty()) {
    // A corner left unanswered: the plain request's rule must not answer it either.
    modem.reply(cornerRequest, terminal.corner);
    modem.reply(request, terminal.answer);
  }
  EXPECT_EQ(detectTerminal(), terminal.info);
  EXPECT_EQ(sent(), terminal.sent);
  EXPECT_FALSE(pollInput());
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, EachTerminal,
    ::testing::Values(Terminal{"AnsiSizedByTheCorner",
                               "\x1b[5;1R",
                               "\x1b[25;80R",
                               {},
                               {true, 80, 25},
                               request + cornerRequest + "\x1b[5;1H"},
                      Terminal{"AnsiSizedOverTelnet",
                               "\x1b[5;1R",
                               "",
                               platform::WindowSize{132, 50},
                               {true, 132, 50},
                               request},
                      Terminal{"AnsiTelnetGivesTheWidthAlone",
                               "\x1b[12;7R",
                               "\x1b[40;90R",
                               platform::WindowSize{100, 0},
                               {true, 100, 40},
                               request + cornerRequest + "\x1b[12;7H"},
                      Terminal{"AnsiTheCornerGoesUnanswered",
                               "\x1b[5;1R",
                               "",
                               {},
                               {true, 0, 0},
                               request + cornerRequest + "\x1b[5;1H"},
                      Terminal{"Plain", "", "", {}, {false, 0, 0}, request + "\r     \r"},
                      Terminal{"PlainSizedOverTelnet",
                               "",
                               "",
                               platform::WindowSize{80, 24},
                               {false, 80, 24},
                               request + "\r     \r"}),
    [](const auto& test) { return std::string(test.param.what); });

TEST_F(Detection, ATerminalThatNeverAnswersIsPlainAfterTheBoundedWaitOnACleanScreen) {
  startRemote(0x08);
  EXPECT_EQ(detectTerminal(), (TerminalInfo{false, 0, 0}));
  EXPECT_GE(elapsed() - startTick, answerTicks - 1);  // three seconds, to a tick
  EXPECT_LE(elapsed() - startTick, answerTicks + 1);
  EXPECT_EQ(row(25).find("[ANSI]"), std::string::npos);
  EXPECT_EQ(plainLine(), std::string(80, ' '));  // as the caller's screen shows the bytes
  EXPECT_EQ(sent().back(), '\r');
  EXPECT_FALSE(pollInput());

  // The session's output is plain from here on; the caller's record keeps its ANSI setting.
  modem.arrive("q", elapsed() + 1);
  EXPECT_EQ(runToEnd([] {
              write("`f11:x");
              if (getKey() == 'q') halt(0);
              halt(99);
            }),
            0);
  EXPECT_EQ(sent().substr(0, request.size() + 8), request + "\r     \rx");
  EXPECT_EQ(door.exitInfoAfter().attributes1(), 0x08);
}

TEST_F(Detection, AnAnsweringTerminalGetsColoursAndTheCallersRecordStaysAsTheBbsWroteIt) {
  startRemote(0x00);
  modem.reportWindow({80, 25});
  answerWith("\x1b[1;1R");
  EXPECT_EQ(row(25).find("[ANSI]"), std::string::npos);
  EXPECT_TRUE(detectTerminal().ansi);
  EXPECT_LE(elapsed() - startTick, 2u);        // the answer ends the wait
  EXPECT_EQ(row(25).substr(43, 6), "[ANSI]");  // the sysop's status line tells
  const std::size_t before = modem.received().size();
  EXPECT_EQ(runToEnd([] {
              write("`f11:x");
              halt(0);
            }),
            0);
  EXPECT_NE(modem.received().find("\x1b[", before), std::string::npos);
  EXPECT_EQ(door.exitInfoAfter().attributes1(), 0x00);
}

// After the wait a late answer is still taken off the line for a while, then it is keys again.
struct Late {
  std::uint64_t afterTicks;  // after the request
  bool swallowed;
};

void PrintTo(const Late& late, std::ostream* out) {
  *out << late.afterTicks << " ticks";
}

class LateAnswer : public Detection, public ::testing::WithParamInterface<Late> {};

TEST_P(LateAnswer, IsSwallowedWithinTheGraceAndIsKeysAfterIt) {
  startRemote(0x08);
  modem.arrive("\x1b[24;80R", startTick + GetParam().afterTicks);
  modem.arrive("q", startTick + GetParam().afterTicks + 2);
  EXPECT_FALSE(detectTerminal().ansi);
  if (GetParam().swallowed)
    EXPECT_EQ(getWholeKey(), (WholeKey{'q', 0}));
  else
    EXPECT_EQ(getKey(), 0x1b);
}

// The grace runs ten seconds (182 ticks) from the end of the three seconds' wait.
INSTANTIATE_TEST_SUITE_P(Ticks, LateAnswer,
                         ::testing::Values(Late{60, true}, Late{230, true}, Late{250, false}));

class CutAnswer : public Detection, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(CutAnswer, IsTakenWhole) {
  const std::string answer = "\x1b[12;40R";
  const std::size_t cut = GetParam();
  startRemote(0x08);
  modem.reportWindow({80, 25});
  modem.arrive(answer.substr(0, cut), startTick + 2);
  modem.arrive(answer.substr(cut), startTick + 6);  // a fifth of a second later
  modem.arrive("q", startTick + 10);
  EXPECT_TRUE(detectTerminal().ansi);
  EXPECT_EQ(getWholeKey(), (WholeKey{'q', 0}));
}

INSTANTIATE_TEST_SUITE_P(EveryCut, CutAnswer, ::testing::Range<std::size_t>(1, 8));

TEST_F(Detection, TheCallersKeysTypedDuringDetectionAreKeptInOrder) {
  startRemote(0x08);
  modem.reportWindow({80, 25});
  modem.arrive("ab\x1b[2~", startTick + 1);  // Insert, begun like an answer
  modem.arrive("\x1b", startTick + 2);       // the Esc key alone
  modem.arrive("x\x1b[7;3Ry", startTick + 14);
  modem.arrive("\x1b[Aq", startTick + 20);
  EXPECT_TRUE(detectTerminal().ansi);

  std::vector<WholeKey> keys;
  for (WholeKey key{}; key != WholeKey{'q', 0};) keys.push_back(key = getWholeKey());
  const std::vector<WholeKey> typed = {{'a', 0}, {'b', 0}, {0, scan::insert}, {0x1b, 0},
                                       {'x', 0}, {'y', 0}, {0, scan::up},     {'q', 0}};
  EXPECT_EQ(keys, typed);
}

TEST_F(Detection, ALocalSessionAnswersWithTheLocalScreenAndSendsNothing) {
  startLocal();
  const std::size_t before = modem.received().size();
  const TerminalInfo info = detectTerminal();
  EXPECT_TRUE(info.ansi);
  EXPECT_EQ(info.width, 80);
  EXPECT_EQ(info.height, door.sim.textScreen.windowBottom() - door.sim.textScreen.windowTop() + 1);
  EXPECT_EQ(modem.received().size(), before);
}

}  // namespace
}  // namespace kivo::testing
