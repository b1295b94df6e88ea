/*
 * Checks the routines that change colour, move the cursor, clear, and save or restore a region,
 * each of which has to keep two sides in step: the bytes sent to the caller, and the local screen
 * with the shared state. Each test builds a TermSession, sets up state, makes the call and
 * compares both sides. In state, currentAttr is the colour wanted locally and remoteAttr the one
 * the caller is taken to have; the difference decides what is sent. Reading session.sent() empties
 * it, so an unused call to it drops the bytes of the preparation.
 */
#include "term/colour_cursor.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "state/session_state.h"
#include "term/term_fixture.h"

namespace kivo::testing {
namespace {

struct AttributeCase {
  Terminal terminal;
  std::uint8_t from, to;
  std::string sent;
};

// The attributes are bytes, which a stream would print as characters; the braces turn them into
// int without narrowing.
void PrintTo(const AttributeCase& c, std::ostream* out) {
  *out << ::testing::PrintToString(c.terminal) << " from " << int{c.from} << " to " << int{c.to};
}

class SendAttribute : public ::testing::TestWithParam<AttributeCase> {};

TEST_P(SendAttribute, SendsOnlyTheChange) {
  const auto& c = GetParam();
  TermSession session(c.terminal);
  // Both attributes are set directly, because the setters would already send the change and leave
  // nothing to test.
  state.remoteAttr = c.from;
  state.currentAttr = c.to;
  sendAttribute();
  EXPECT_EQ(session.sent(), c.sent);
  // A plain caller is sent no colour, so the record of what that caller has must stay as it was.
  EXPECT_EQ(state.remoteAttr, c.terminal == Terminal::plain ? c.from : c.to);
}

// ANSI can add intensity or blink, but here drops them only through a reset, after which colours
// other than 7 are sent again: 0x0E to 0x03 gives 0;36, while 0x0F to 0x07 needs the 0 alone.
// Avatar sends the attribute without its blink bit and then ^V^B for blink, so 0x9E goes out as
// 0x1E plus ^V^B. A caller with both gets Avatar.
INSTANTIATE_TEST_SUITE_P(
    Table, SendAttribute,
    ::testing::Values(
        AttributeCase{.terminal = Terminal::ansi, .from = 0x07, .to = 0x0F, .sent = "\x1b[1m"},
        AttributeCase{.terminal = Terminal::ansi, .from = 0x0F, .to = 0x07, .sent = "\x1b[0m"},
        AttributeCase{
            .terminal = Terminal::ansi, .from = 0x07, .to = 0x1E, .sent = "\x1b[1;33;44m"},
        AttributeCase{.terminal = Terminal::ansi, .from = 0x0E, .to = 0x03, .sent = "\x1b[0;36m"},
        AttributeCase{.terminal = Terminal::ansi, .from = 0x07, .to = 0x87, .sent = "\x1b[5m"},
        AttributeCase{.terminal = Terminal::ansi, .from = 0x87, .to = 0x07, .sent = "\x1b[0m"},
        AttributeCase{.terminal = Terminal::ansi, .from = 0x07, .to = 0x70, .sent = "\x1b[30;47m"},
        AttributeCase{.terminal = Terminal::ansi, .from = 0x1E, .to = 0x1E, .sent = ""},
        AttributeCase{.terminal = Terminal::avatar, .from = 0x07, .to = 0x87, .sent = "\x16\x02"},
        AttributeCase{.terminal = Terminal::avatar,
                      .from = 0x87,
                      .to = 0x07,
                      .sent = std::string("\x16\x01\x07", 3)},
        AttributeCase{
            .terminal = Terminal::avatar, .from = 0x07, .to = 0x9E, .sent = "\x16\x01\x1e\x16\x02"},
        AttributeCase{.terminal = Terminal::both, .from = 0x07, .to = 0x0F, .sent = "\x16\x01\x0f"},
        AttributeCase{.terminal = Terminal::plain, .from = 0x07, .to = 0x0F, .sent = ""}));

TEST(ColourSetters, ForegroundFourteenTwiceSendsOnce) {
  TermSession session(Terminal::ansi);
  setForeground(14);
  EXPECT_EQ(session.sent(), "\x1b[1;33m");
  setForeground(14);
  EXPECT_EQ(session.sent(), "");
  EXPECT_EQ(state.currentAttr, 0x0E);
}

// 0x1C is 12 plus 16, giving foreground 0x0C with blink, 0x8C; the low three bits of 0xF9 are 1, a
// blue background, 0x10. Together they make 0x9C.
TEST(ColourSetters, PlainCallerChangesOnlyTheLocalColour) {
  TermSession session(Terminal::plain);
  setForeground(0x1C);  // 16 or more: blink on
  setBackground(0xF9);  // only the low three bits count
  EXPECT_EQ(state.currentAttr, 0x9C);
  EXPECT_EQ(state.remoteAttr, 0x07);
  EXPECT_EQ(session.sent(), "");
  session.output("x");
  EXPECT_EQ(session.attrAt(1, 1), 0x9C);
}

struct Cell {
  int x, y;
};

// ANSI moves along one row or column are relative, others absolute, with a 1 left out: row 1,
// column 30 is ;30H. Targets are held in the window first, so column 200 from column 5 sends 75,
// and row 25 from row 9 sends 14. A plain caller has only line ends, spaces and backspaces and
// cannot go up: from 10,5 to 4,2 it gets six backspaces and stays in row 5.
struct MoveCase {
  Terminal terminal;
  Cell from, to;  // the cursor before, and the move asked for
  std::string sent;
  Cell end;  // the local cursor after
};

void PrintTo(const MoveCase& c, std::ostream* out) {
  *out << ::testing::PrintToString(c.terminal) << " from " << c.from.x << "," << c.from.y << " to "
       << c.to.x << "," << c.to.y;
}

class MoveCursor : public ::testing::TestWithParam<MoveCase> {};
using enum Terminal;

TEST_P(MoveCursor, SendsTheShortestMove) {
  const auto& c = GetParam();
  TermSession session(c.terminal, /*statusLine=*/true);
  // Places the local cursor directly, so that nothing is sent before the move under test.
  session.sim.textScreen.gotoXY(c.from.x, c.from.y);
  moveCursor(static_cast<std::uint8_t>(c.to.x), static_cast<std::uint8_t>(c.to.y));
  EXPECT_EQ(session.sent(), c.sent);
  EXPECT_EQ(session.x(), c.end.x);
  EXPECT_EQ(session.y(), c.end.y);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, MoveCursor,
    ::testing::Values(
        //       terminal from      to         sent                end
        MoveCase{ansi,    {10, 5},  {10, 7},   "\x1b[2B",          {10, 7}},
        MoveCase{ansi,    {3, 5},   {1, 5},    "\x1b[5H",          {1, 5}},
        MoveCase{ansi,    {40, 12}, {1, 1},    "\x1b[H",           {1, 1}},
        MoveCase{ansi,    {5, 9},   {20, 3},   "\x1b[3;20H",       {20, 3}},
        MoveCase{ansi,    {5, 9},   {30, 1},   "\x1b[;30H",        {30, 1}},
        MoveCase{ansi,    {5, 9},   {5, 9},    "",                 {5, 9}},
        MoveCase{ansi,    {5, 9},   {5, 25},   "\x1b[14B",         {5, 23}},  // status line shown
        MoveCase{ansi,    {5, 9},   {200, 9},  "\x1b[75C",         {80, 9}},
        // Column 0 is sent as it is; the local cursor stays, outside the window.
        MoveCase{ansi,    {5, 9},   {0, 9},    "\x1b[5D",          {5, 9}},
        MoveCase{ansi,    {5, 9},   {0, 2},    "\x1b[2;0H",        {5, 9}},
        MoveCase{avatar,  {5, 9},   {5, 10},   "\x16\x04",         {5, 10}},
        MoveCase{avatar,  {5, 9},   {5, 8},    "\x16\x03",         {5, 8}},
        MoveCase{avatar,  {5, 9},   {6, 9},    "\x16\x06",         {6, 9}},
        MoveCase{avatar,  {5, 9},   {4, 9},    "\x16\x05",         {4, 9}},
        MoveCase{avatar,  {5, 9},   {20, 3},   "\x16\x08\x03\x14", {20, 3}},
        MoveCase{both,    {5, 9},   {20, 3},   "\x16\x08\x03\x14", {20, 3}},
        MoveCase{plain,   {10, 5},  {3, 8},    "\r\n\r\n\r\n  ",   {3, 8}},
        MoveCase{plain,   {10, 5},  {4, 2},    "\b\b\b\b\b\b",     {4, 5}},
        // Column 0 on a plain terminal walks to column 1 and ends there.
        MoveCase{plain,   {4, 5},   {0, 5},    "\b\b\b",           {1, 5}}));
// clang-format on

TEST(ClearScreen, AnsiCaller) {
  TermSession session(Terminal::ansi);
  session.output("junk");
  session.sent();
  clearScreen();
  // The colour is sent with a leading 0, in full, so it holds whatever attribute the caller had
  // before.
  EXPECT_EQ(session.sent(), ":\b \b\x1b[0;36m\x1b[2J\x1b[H");
  EXPECT_EQ(session.row(1), "");
  EXPECT_EQ(session.attrAt(1, 1), 0x03);
  EXPECT_EQ(state.currentAttr, 3);
  EXPECT_EQ(state.remoteAttr, 3);
  EXPECT_EQ(session.x(), 1);
}

TEST(ClearScreen, PlainAndAvatarCallersGetTheAvatarClear) {
  for (const Terminal terminal : {Terminal::plain, Terminal::avatar}) {
    TermSession session(terminal);
    // Switched on first, so that the check below proves the clear turns it off.
    state.avatarInsert = true;
    clearScreen();
    EXPECT_EQ(session.sent(), std::string(":\b \b\x16\x01\x03\x0c"));
    EXPECT_FALSE(state.avatarInsert);
  }
}

// Node 3 of a system with per-node files, and a message waiting for it.
void putNodeMessage(TermSession& session, const std::string& message) {
  state.config.perNodeFiles() = 1;
  state.nodeNumber = 3;
  state.systemDir = "C:\\RA\\";
  session.sim.fileSystem.makeDirectory("C:\\RA");
  session.sim.fileSystem.putFile("C:\\RA\\NODE3.RA", message);
}

TEST(ClearScreen, ShowsTheNodeMessageWaitsForEnterAndDeletesIt) {
  TermSession session(Terminal::ansi);
  putNodeMessage(session, "Hi from 2\x01 after\r\nend\r\n");
  bool shownBeforeEnter = false;
  // Runs whenever the simulated clock advances, which is how the test acts while clearScreen is
  // waiting for a key. It types again for as long as the screen is not as expected, so a failure
  // cannot leave the wait without an Enter.
  session.sim.simClock.onAdvance = [&](std::uint64_t) {
    if (session.sim.simKeyboard.pending() == 0 && !shownBeforeEnter) {
      shownBeforeEnter =
          session.row(1) == "Hi from 2" && session.sent().find("after") == std::string::npos;
      session.sim.simKeyboard.type("x\r");
    }
  };
  clearScreen();
  EXPECT_TRUE(shownBeforeEnter);
  EXPECT_FALSE(session.sim.fileSystem.fileBytes("C:\\RA\\NODE3.RA").has_value());
  EXPECT_EQ(session.row(1), "");  // cleared again afterwards
}

// A clear among the messages (here mark-up code S) must not show them again before they are
// deleted: that used to recurse until the stack ran out.
TEST(ClearScreen, AClearInsideTheNodeMessageShowsItOnce) {
  TermSession session(Terminal::ansi);
  putNodeMessage(session, "one`S:two\r\n");
  clearScreen();
  const std::string sent = session.sent();
  // A second showing would bring the count to 4.
  EXPECT_EQ(std::count(sent.begin(), sent.end(), 'o'), 2) << sent;  // "one" and "two", once
  EXPECT_NE(sent.find("one"), std::string::npos);
  EXPECT_LT(sent.find("one"), sent.find("two"));
  EXPECT_FALSE(session.sim.fileSystem.fileBytes("C:\\RA\\NODE3.RA").has_value());
  EXPECT_EQ(session.row(1), "");
}

// What the caller receives for a message file, between the clear that shows it and the clear
// after it: DOS text lines, whatever ends them.
struct NodeMessageCase {
  const char* name;
  std::string file;
  std::string shown;
};

void PrintTo(const NodeMessageCase& c, std::ostream* out) {
  *out << c.name;
}

class NodeMessageLines : public ::testing::TestWithParam<NodeMessageCase> {};

TEST_P(NodeMessageLines, ReachTheCallerAsTheyStand) {
  TermSession session(Terminal::ansi);
  clearScreen();
  const std::string clear = session.sent();
  // Put in place only after the first clear, which would otherwise show the message and delete it.
  putNodeMessage(session, GetParam().file);

  clearScreen();

  // The message stands between two complete clears; for an empty file they follow each other
  // directly.
  EXPECT_EQ(session.sent(), clear + GetParam().shown + clear);
  EXPECT_FALSE(session.sim.fileSystem.exists("C:\\RA\\NODE3.RA"));
}

// CR, LF and CR LF each end one line, and a last line without an end gets one. So a, CR, b, CR, CR
// LF, c, CR is four lines, the third empty. Byte 0x1A ends the file but keeps the "tw" before it.
// Of 300 characters 45 are dropped, and the next line is unharmed.
INSTANTIATE_TEST_SUITE_P(
    Table, NodeMessageLines,
    ::testing::Values(
        NodeMessageCase{.name = "CrLf", .file = "one\r\ntwo\r\n", .shown = "one\r\ntwo\r\n"},
        NodeMessageCase{.name = "LfAndNoLastEnd", .file = "one\ntwo", .shown = "one\r\ntwo\r\n"},
        NodeMessageCase{.name = "LoneCrs", .file = "a\rb\r\r\nc\r", .shown = "a\r\nb\r\n\r\nc\r\n"},
        NodeMessageCase{.name = "EmptyLines", .file = "\r\n\n\r\n", .shown = "\r\n\r\n\r\n"},
        NodeMessageCase{.name = "EndMarkStopsIt",
                        .file = "one\r\ntw\x1Ao\r\nthree\r\n",
                        .shown = "one\r\ntw\r\n"},
        NodeMessageCase{.name = "LongLineKeeps255",
                        .file = std::string(300, 'x') + "\r\nz",
                        .shown = std::string(255, 'x') + "\r\nz\r\n"},
        // A line end just past a read block: the pieces of one line stay one line.
        NodeMessageCase{.name = "AcrossBlocks",
                        .file = std::string(127, 'y') + "\r\nw\r",
                        .shown = std::string(127, 'y') + "\r\nw\r\n"},
        NodeMessageCase{.name = "Empty", .file = "", .shown = ""}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Eight megabytes of line feeds once took two gigabytes: while the first line waits for Enter,
// no more than a block of the file has been read.
TEST(ClearScreen, ANodeMessageFileOfAnySizeIsReadALineAtATime) {
  TermSession session(Terminal::ansi);
  const std::size_t lineFeeds = 20000;
  putNodeMessage(session, "first\x01\r\n" + std::string(lineFeeds, '\n'));
  std::uint64_t readAtTheWait = 0;
  session.sim.simClock.onAdvance = [&](std::uint64_t) {
    // Measures once, at the first wait, and does not type while a key is still pending.
    if (session.sim.simKeyboard.pending() != 0 || readAtTheWait != 0) return;
    readAtTheWait = session.sim.fileSystem.bytesRead("C:\\RA\\NODE3.RA");
    session.sim.simKeyboard.type("\r");
  };

  clearScreen();

  // Also proves that the wait was reached at all.
  EXPECT_GT(readAtTheWait, 0u);
  EXPECT_LE(readAtTheWait, 512u);
  const std::string sent = session.sent();
  ASSERT_NE(sent.find("first\r\n"), std::string::npos);
  std::size_t lineEnds = 0;
  for (std::size_t at = sent.find("first"); (at = sent.find("\r\n", at)) != std::string::npos;
       at += 2)
    ++lineEnds;
  EXPECT_EQ(lineEnds, lineFeeds + 1);
  EXPECT_FALSE(session.sim.fileSystem.exists("C:\\RA\\NODE3.RA"));
}

TEST(ClearToEol, ByTerminal) {
  {
    TermSession session(Terminal::ansi);
    session.output("abcdef\x1b[3D");
    session.sent();
    clearToEol();
    EXPECT_EQ(session.sent(), "\x1b[K");
    EXPECT_EQ(session.row(1), "abc");
  }
  {
    TermSession session(Terminal::plain);
    session.output("abc");
    session.sent();
    // From column 4, 76 spaces fill columns 4 to 79 and leave the cursor in 80; one more would
    // write the last cell and wrap.
    clearToEol();
    EXPECT_EQ(session.sent(), std::string(76, ' '));
    EXPECT_EQ(session.x(), 80);
    clearToEol();
    EXPECT_EQ(session.sent(), "");  // at column 80 nothing is sent
  }
}

// The repeat command takes three bytes, so a run of two is shorter sent as it is.
TEST(SendRepeated, AvatarRepeatsFromThree) {
  TermSession session(Terminal::avatar);
  sendRepeated('-', 2);
  EXPECT_EQ(session.sent(), "--");
  sendRepeated('-', 3);
  EXPECT_EQ(session.sent(), "\x19-\x03");
  EXPECT_EQ(session.row(1), "-----");
}

// The restore is local only and sends nothing. It brings back the cells, the cursor and the
// remoteAttr of the time of saving, gives currentAttr that same value, and releases the region. At
// height 25 the Q in row 25 is replaced; at 24 that row lies outside the region and the Q stays.
TEST(ScreenRegion, WholeScreenRestoreRedrawsTheStatusLine) {
  for (const int height : {25, 24}) {
    TermSession session(Terminal::ansi);
    state.exitInfo.statusPage() = 1;
    session.output("keep");
    state.remoteAttr = 0x1E;
    std::unique_ptr<ScreenRegion> region;
    saveScreenRegion(region, 1, 1, 80, static_cast<std::uint8_t>(height));
    session.output("\x1b[2J\x1b[25;1HQ");
    state.remoteAttr = 7;
    session.sent();
    restoreScreenRegion(region);
    EXPECT_EQ(region, nullptr);
    EXPECT_EQ(session.row(1), "keep");
    EXPECT_EQ(session.x(), 5);
    EXPECT_EQ(state.remoteAttr, 0x1E);
    EXPECT_EQ(state.currentAttr, 0x1E);
    EXPECT_EQ(session.row(25), height == 25 ? "" : "Q") << height;
    EXPECT_EQ(session.sent(), "");
  }
}

}  // namespace
}  // namespace kivo::testing
