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
  // Both count from 1, so the top left cell is column 1, row 1.
  int column, row;
  // Must fit between column and the right edge, because the check walks along one row and does not
  // wrap. A trailing space, as in "ab ", also asserts that nothing was drawn after the text.
  std::string text;
  // A PC text attribute: ink in the low four bits, paper in the next three. 7 is grey on black,
  // and 0x17, 0x27 and 0x47 are the same grey on blue, green and red.
  int attr;
};

// Cases name their fields, which must then follow the order declared here; a new field with a
// default leaves the existing cases valid.
struct ScreenCase {
  // Becomes part of the test's name, so it is letters and digits only and unique within its suite.
  const char* name;
  Terminal terminal;
  std::string setup;  // written first; what it sends is not checked
  // Written after the setup in a call of its own, so a sequence begun in the setup can be finished
  // here.
  std::string output;
  // The exact bytes expected for output alone. They equal output where the door passes it through,
  // and differ where it expands a pattern or drops a byte.
  std::string sent;
  // Only the cells listed are checked; an empty list leaves the bytes and the cursor as the whole
  // test.
  std::vector<Cells> cells;
  // Where the local cursor must stand after output, counted from 1.
  int x, y;
  bool statusLine = false;  // the window is rows 1 to 23
};

void PrintTo(const ScreenCase& c, std::ostream* out) {
  *out << c.name;
}

class CallerScreen : public ::testing::TestWithParam<ScreenCase> {};

// One session carries both writes, so cursor, colour, insert mode and any half-read sequence from
// the setup are still in force when the checked output arrives. Bytes, cells and cursor are each
// checked with EXPECT, so one run reports all that differ.
TEST_P(CallerScreen, BytesAndCells) {
  const ScreenCase& c = GetParam();
  TermSession session(c.terminal, c.statusLine);
  session.output(c.setup);
  // Takes the setup's bytes out of the session. Without this call the comparison below would see
  // the setup's bytes in front of those of the output.
  session.sent();
  session.output(c.output);
  EXPECT_EQ(session.sent(), c.sent);
  for (const Cells& cells : c.cells) {
    for (std::size_t i = 0; i < cells.text.size(); ++i) {
      const int column = cells.column + static_cast<int>(i);
      // The cast keeps characters above 127 from comparing as negative numbers where char is
      // signed.
      EXPECT_EQ(session.charAt(column, cells.row), static_cast<std::uint8_t>(cells.text[i]))
          << "column " << column << " row " << cells.row;
      // Checked for each cell, blanks included, since an erased cell in the wrong colour looks
      // different on the screen.
      EXPECT_EQ(session.attrAt(column, cells.row), cells.attr)
          << "column " << column << " row " << cells.row;
    }
  }
  EXPECT_EQ(session.x(), c.x);
  EXPECT_EQ(session.y(), c.y);
}

// Passed to each suite below as its name generator, so a failure is listed by its case name
// instead of an index.
std::string name(const ::testing::TestParamInfo<ScreenCase>& info) {
  return info.param.name;
}

// Parentheses matter here: braces would make a two-character string out of 80 and the space. Tests
// starting further right take a tail of it, such as substr(1) from column 2, so that it ends at
// column 80.
const std::string blankRow(80, ' ');
// The cursor ends on the e of the middle row, leaving text before, after, above and below it. The
// blue paper is set last, so the letters keep attribute 7 and whatever an erase fills shows as
// 0x17.
const std::string threeLines = "abc\r\ndef\r\nghi\x1b[2;2H\x1b[44m";
// Six letters leave the cursor in column 7, and four steps left bring it to 3.
const std::string sixOnRowOne = "abcdef\x1b[4D\x1b[41m";  // the cursor on the c, red paper

// The caller is still sent the NUL; only the screen ignores it. The s suffix keeps the NUL in the
// string, which a plain literal would cut off there. In the last column, the cursor staying at 80
// shows that the NUL did not count as a printed character. In the insert case the setup writes
// abc, goes home with ^V^H and turns insert mode on with ^V^I; only the X may then push, giving
// "Xabc" and column 2.
INSTANTIATE_TEST_SUITE_P(Nul, CallerScreen,
                         ::testing::Values(ScreenCase{.name = "ShowsNothing",
                                                      .terminal = Terminal::ansi,
                                                      .setup = "",
                                                      .output = "a\0b"s,
                                                      .sent = "a\0b"s,
                                                      .cells = {{1, 1, "ab ", 7}},
                                                      .x = 3,
                                                      .y = 1},
                                           ScreenCase{.name = "InTheLastColumnDoesNotWrap",
                                                      .terminal = Terminal::ansi,
                                                      .setup = "\x1b[1;80H",
                                                      .output = "\0"s,
                                                      .sent = "\0"s,
                                                      .cells = {{80, 1, " ", 7}},
                                                      .x = 80,
                                                      .y = 1},
                                           ScreenCase{.name = "PushesNothingInInsertMode",
                                                      .terminal = Terminal::ansi,
                                                      .setup = "abc\x16\x08\x01\x01\x16\x09",
                                                      .output = "\0X"s,
                                                      .sent = "\0X"s,
                                                      .cells = {{1, 1, "Xabc ", 7}},
                                                      .x = 2,
                                                      .y = 1}),
                         name);

// The caller gets each move unaltered, and the local cursor is clamped to the window. From row 3,
// up 5 would reach -2 and up 3 would reach 0; both stop at 1, so the second guards the exact
// boundary. Down 9 from row 20 would be 29 and stops at 25, or at 23 when the status line is on.
// Right 20 from column 70 stops at 80. The Z case proves that the clamped place is really used: Z
// lands in column 80 of row 1, and the cursor goes on to column 1 of row 2.
INSTANTIATE_TEST_SUITE_P(
    Moves, CallerScreen,
    ::testing::Values(ScreenCase{.name = "UpPastTheTopStopsThere",
                                 .terminal = Terminal::ansi,
                                 .setup = "\x1b[3;5H",
                                 .output = "\x1b[5A",
                                 .sent = "\x1b[5A",
                                 .cells = {},
                                 .x = 5,
                                 .y = 1},
                      ScreenCase{.name = "UpByTheRowNumberStopsAtTheTop",
                                 .terminal = Terminal::ansi,
                                 .setup = "\x1b[3;5H",
                                 .output = "\x1b[3A",
                                 .sent = "\x1b[3A",
                                 .cells = {},
                                 .x = 5,
                                 .y = 1},
                      ScreenCase{.name = "DownPastTheBottom",
                                 .terminal = Terminal::ansi,
                                 .setup = "\x1b[20;5H",
                                 .output = "\x1b[9B",
                                 .sent = "\x1b[9B",
                                 .cells = {},
                                 .x = 5,
                                 .y = 25},
                      ScreenCase{.name = "RightPastTheEdge",
                                 .terminal = Terminal::ansi,
                                 .setup = "\x1b[3;70H",
                                 .output = "\x1b[20C",
                                 .sent = "\x1b[20C",
                                 .cells = {},
                                 .x = 80,
                                 .y = 3},
                      ScreenCase{.name = "LeftPastTheEdge",
                                 .terminal = Terminal::ansi,
                                 .setup = "\x1b[3;5H",
                                 .output = "\x1b[9D",
                                 .sent = "\x1b[9D",
                                 .cells = {},
                                 .x = 1,
                                 .y = 3},
                      ScreenCase{.name = "RowPastTheScreen",
                                 .terminal = Terminal::ansi,
                                 .setup = "",
                                 .output = "\x1b[30;5H",
                                 .sent = "\x1b[30;5H",
                                 .cells = {},
                                 .x = 5,
                                 .y = 25},
                      ScreenCase{.name = "ColumnPastTheScreen",
                                 .terminal = Terminal::ansi,
                                 .setup = "",
                                 .output = "\x1b[3;200H",
                                 .sent = "\x1b[3;200H",
                                 .cells = {},
                                 .x = 80,
                                 .y = 3},
                      ScreenCase{.name = "BothPastTheScreen",
                                 .terminal = Terminal::ansi,
                                 .setup = "",
                                 .output = "\x1b[99;99f",
                                 .sent = "\x1b[99;99f",
                                 .cells = {},
                                 .x = 80,
                                 .y = 25},
                      ScreenCase{.name = "WrittenAtTheClampedPlace",
                                 .terminal = Terminal::ansi,
                                 .setup = "\x1b[5;1H",
                                 .output = "\x1b[200A\x1b[200CZ",
                                 .sent = "\x1b[200A\x1b[200CZ",
                                 .cells = {{80, 1, "Z", 7}},
                                 .x = 1,
                                 .y = 2},
                      ScreenCase{.name = "DownStopsAtTheWindowAboveTheStatusLine",
                                 .terminal = Terminal::ansi,
                                 .setup = "\x1b[20;5H",
                                 .output = "\x1b[9B",
                                 .sent = "\x1b[9B",
                                 .cells = {},
                                 .x = 5,
                                 .y = 23,
                                 .statusLine = true},
                      ScreenCase{.name = "RowStopsAtTheWindowAboveTheStatusLine",
                                 .terminal = Terminal::ansi,
                                 .setup = "",
                                 .output = "\x1b[25;5H",
                                 .sent = "\x1b[25;5H",
                                 .cells = {},
                                 .x = 5,
                                 .y = 23,
                                 .statusLine = true}),
    name);

// Erased cells take the current attribute, so 0x17 or 0x47 marks what was cleared and 7 what was
// left alone. The cursor's own cell belongs to both halves: from column 2 of row 2, erasing below
// starts at the e, and erasing above ends with it and spares the f. Only the whole-screen erase
// moves the cursor, to the top left. With a status line, row 24 must keep attribute 7. A line feed
// on row 25 moves "last" up to row 24 with its old colour and fills the new row in the current
// one.
INSTANTIATE_TEST_SUITE_P(
    Erase, CallerScreen,
    ::testing::Values(
        ScreenCase{.name = "BelowFromTheCursor",
                   .terminal = Terminal::ansi,
                   .setup = threeLines,
                   .output = "\x1b[J",
                   .sent = "\x1b[J",
                   .cells = {{1, 1, "abc", 7},
                             {1, 2, "d", 7},
                             {2, 2, blankRow.substr(1), 0x17},
                             {1, 3, blankRow, 0x17},
                             {1, 25, blankRow, 0x17}},
                   .x = 2,
                   .y = 2},
        ScreenCase{
            .name = "BelowWithZero",
            .terminal = Terminal::ansi,
            .setup = threeLines,
            .output = "\x1b[0J",
            .sent = "\x1b[0J",
            .cells = {{1, 2, "d", 7}, {2, 2, blankRow.substr(1), 0x17}, {1, 3, blankRow, 0x17}},
            .x = 2,
            .y = 2},
        ScreenCase{
            .name = "AboveToTheCursor",
            .terminal = Terminal::ansi,
            .setup = threeLines,
            .output = "\x1b[1J",
            .sent = "\x1b[1J",
            .cells = {{1, 1, blankRow, 0x17}, {1, 2, "  ", 0x17}, {3, 2, "f", 7}, {1, 3, "ghi", 7}},
            .x = 2,
            .y = 2},
        ScreenCase{.name = "BelowStopsAboveTheStatusLine",
                   .terminal = Terminal::ansi,
                   .setup = "\x1b[22;1H\x1b[44m",
                   .output = "\x1b[J",
                   .sent = "\x1b[J",
                   .cells = {{1, 22, blankRow, 0x17}, {1, 23, blankRow, 0x17}, {1, 24, " ", 7}},
                   .x = 1,
                   .y = 22,
                   .statusLine = true},
        ScreenCase{.name = "WholeScreenHomesInTheColourOfTheMoment",
                   .terminal = Terminal::ansi,
                   .setup = threeLines,
                   .output = "\x1b[2J",
                   .sent = "\x1b[2J",
                   .cells = {{1, 1, blankRow, 0x17}, {1, 25, blankRow, 0x17}},
                   .x = 1,
                   .y = 1},
        ScreenCase{.name = "UnknownDisplayPartErasesNothing",
                   .terminal = Terminal::ansi,
                   .setup = threeLines,
                   .output = "\x1b[3J",
                   .sent = "\x1b[3J",
                   .cells = {{1, 1, "abc", 7}, {1, 2, "def", 7}, {1, 3, "ghi", 7}},
                   .x = 2,
                   .y = 2},
        ScreenCase{.name = "LineToItsEnd",
                   .terminal = Terminal::ansi,
                   .setup = sixOnRowOne,
                   .output = "\x1b[K",
                   .sent = "\x1b[K",
                   .cells = {{1, 1, "ab", 7}, {3, 1, blankRow.substr(2), 0x47}},
                   .x = 3,
                   .y = 1},
        ScreenCase{.name = "LineFromItsStart",
                   .terminal = Terminal::ansi,
                   .setup = sixOnRowOne,
                   .output = "\x1b[1K",
                   .sent = "\x1b[1K",
                   .cells = {{1, 1, "   ", 0x47}, {4, 1, "def ", 7}},
                   .x = 3,
                   .y = 1},
        ScreenCase{.name = "WholeLine",
                   .terminal = Terminal::ansi,
                   .setup = "abcdef\r\nnext\x1b[1;3H\x1b[41m",
                   .output = "\x1b[2K",
                   .sent = "\x1b[2K",
                   .cells = {{1, 1, blankRow, 0x47}, {1, 2, "next", 7}},
                   .x = 3,
                   .y = 1},
        ScreenCase{.name = "UnknownLinePartErasesNothing",
                   .terminal = Terminal::ansi,
                   .setup = sixOnRowOne,
                   .output = "\x1b[3K",
                   .sent = "\x1b[3K",
                   .cells = {{1, 1, "abcdef", 7}},
                   .x = 3,
                   .y = 1},
        ScreenCase{.name = "LineFeedOnTheLastRowScrollsInTheColourOfTheMoment",
                   .terminal = Terminal::ansi,
                   .setup = "\x1b[25;1Hlast\x1b[42m",
                   .output = "\n",
                   .sent = "\n",
                   .cells = {{1, 24, "last", 7}, {1, 25, blankRow, 0x27}},
                   .x = 5,
                   .y = 25}),
    name);

// A sequence the local screen does not act on must be swallowed whole and still reach the caller.
// The X shows both: it must stand where the cursor was, with the old attribute and, in most cases,
// a blank after it. An intermediate byte changes the meaning, so "2 A" moves nothing and the X
// stays in row 3. After '?', values such as 1000 must not end the sequence early, or the remaining
// digits would appear as text. The split case needs the parser to remember an ignored sequence
// between writes.
INSTANTIATE_TEST_SUITE_P(Unknown, CallerScreen,
                         ::testing::Values(ScreenCase{.name = "QuestionMark",
                                                      .terminal = Terminal::ansi,
                                                      .setup = "",
                                                      .output = "\x1b[?7hX",
                                                      .sent = "\x1b[?7hX",
                                                      .cells = {{1, 1, "X ", 7}},
                                                      .x = 2,
                                                      .y = 1},
                                           ScreenCase{.name = "ValuesPast255",
                                                      .terminal = Terminal::ansi,
                                                      .setup = "",
                                                      .output = "\x1b[?1000;2004hX",
                                                      .sent = "\x1b[?1000;2004hX",
                                                      .cells = {{1, 1, "X ", 7}},
                                                      .x = 2,
                                                      .y = 1},
                                           ScreenCase{.name = "EqualsKeepsTheColour",
                                                      .terminal = Terminal::ansi,
                                                      .setup = "",
                                                      .output = "\x1b[=1;31mX",
                                                      .sent = "\x1b[=1;31mX",
                                                      .cells = {{1, 1, "X", 7}},
                                                      .x = 2,
                                                      .y = 1},
                                           ScreenCase{.name = "LessThan",
                                                      .terminal = Terminal::ansi,
                                                      .setup = "",
                                                      .output = "\x1b[<1hX",
                                                      .sent = "\x1b[<1hX",
                                                      .cells = {{1, 1, "X ", 7}},
                                                      .x = 2,
                                                      .y = 1},
                                           ScreenCase{.name = "GreaterThan",
                                                      .terminal = Terminal::ansi,
                                                      .setup = "",
                                                      .output = "\x1b[>0cX",
                                                      .sent = "\x1b[>0cX",
                                                      .cells = {{1, 1, "X ", 7}},
                                                      .x = 2,
                                                      .y = 1},
                                           ScreenCase{.name = "ColonKeepsTheColour",
                                                      .terminal = Terminal::ansi,
                                                      .setup = "",
                                                      .output = "\x1b[38:5:1mX",
                                                      .sent = "\x1b[38:5:1mX",
                                                      .cells = {{1, 1, "X ", 7}},
                                                      .x = 2,
                                                      .y = 1},
                                           ScreenCase{.name = "IntermediateByte",
                                                      .terminal = Terminal::ansi,
                                                      .setup = "",
                                                      .output = "\x1b[2 qX",
                                                      .sent = "\x1b[2 qX",
                                                      .cells = {{1, 1, "X ", 7}},
                                                      .x = 2,
                                                      .y = 1},
                                           ScreenCase{.name = "IntermediateMovesNothing",
                                                      .terminal = Terminal::ansi,
                                                      .setup = "\x1b[3;5H",
                                                      .output = "\x1b[2 AX",
                                                      .sent = "\x1b[2 AX",
                                                      .cells = {{5, 3, "X", 7}},
                                                      .x = 6,
                                                      .y = 3},
                                           ScreenCase{.name = "EscapeSequenceWithIntermediate",
                                                      .terminal = Terminal::ansi,
                                                      .setup = "",
                                                      .output = "\x1b(BX",
                                                      .sent = "\x1b(BX",
                                                      .cells = {{1, 1, "X ", 7}},
                                                      .x = 2,
                                                      .y = 1},
                                           ScreenCase{.name = "SplitAcrossWrites",
                                                      .terminal = Terminal::ansi,
                                                      .setup = "\x1b[?2",
                                                      .output = "5lX",
                                                      .sent = "5lX",
                                                      .cells = {{1, 1, "X ", 7}},
                                                      .x = 2,
                                                      .y = 1},
                                           ScreenCase{.name = "TwentyFourBitColourShowsNothing",
                                                      .terminal = Terminal::ansi,
                                                      .setup = "",
                                                      .output = "\x1b[0;255;0;0tX",
                                                      .sent = "\x1b[0;255;0;0tX",
                                                      .cells = {{1, 1, "X ", 7}},
                                                      .x = 2,
                                                      .y = 1}),
                         name);

// A pattern is ^V^Y, a length, that many bytes, then a repeat count. In the first case the length
// 5 covers ^V ^Y 1 A 3, and the 2 after it repeats that, so six A's are sent and no command. The
// split case breaks off after the inner ^V^Y, and two X's twice make four. Three deep, the length
// 9 takes in both inner commands with their counts. A colour command in a pattern is sent again
// with each copy. Strings are joined where a following A or b would extend a hex escape.
INSTANTIATE_TEST_SUITE_P(
    Avatar, CallerScreen,
    ::testing::Values(
        // A ^V^Y in a pattern expands at its own depth: (A x 3) x 2.
        ScreenCase{.name = "PatternInsideAPatternExpands",
                   .terminal = Terminal::avatar,
                   .setup = "",
                   .output = "\x16\x19\x05\x16\x19\x01"s + "A\x03\x02",
                   .sent = "AAAAAA",
                   .cells = {{1, 1, "AAAAAA ", 7}},
                   .x = 7,
                   .y = 1},
        ScreenCase{.name = "PatternInsideAPatternSplitAcrossWrites",
                   .terminal = Terminal::avatar,
                   .setup = "\x16\x19\x05\x16\x19",
                   .output = "\x01X\x02\x02",
                   .sent = "XXXX",
                   .cells = {{1, 1, "XXXX ", 7}},
                   .x = 5,
                   .y = 1},
        // The third level vanishes whole: none of its bytes is shown, and what follows is.
        ScreenCase{.name = "PatternThreeDeepVanishesWhole",
                   .terminal = Terminal::avatar,
                   .setup = "",
                   .output = "\x16\x19\x09\x16\x19\x05\x16\x19\x01"s + "A\x02\x02\x02" + "B",
                   .sent = "B",
                   .cells = {{1, 1, "B ", 7}},
                   .x = 2,
                   .y = 1},
        ScreenCase{.name = "OtherCommandsInsideAPatternAct",
                   .terminal = Terminal::avatar,
                   .setup = "",
                   .output = "\x16\x19\x04\x16\x01\x1e*\x02",
                   .sent = "\x16\x01\x1e*\x16\x01\x1e*",
                   .cells = {{1, 1, "**", 0x1E}},
                   .x = 3,
                   .y = 1},
        // Written by a program (not read from a display file), Ctrl-Z is no text.
        ScreenCase{.name = "CtrlZWrittenIsNoText",
                   .terminal = Terminal::ansi,
                   .setup = "",
                   .output = "a\x1a"s + "b",
                   .sent = "ab",
                   .cells = {{1, 1, "ab ", 7}},
                   .x = 3,
                   .y = 1}),
    name);

// The pattern's expansion forms the same command again, with the next copy's ^V as its count:
// the depth bound ends it, and the text after it follows on both screens.
TEST(PatternDepth, APatternFeedingItselfEnds) {
  // An AVATAR caller is needed, because the sent bytes are checked as well as the screen.
  TermSession session(Terminal::avatar);
  // The length 3 takes ^V ^Y 3 as the pattern, and 5 is its repeat count. The B is joined on
  // separately because it is a hex digit and would otherwise become part of the \x05 escape.
  session.output("\x16\x19\x03\x16\x19\x03\x05"s + "B");
  // Reaching this line already shows that the expansion ended. How much of it was sent before the
  // bound took effect is not fixed by this test.
  const std::string sent = session.sent();
  // Has to stop the test on failure, since back() on an empty string is undefined.
  ASSERT_FALSE(sent.empty());
  // B must come through as the last byte: an expansion that swallowed the following text, or left
  // bytes to be sent after it, would fail here.
  EXPECT_EQ(sent.back(), 'B');
  // The cell just left of the cursor is the one written last. This holds as long as B does not
  // land in column 80, where the cursor would wrap to column 1 and the lookup would ask for column
  // 0.
  EXPECT_EQ(session.charAt(session.x() - 1, session.y()), 'B');
}

}  // namespace
}  // namespace kivo::testing
