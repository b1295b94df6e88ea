// Writes and line reads through the console device, with a caller on the simulated driver.

#include "comm/console_device.h"

#include <gtest/gtest.h>

#include "comm/fossil_port.h"
#include "comm/text_stream.h"
#include "console/input_monitor.h"
#include "console/key_input.h"
#include "core/program_end.h"
#include "platform/sim/sim_modem.h"
#include "support/remote_console.h"
#include "term/markup_expander.h"
#include "util/multitasker.h"

namespace kivo::testing {
namespace {

using namespace std::string_literals;

// Runs text and typed keys through the console device with a caller on the line, then compares two
// outcomes: the bytes the modem received and the cells of the local screen. Input comes either
// from the modem or from the simulated local keyboard, so a test can tell the caller's keys from
// the sysop's. The parameterised fixtures derive from this class and share its door, modem and
// session state. Where a write is expected to end the program, it runs inside runProgram, which
// gives back the exit code.
class ConsoleDeviceTest : public RemoteConsoleTest {
 protected:
  // 1-based column of the first non-blank cell of a row, 0 for a blank row.
  int firstColumn(int row) const {
    const std::string text = door.row(row);
    const std::size_t at = text.find_first_not_of(' ');
    return at == std::string::npos ? 0 : static_cast<int>(at) + 1;
  }
  // Feeds the bytes one at a time through the same expander the output uses, so an expected echo
  // follows the markup rules instead of repeating them here.
  static std::string expanded(const std::string& bytes) {
    std::string out;
    for (char ch : bytes) out += expandChar(static_cast<std::uint8_t>(ch)).str();
    return out;
  }
};

TEST_F(ConsoleDeviceTest, EveryWriteReachesTheCallerAndTheLocalScreen) {
  write("Hello, ");
  writeLine("caller");
  EXPECT_EQ(modem.received(), "Hello, caller\r\n");
  EXPECT_EQ(door.row(1), "Hello, caller");
  // The simulated screen counts cursor rows from 0 while door.row counts from 1, so 1 is the
  // second row: the line end moved the cursor down once.
  EXPECT_EQ(door.sim.textScreen.cursorRow(), 1);
}

TEST_F(ConsoleDeviceTest, ALongTextGoesOutWholeInBlocks) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += static_cast<char>('a' + i % 26);
  // Texts are at most 255 bytes: three write statements, the middle one 3 blocks long.
  write(Text(text.substr(0, 100)));
  write(Text(text.substr(100, 200)));
  // An empty write must add nothing on either side; 100 + 200 + 0 bytes make up the 300 expected.
  write(Text(text.substr(0, 0)));
  EXPECT_EQ(modem.received(), text.substr(0, 300));
  // 300 characters fill three rows of 80 and 60 cells of the fourth, so a gap or a repeat where
  // two writes meet would shift the rest.
  EXPECT_EQ(door.rows(1, 4).substr(0, 300), text);
}

struct CentringCase {
  const char* name;
  std::string line;
  int column;  // where the line starts; 0 when it is not moved
};

// GoogleTest finds PrintTo by argument-dependent lookup and prints the case name in a failure
// message instead of the raw bytes of the struct.
void PrintTo(const CentringCase& c, std::ostream* out) {
  *out << c.name;
}

class Centring : public ConsoleDeviceTest, public ::testing::WithParamInterface<CentringCase> {};

TEST_P(Centring, StartsTheLineWhereItsVisibleTextIsCentred) {
  // Column 10 is none of the centred columns in the table, so a line that was not moved can be
  // told from one that was.
  platform::current().screen().gotoXY(10, 3);
  writeLine(Text(GetParam().line));
  const int expected = GetParam().column == 0 ? 10 : GetParam().column;
  EXPECT_EQ(firstColumn(3), expected);
  EXPECT_EQ(door.row(3).back(), GetParam().line.back());
  EXPECT_TRUE(modem.received().ends_with("\r\n"));
}

// A centred line starts at 41 minus half its visible width, rounded down: 5 wide gives 39, 6 gives
// 38, 80 gives 1. A width of 81 halves to 40 and still gives 1. With "ab" in front, the centring
// code no longer opens the write and the line stays at column 10.
INSTANTIATE_TEST_SUITE_P(
    , Centring,
    ::testing::Values(CentringCase{"UpperCase", "`C:Hello", 39},
                      CentringCase{"LowerCase", "`c:Hello", 39},
                      // Colour codes take no room: "World!" is 6 wide, not 15.
                      CentringCase{"MarkupCodesNotCounted", "`C:`1EWorld`0F!", 38},
                      CentringCase{"LongerThanTheScreen", "`C:" + std::string(81, 'x'), 1},
                      CentringCase{"EightyFit", "`C:" + std::string(80, 'x'), 1},
                      CentringCase{"InTheMiddleOfABlock", "ab`C:Hello", 0}),
    [](const auto& test) { return std::string(test.param.name); });

// A centred write holding macros: where it starts and what the row then shows.
struct MacroCentringCase {
  const char* name;
  std::string text;
  // Counted from 1 and worked out from the width of the shown text, not from the bytes written.
  int column;
  std::string shown;
};

void PrintTo(const MacroCentringCase& c, std::ostream* out) {
  *out << c.name;
}

class CentringMacros : public ConsoleDeviceTest,
                       public ::testing::WithParamInterface<MacroCentringCase> {};

TEST_P(CentringMacros, CountWhatTheyShowAndLeaveTheOutputAlone) {
  state.nodeNumber = 7;
  platform::current().screen().gotoXY(10, 3);
  write(Text(GetParam().text));
  // Comparing the row from column 1 also shows that measuring the macros left nothing to the left
  // of the text.
  EXPECT_EQ(door.row(3), std::string(GetParam().column - 1, ' ') + GetParam().shown);
  EXPECT_EQ(modem.received().find("\x0b"), std::string::npos) << modem.received();
}

// The columns follow from what is shown: "07Hello" is 7 wide and starts at 41 - 3 = 38; "ON Hello"
// is 8 wide, the blank inside the prompt included, and starts at 41 - 4 = 37. The cases that show
// a bare "Hello" are 5 wide and start at 39.
INSTANTIATE_TEST_SUITE_P(
    , CentringMacros,
    ::testing::Values(
        // ^K W shows the node, two digits wide.
        MacroCentringCase{.name = "NodeNumber",
                          .text = "`C:\x0b"
                                  "WHello",
                          .column = 38,
                          .shown = "07Hello"},
        // ^K ] shows prompt 117, "ON ", in place of its three digits.
        MacroCentringCase{
            .name = "PromptCapture", .text = "`C:\x0b]117Hello", .column = 37, .shown = "ON Hello"},
        // The two hex digits of ^K [ are a colour, not text.
        MacroCentringCase{
            .name = "ColourCapture", .text = "`C:\x0b[1FHello", .column = 39, .shown = "Hello"},
        // A named display file (missing here) shows nothing of its name.
        MacroCentringCase{.name = "FileNameCapture",
                          .text = "`C:\x0b!NEWS|Hello",
                          .column = 39,
                          .shown = "Hello"},
        // A macro left open at the end of the write takes nothing of the text before it.
        MacroCentringCase{
            .name = "CtrlKLast", .text = "`C:Hello\x0b", .column = 39, .shown = "Hello"},
        MacroCentringCase{
            .name = "CtrlFLast", .text = "`C:Hello\x06", .column = 39, .shown = "Hello"},
        // A macro on the next line does not widen the first.
        MacroCentringCase{.name = "MacroOnTheNextLine",
                          .text = "`C:Hello\r\n\x0b"
                                  "W",
                          .column = 39,
                          .shown = "Hello"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(ConsoleDeviceTest, ACentredColourCaptureSetsItsColourOnce) {
  platform::current().screen().gotoXY(10, 3);
  writeLine("`C:\x0b[1FHello");
  writeLine("next");
  EXPECT_EQ(door.row(3), std::string(38, ' ') + "Hello");
  // "Hello" covers columns 39 to 43. attrAt counts from 0, hence the 1 taken from both the column
  // and the row.
  for (int column = 39; column <= 43; ++column)
    EXPECT_EQ(door.sim.textScreen.attrAt(column - 1, 3 - 1), 0x1F) << column;
  EXPECT_EQ(door.row(4), "next");
  EXPECT_EQ(state.currentAttr, 0x1F);
  // The line is gone over once to measure it and once to show it, and neither may leave a macro
  // half open, or later text could be taken as part of it.
  EXPECT_FALSE(state.colourCaptureActive);
  EXPECT_FALSE(state.ctrlKPending);
}

TEST_F(ConsoleDeviceTest, ACentredClearToEndOfLineClearsOnlyWhereTheTextStarts) {
  state.ansi = true;  // the cursor moves over the row without writing on it
  platform::current().screen().gotoXY(1, 3);
  // 79 characters leave the last column free, so the cursor stays on this row.
  write(Text(std::string(79, 'z')));
  platform::current().screen().gotoXY(10, 3);
  write("`C:\x0b\\Hi");
  // "Hi" is 2 wide and starts at 41 - 1 = 40, so 39 of the z's stay. Had the clear acted at column
  // 10, where the cursor stood before centring, only 9 would be left.
  EXPECT_EQ(door.row(3), std::string(39, 'z') + "Hi");
}

// The hang-up macro ends the program. Acting on it while the line is still being measured would
// drop the caller before "Goodbye" was sent.
TEST_F(ConsoleDeviceTest, ACentredHangUpComesAfterTheTextBeforeIt) {
  const int code = runProgram([] { write("`C:Goodbye\x0bX"); });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(modem.dtrLowered());
  EXPECT_NE(modem.received().find("Goodbye"), std::string::npos) << modem.received();
}

TEST_F(ConsoleDeviceTest, OnlyTheFirstLineOfACentredBlockIsMeasured) {
  platform::current().screen().gotoXY(1, 5);
  write("`C:Hi\r\nA much longer second line");
  // "Hi" alone gives 41 - 1 = 40; counting the longer second line as well would move the start to
  // the left.
  EXPECT_EQ(firstColumn(5), 40);
}

TEST_F(ConsoleDeviceTest, ALineIsReadWithEchoOnBothSides) {
  modem.type("ab\bc\r");
  EXPECT_EQ(readLine(), Text("ac"));
  // An erase is echoed as backspace, blank, backspace, which wipes the character and leaves the
  // cursor in its place. The Enter key's lone CR is echoed as CR LF.
  EXPECT_EQ(modem.received(), "ab\b \bc\r\n");
  EXPECT_EQ(door.row(1), "ac");
  EXPECT_EQ(door.sim.textScreen.cursorRow(), 1);
}

// Most terminals send DEL for their Backspace key.
TEST_F(ConsoleDeviceTest, DelFromTheCallerErasesLikeBackspace) {
  // The literal is split before "c" because C++ would otherwise read it as one more hex digit of
  // the escape. The first DEL meets an empty line, the second takes "b", the next two take "c" and
  // "a", and the last again finds nothing, so three erases are echoed.
  modem.type("\x7f"s + "ab\x7f" + "c\x7f\x7f\x7f" + "de\r");
  EXPECT_EQ(readLine(), Text("de"));
  EXPECT_EQ(modem.received(), "ab\b \bc\b \b\b \bde\r\n");
  EXPECT_EQ(door.row(1), "de");
}

TEST_F(ConsoleDeviceTest, TheSysopsDelKeyErasesNothing) {
  door.sim.simKeyboard.type("ab");
  // The local Del key comes as an extended key, not as the byte 0x7F that a caller's terminal
  // sends, so it does not count as a Backspace.
  door.sim.simKeyboard.typeExtended(83);  // Del
  door.sim.simKeyboard.type("\r");
  EXPECT_EQ(readLine(), Text("ab"));
  EXPECT_EQ(modem.received(), "ab\r\n");
}

TEST_F(ConsoleDeviceTest, TheSysopTypesALineToo) {
  door.sim.simKeyboard.type("ok\r");
  EXPECT_EQ(readLine(), Text("ok"));
  EXPECT_EQ(modem.received(), "ok\r\n");
}

TEST_F(ConsoleDeviceTest, BackspaceOnAnEmptyLineWritesNothing) {
  modem.type("\b\bx\r");
  EXPECT_EQ(readLine(), Text("x"));
  EXPECT_EQ(modem.received(), "x\r\n");
}

TEST_F(ConsoleDeviceTest, ABacktickIsEchoedTwiceAndStoredOnce) {
  // A lone backtick would open a markup code on its way out, so the echo doubles it; the stored
  // line keeps the single one that was typed.
  const std::string echo = expanded("``\r\n");
  modem.type("`\r");
  EXPECT_EQ(readLine(), Text("`"));
  EXPECT_EQ(modem.received(), echo);
}

TEST_F(ConsoleDeviceTest, ControlCharactersAndExtendedKeysAreNeitherStoredNorEchoed) {
  door.sim.simKeyboard.type("\x02\x05x\x1b\t\x1f");
  door.sim.simKeyboard.typeExtended(72);  // Up
  door.sim.simKeyboard.type("y\r");
  EXPECT_EQ(readLine(), Text("xy"));
  EXPECT_EQ(modem.received(), "xy\r\n");
}

TEST_F(ConsoleDeviceTest, ALineHoldsAtMost126Characters) {
  modem.type(std::string(130, 'q') + "\r");
  EXPECT_EQ(readLine(), Text(std::string(126, 'q')));
  // The four characters past the limit are dropped without an echo, so both sides still show what
  // the line holds, and the CR is still taken.
  EXPECT_EQ(modem.received(), std::string(126, 'q') + "\r\n");
}

TEST_F(ConsoleDeviceTest, AKeyThatIsNoStopKeyIsLostAndOutputGoesOn) {
  state.stopKeys = "SP";
  modem.type("X");
  writeLine("0123456789");
  EXPECT_EQ(modem.received(), "0123456789\r\n");
  EXPECT_EQ(state.stopKeys, Text("SP"));
  // The X was taken from the input while the text went out and is not put back, so no key is left
  // waiting.
  EXPECT_FALSE(pollInput());
}

TEST_F(ConsoleDeviceTest, AStopKeyEndsTheOutputAndIsReadNext) {
  state.stopKeys = "SP";
  modem.type("S");
  writeLine("0123456789");
  writeLine("more");
  // The key is noticed after the first character. The rest of that line, its CR LF and the whole
  // next line are dropped.
  EXPECT_EQ(modem.received(), "0");
  EXPECT_EQ(door.row(1), "0");
  Text marked = "SP";
  // A zero byte in front of the stop keys records that output was stopped. It is inserted
  // separately because a zero inside a literal would end the string.
  marked.insert(0, Text::ofChar(0));
  EXPECT_EQ(state.stopKeys, marked);
  EXPECT_EQ(getKey(), 'S');
}

TEST_F(ConsoleDeviceTest, StopKeysMatchTheirCaseExactly) {
  state.stopKeys = "SP";
  modem.type("s");
  writeLine("abc");
  EXPECT_EQ(modem.received(), "abc\r\n");
}

TEST_F(ConsoleDeviceTest, AStopKeyFromTheSysopGoesBackToTheLocalQueue) {
  state.stopKeys = "SP";
  door.sim.simKeyboard.type("P");
  writeLine("abc");
  EXPECT_EQ(modem.received(), "a");
  // The key returns to the queue of the side it came from, so a later read still sees it as the
  // sysop's.
  EXPECT_EQ(state.localKeys, Text("P"));
  EXPECT_TRUE(state.remoteKeys.empty());
}

struct WaitCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture anything.
  void (*wait)();
};

void PrintTo(const WaitCase& c, std::ostream* out) {
  *out << c.name;
}

class ScreenAtAWait : public ConsoleDeviceTest, public ::testing::WithParamInterface<WaitCase> {};

// However the door comes to wait, the local screen already shows all it wrote before, as the
// caller received it: text, the bytes a stage acts on, text after them, across blocks.
TEST_P(ScreenAtAWait, ShowsEverythingWrittenBeforeIt) {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "ab``c ";
  // The key comes later instead of lying ready, so getKey really has to wait and its wait still
  // ends.
  modem.arrive("k", 3);
  std::string localAtWait, callerAtWait;
  door.sim.simClock.onAdvance = [&](std::uint64_t) {
    // Only the first advance of the clock is recorded. The rows taken are never an empty string,
    // even on a blank screen, so this test works as a flag.
    if (!localAtWait.empty()) return;
    localAtWait = door.rows(1, 4);
    callerAtWait = modem.received();
  };
  // The 240 bytes are cut after 33 groups of six and an "ab", just before a doubled backtick. Each
  // pair shows as one character, which leaves 40 times 5, or 200, on the screen.
  write(Text(text.substr(0, 200)));
  write(Text(text.substr(200)));
  GetParam().wait();
  std::string shown;
  for (int i = 0; i < 40; ++i) shown += "ab`c ";
  EXPECT_EQ(callerAtWait, shown);
  EXPECT_EQ(localAtWait.substr(0, shown.size()), shown);
  // Nothing may reach the screen after the wait began; text held back until later would make the
  // two differ.
  EXPECT_EQ(localAtWait, door.rows(1, 4));
}

INSTANTIATE_TEST_SUITE_P(Waits, ScreenAtAWait,
                         ::testing::Values(WaitCase{"KeyWait", [] { EXPECT_EQ(getKey(), 'k'); }},
                                           WaitCase{"Delay", [] { delayMonitored(110); }},
                                           WaitCase{"TimeSlice", [] { releaseTimeSlice(); }}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(ConsoleDeviceTest, ALostCarrierIsNoticedAfterTheBlock) {
  // door.log() has a file to read only if the session has a log path.
  state.config.logPath() = "C:\\DOORS\\KIVO.LOG";
  writeLine("first");
  modem.dropCarrier();
  const int code = runProgram([] {
    writeLine("second");
    writeLine("never");
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(modem.received(), "first\r\n");
  // The block under way when the carrier dropped still reaches the local screen though not the
  // caller; the program then ends before the next line is written.
  EXPECT_EQ(door.row(2), "second");
  EXPECT_EQ(door.row(3), "");
  EXPECT_NE(door.log().find("Carrier lost."), std::string::npos);
}

}  // namespace
}  // namespace kivo::testing
