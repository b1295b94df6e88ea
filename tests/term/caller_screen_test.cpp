// Where the local screen follows the caller's ANSI-BBS terminal: the bytes the caller
// receives, and the cells (character and attribute) that the local screen shows for them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "term/term_fixture.h"

namespace kivo::testing {
namespace {

using namespace std::string_literals;

// The cells from (column, row) on, one for each character of text, all in attribute attr.
struct Cells {
  int column, row;
  std::string text;
  int attr;
};

struct ScreenCase {
  const char* name;
  Terminal terminal;
  std::string setup;  // written first; what it sends is not checked
  std::string output;
  std::string sent;
  std::vector<Cells> cells;
  int x, y;
  bool statusLine = false;  // the window is rows 1 to 23
};

class CallerScreen : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(CallerScreen, BytesAndCells) {
  const ScreenCase& c = GetParam();
  TermSession session(c.terminal, c.statusLine);
  session.output(c.setup);
  session.sent();
  session.output(c.output);
  EXPECT_EQ(session.sent(), c.sent);
  for (const Cells& cells : c.cells) {
    for (std::size_t i = 0; i < cells.text.size(); ++i) {
      const int column = cells.column + static_cast<int>(i);
      EXPECT_EQ(session.charAt(column, cells.row), static_cast<std::uint8_t>(cells.text[i]))
          << "column " << column << " row " << cells.row;
      EXPECT_EQ(session.attrAt(column, cells.row), cells.attr)
          << "column " << column << " row " << cells.row;
    }
  }
  EXPECT_EQ(session.x(), c.x);
  EXPECT_EQ(session.y(), c.y);
}

std::string name(const ::testing::TestParamInfo<ScreenCase>& info) {
  return info.param.name;
}

const std::string blankRow(80, ' ');
const std::string threeLines = "abc\r\ndef\r\nghi\x1b[2;2H\x1b[44m";
const std::string sixOnRowOne = "abcdef\x1b[4D\x1b[41m";  // the cursor on the c, red paper

INSTANTIATE_TEST_SUITE_P(
    Nul, CallerScreen,
    ::testing::Values(
        ScreenCase{"ShowsNothing", Terminal::ansi, "", "a\0b"s, "a\0b"s, {{1, 1, "ab ", 7}}, 3, 1},
        ScreenCase{"InTheLastColumnDoesNotWrap",
                   Terminal::ansi,
                   "\x1b[1;80H",
                   "\0"s,
                   "\0"s,
                   {{80, 1, " ", 7}},
                   80,
                   1},
        ScreenCase{"PushesNothingInInsertMode",
                   Terminal::ansi,
                   "abc\x16\x08\x01\x01\x16\x09",
                   "\0X"s,
                   "\0X"s,
                   {{1, 1, "Xabc ", 7}},
                   2,
                   1}),
    name);

INSTANTIATE_TEST_SUITE_P(
    Moves, CallerScreen,
    ::testing::Values(
        ScreenCase{
            "UpPastTheTopStopsThere", Terminal::ansi, "\x1b[3;5H", "\x1b[5A", "\x1b[5A", {}, 5, 1},
        ScreenCase{"UpByTheRowNumberStopsAtTheTop",
                   Terminal::ansi,
                   "\x1b[3;5H",
                   "\x1b[3A",
                   "\x1b[3A",
                   {},
                   5,
                   1},
        ScreenCase{
            "DownPastTheBottom", Terminal::ansi, "\x1b[20;5H", "\x1b[9B", "\x1b[9B", {}, 5, 25},
        ScreenCase{
            "RightPastTheEdge", Terminal::ansi, "\x1b[3;70H", "\x1b[20C", "\x1b[20C", {}, 80, 3},
        ScreenCase{"LeftPastTheEdge", Terminal::ansi, "\x1b[3;5H", "\x1b[9D", "\x1b[9D", {}, 1, 3},
        ScreenCase{"RowPastTheScreen", Terminal::ansi, "", "\x1b[30;5H", "\x1b[30;5H", {}, 5, 25},
        ScreenCase{
            "ColumnPastTheScreen", Terminal::ansi, "", "\x1b[3;200H", "\x1b[3;200H", {}, 80, 3},
        ScreenCase{
            "BothPastTheScreen", Terminal::ansi, "", "\x1b[99;99f", "\x1b[99;99f", {}, 80, 25},
        ScreenCase{"WrittenAtTheClampedPlace",
                   Terminal::ansi,
                   "\x1b[5;1H",
                   "\x1b[200A\x1b[200CZ",
                   "\x1b[200A\x1b[200CZ",
                   {{80, 1, "Z", 7}},
                   1,
                   2},
        ScreenCase{"DownStopsAtTheWindowAboveTheStatusLine",
                   Terminal::ansi,
                   "\x1b[20;5H",
                   "\x1b[9B",
                   "\x1b[9B",
                   {},
                   5,
                   23,
                   true},
        ScreenCase{"RowStopsAtTheWindowAboveTheStatusLine",
                   Terminal::ansi,
                   "",
                   "\x1b[25;5H",
                   "\x1b[25;5H",
                   {},
                   5,
                   23,
                   true}),
    name);

INSTANTIATE_TEST_SUITE_P(
    Erase, CallerScreen,
    ::testing::Values(
        ScreenCase{"BelowFromTheCursor",
                   Terminal::ansi,
                   threeLines,
                   "\x1b[J",
                   "\x1b[J",
                   {{1, 1, "abc", 7},
                    {1, 2, "d", 7},
                    {2, 2, blankRow.substr(1), 0x17},
                    {1, 3, blankRow, 0x17},
                    {1, 25, blankRow, 0x17}},
                   2,
                   2},
        ScreenCase{"BelowWithZero",
                   Terminal::ansi,
                   threeLines,
                   "\x1b[0J",
                   "\x1b[0J",
                   {{1, 2, "d", 7}, {2, 2, blankRow.substr(1), 0x17}, {1, 3, blankRow, 0x17}},
                   2,
                   2},
        ScreenCase{"AboveToTheCursor",
                   Terminal::ansi,
                   threeLines,
                   "\x1b[1J",
                   "\x1b[1J",
                   {{1, 1, blankRow, 0x17}, {1, 2, "  ", 0x17}, {3, 2, "f", 7}, {1, 3, "ghi", 7}},
                   2,
                   2},
        ScreenCase{"BelowStopsAboveTheStatusLine",
                   Terminal::ansi,
                   "\x1b[22;1H\x1b[44m",
                   "\x1b[J",
                   "\x1b[J",
                   {{1, 22, blankRow, 0x17}, {1, 23, blankRow, 0x17}, {1, 24, " ", 7}},
                   1,
                   22,
                   true},
        ScreenCase{"WholeScreenHomesInTheColourOfTheMoment",
                   Terminal::ansi,
                   threeLines,
                   "\x1b[2J",
                   "\x1b[2J",
                   {{1, 1, blankRow, 0x17}, {1, 25, blankRow, 0x17}},
                   1,
                   1},
        ScreenCase{"UnknownDisplayPartErasesNothing",
                   Terminal::ansi,
                   threeLines,
                   "\x1b[3J",
                   "\x1b[3J",
                   {{1, 1, "abc", 7}, {1, 2, "def", 7}, {1, 3, "ghi", 7}},
                   2,
                   2},
        ScreenCase{"LineToItsEnd",
                   Terminal::ansi,
                   sixOnRowOne,
                   "\x1b[K",
                   "\x1b[K",
                   {{1, 1, "ab", 7}, {3, 1, blankRow.substr(2), 0x47}},
                   3,
                   1},
        ScreenCase{"LineFromItsStart",
                   Terminal::ansi,
                   sixOnRowOne,
                   "\x1b[1K",
                   "\x1b[1K",
                   {{1, 1, "   ", 0x47}, {4, 1, "def ", 7}},
                   3,
                   1},
        ScreenCase{"WholeLine",
                   Terminal::ansi,
                   "abcdef\r\nnext\x1b[1;3H\x1b[41m",
                   "\x1b[2K",
                   "\x1b[2K",
                   {{1, 1, blankRow, 0x47}, {1, 2, "next", 7}},
                   3,
                   1},
        ScreenCase{"UnknownLinePartErasesNothing",
                   Terminal::ansi,
                   sixOnRowOne,
                   "\x1b[3K",
                   "\x1b[3K",
                   {{1, 1, "abcdef", 7}},
                   3,
                   1},
        ScreenCase{"LineFeedOnTheLastRowScrollsInTheColourOfTheMoment",
                   Terminal::ansi,
                   "\x1b[25;1Hlast\x1b[42m",
                   "\n",
                   "\n",
                   {{1, 24, "last", 7}, {1, 25, blankRow, 0x27}},
                   5,
                   25}),
    name);

INSTANTIATE_TEST_SUITE_P(
    Unknown, CallerScreen,
    ::testing::Values(
        ScreenCase{
            "QuestionMark", Terminal::ansi, "", "\x1b[?7hX", "\x1b[?7hX", {{1, 1, "X ", 7}}, 2, 1},
        ScreenCase{"ValuesPast255",
                   Terminal::ansi,
                   "",
                   "\x1b[?1000;2004hX",
                   "\x1b[?1000;2004hX",
                   {{1, 1, "X ", 7}},
                   2,
                   1},
        ScreenCase{"EqualsKeepsTheColour",
                   Terminal::ansi,
                   "",
                   "\x1b[=1;31mX",
                   "\x1b[=1;31mX",
                   {{1, 1, "X", 7}},
                   2,
                   1},
        ScreenCase{
            "LessThan", Terminal::ansi, "", "\x1b[<1hX", "\x1b[<1hX", {{1, 1, "X ", 7}}, 2, 1},
        ScreenCase{
            "GreaterThan", Terminal::ansi, "", "\x1b[>0cX", "\x1b[>0cX", {{1, 1, "X ", 7}}, 2, 1},
        ScreenCase{"ColonKeepsTheColour",
                   Terminal::ansi,
                   "",
                   "\x1b[38:5:1mX",
                   "\x1b[38:5:1mX",
                   {{1, 1, "X ", 7}},
                   2,
                   1},
        ScreenCase{"IntermediateByte",
                   Terminal::ansi,
                   "",
                   "\x1b[2 qX",
                   "\x1b[2 qX",
                   {{1, 1, "X ", 7}},
                   2,
                   1},
        ScreenCase{"IntermediateMovesNothing",
                   Terminal::ansi,
                   "\x1b[3;5H",
                   "\x1b[2 AX",
                   "\x1b[2 AX",
                   {{5, 3, "X", 7}},
                   6,
                   3},
        ScreenCase{"EscapeSequenceWithIntermediate",
                   Terminal::ansi,
                   "",
                   "\x1b(BX",
                   "\x1b(BX",
                   {{1, 1, "X ", 7}},
                   2,
                   1},
        ScreenCase{
            "SplitAcrossWrites", Terminal::ansi, "\x1b[?2", "5lX", "5lX", {{1, 1, "X ", 7}}, 2, 1},
        ScreenCase{"TwentyFourBitColourShowsNothing",
                   Terminal::ansi,
                   "",
                   "\x1b[0;255;0;0tX",
                   "\x1b[0;255;0;0tX",
                   {{1, 1, "X ", 7}},
                   2,
                   1}),
    name);

INSTANTIATE_TEST_SUITE_P(
    Avatar, CallerScreen,
    ::testing::Values(
        // The inner ^V^Y loses its header: what follows it is text on both screens.
        ScreenCase{"PatternInsideAPatternLosesItsHeader",
                   Terminal::avatar,
                   "",
                   "\x16\x19\x05\x16\x19\x01X\x02\x02",
                   "X\x02X\x02",
                   {{1, 1, "X\x02X\x02 ", 7}},
                   5,
                   1},
        ScreenCase{"OtherCommandsInsideAPatternAct",
                   Terminal::avatar,
                   "",
                   "\x16\x19\x04\x16\x01\x1e*\x02",
                   "\x16\x01\x1e*\x16\x01\x1e*",
                   {{1, 1, "**", 0x1E}},
                   3,
                   1},
        // Written by a program (not read from a display file), Ctrl-Z is no text.
        ScreenCase{"CtrlZWrittenIsNoText",
                   Terminal::ansi,
                   "",
                   "a\x1a"
                   "b",
                   "ab",
                   {{1, 1, "ab ", 7}},
                   3,
                   1}),
    name);

}  // namespace
}  // namespace kivo::testing
