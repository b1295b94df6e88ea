// Bytes written through the console device: what the caller receives, and what the local
// emulator shows for it.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "state/session_state.h"
#include "term/term_fixture.h"

namespace kivo::testing {
namespace {

using namespace std::string_literals;

// One scenario in two writes. What setup leaves behind, such as the cursor, the colour or a
// half-read code, is the starting point for output, and only the effect of output on the caller is
// compared. The cases use designated initializers, which C++ accepts only in declaration order, so
// a new or moved field has to keep its place in the cases too. Fields with a default may be left
// out of a case.
struct PathCase {
  const char* name;
  // Decides what the same bytes turn into: a repeat code goes out as plain characters to an ANSI
  // caller ("`D65,3:" sends AAA) but as a three-byte repeat command to an AVATAR one ("`D45,4:"
  // sends 19h, '-', 04h).
  Terminal terminal;
  std::string setup{};  // written first; what it sends is not checked
  std::string output;   // then written
  // The exact bytes the caller must get, compared as a whole string. It is stated apart from
  // output because the two can differ: "`B1:" goes out as ESC[44m, and a lone Ctrl-V sends nothing
  // yet.
  std::string sent;
  // Rows count from 1 and their text is given without trailing blanks, so a cleared row is
  // expected as "" and not as 80 spaces. A case that names no rows checks only the cursor, the
  // sent bytes and perhaps the colour.
  std::vector<std::pair<int, std::string>> rows{};  // row and its text; other rows unchecked
  // Cursor column and row after output, counted from 1, so the home position is 1,1. There is no
  // usable default: a case that leaves them out gets 0,0, which is not a screen position.
  int x, y;
  // A colour is one byte: foreground in the low four bits (8 makes it bright), background in bits
  // 4 to 6, blink in 80h. Bright red on blue is therefore 10h + 08h + 04h = 1Ch. Since 0 would be
  // a real colour, black on black, the "not checked" value has to be negative.
  int currentAttr = -1;  // -1: not checked; remoteAttr must then equal it too
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PathCase. Without it a failing case would be described by a dump of the struct's raw bytes.
void PrintTo(const PathCase& c, std::ostream* out) {
  *out << c.name;
}

// The fixture holds nothing: the terminal type differs from case to case, so the test body builds
// its own session from the parameter. The class only gives the instantiations below a common suite
// to attach to.
class OutputPath : public ::testing::TestWithParam<PathCase> {};

// Both ends are checked from one write, the bytes that went to the caller and the picture the
// local emulator made of them, so a change that makes the two disagree fails here even if one side
// still looks right.
TEST_P(OutputPath, CallerAndLocalScreen) {
  const auto& c = GetParam();
  TermSession session(c.terminal);
  session.output(c.setup);
  // The result is dropped on purpose: the call takes away what setup sent, so the next sent()
  // returns only what output caused. Without it GWithoutCommaIgnored would see the setup's
  // ESC[5;10H-style positioning instead of the empty string it expects.
  session.sent();
  // This has to be a write of its own, not joined to setup. CodeSplitAcrossWrites relies on it:
  // "`F1" in the first write and "4:" in the second must still combine to colour 14, so the
  // parser's state has to live on between writes.
  session.output(c.output);
  EXPECT_EQ(session.sent(), c.sent);
  // The row number is added to the message because the loop can fail for several rows of one case.
  for (const auto& [row, text] : c.rows) EXPECT_EQ(session.row(row), text) << "row " << row;
  EXPECT_EQ(session.x(), c.x);
  EXPECT_EQ(session.y(), c.y);
  // Any value from 0 up is a colour to compare; a case that leaves the field at -1 skips both
  // checks.
  if (c.currentAttr >= 0) {
    EXPECT_EQ(state.currentAttr, c.currentAttr);
    // What the caller's terminal is believed to show must match the local colour. This holds only
    // where the caller can be sent colours; on a plain terminal the two part, so the MarkupPlain
    // cases leave the colour unset and a separate test covers it.
    EXPECT_EQ(state.remoteAttr, c.currentAttr);
  }
}

// Supplies the last part of the test's name, as in
// Ansi/OutputPath.CallerAndLocalScreen/ClearWindow. GoogleTest demands that these be unique within
// an instantiation and made of letters, digits and underscores, so a case name with a blank or a
// dash is refused when the tests are registered.
std::string name(const ::testing::TestParamInfo<PathCase>& info) {
  return info.param.name;
}

// Exactly one screen row of 80 columns. Writing it and then "y" shows that the cursor has already
// moved on after column 80: the y lands in row 2, column 1, and the cursor ends at 2,2.
const std::string fullRow(80, 'x');

// Builds one colour sequence of 102 parameters, a hundred times 1 (bright) and then 31 and 44,
// followed by a visible Q. If the last two were obeyed the colour would be 1Ch; with them dropped
// it is grey made bright, 07h + 08h = 0Fh. The Q landing in column 1 shows that the sequence was
// still consumed up to its m.
std::string hundredAndTwo() {
  std::string p = "\x1b[";
  // Each round ends in a semicolon, so the 31 appended afterwards starts parameter 101 instead of
  // running into the last 1.
  for (int i = 0; i < 100; ++i) p += "1;";
  return p + "31;44mQ";
}

// ANSI input reaches an ANSI caller unchanged, so sent equals output throughout and the cases
// really test the local emulator. NoBracketNeeded shows that a count outlives its sequence: from
// row 3, ESC[2B goes to row 5, and a bare ESC B reuses the 2 to reach row 7. In
// InsertAndDeleteLines the inserted row pushes b and c down to rows 3 and 4, so deleting three
// rows from row 2 removes all of them. "\x1b"s + "B" is split because a hex escape would otherwise
// swallow the B.
INSTANTIATE_TEST_SUITE_P(
    Ansi, OutputPath,
    ::testing::Values(PathCase{.name = "ClearWindow",
                               .terminal = Terminal::ansi,
                               .setup = "abc\r\ndef",
                               .output = "\x1b[2J",
                               .sent = "\x1b[2J",
                               .rows = {{1, ""}, {2, ""}},
                               .x = 1,
                               .y = 1},
                      PathCase{.name = "PositionH",
                               .terminal = Terminal::ansi,
                               .output = "\x1b[5;10H",
                               .sent = "\x1b[5;10H",
                               .x = 10,
                               .y = 5},
                      PathCase{.name = "PositionF",
                               .terminal = Terminal::ansi,
                               .output = "\x1b[5;10f",
                               .sent = "\x1b[5;10f",
                               .x = 10,
                               .y = 5},
                      PathCase{.name = "HomeEmpty",
                               .terminal = Terminal::ansi,
                               .setup = "\x1b[5;10H",
                               .output = "\x1b[H",
                               .sent = "\x1b[H",
                               .x = 1,
                               .y = 1},
                      PathCase{.name = "HomeSemicolon",
                               .terminal = Terminal::ansi,
                               .setup = "\x1b[5;10H",
                               .output = "\x1b[;H",
                               .sent = "\x1b[;H",
                               .x = 1,
                               .y = 1},
                      PathCase{.name = "BrightRedOnBlue",
                               .terminal = Terminal::ansi,
                               .output = "\x1b[1;31;44mR",
                               .sent = "\x1b[1;31;44mR",
                               .rows = {{1, "R"}},
                               .x = 2,
                               .y = 1,
                               .currentAttr = 0x1C},
                      PathCase{.name = "ValuePast255EndsTheSequence",
                               .terminal = Terminal::ansi,
                               .output = "\x1b[300m",
                               .sent = "\x1b[300m",
                               .rows = {{1, "m"}},
                               .x = 2,
                               .y = 1,
                               .currentAttr = 7},
                      PathCase{.name = "UpTwo",
                               .terminal = Terminal::ansi,
                               .setup = "\x1b[3;1H",
                               .output = "\x1b[2A",
                               .sent = "\x1b[2A",
                               .x = 1,
                               .y = 1},
                      PathCase{.name = "SaveAndRestore",
                               .terminal = Terminal::ansi,
                               .setup = "\x1b[4;7H",
                               .output = "\x1b[s\x1b[20;30H\x1b[u",
                               .sent = "\x1b[s\x1b[20;30H\x1b[u",
                               .x = 7,
                               .y = 4},
                      PathCase{.name = "RestoreBeforeSave",
                               .terminal = Terminal::ansi,
                               .setup = "\x1b[4;7H",
                               .output = "\x1b[u",
                               .sent = "\x1b[u",
                               .x = 7,
                               .y = 4},
                      PathCase{.name = "NoBracketNeeded",
                               .terminal = Terminal::ansi,
                               .setup = "\x1b[3;1H\x1b[2B",
                               .output = "\x1b"s + "B",
                               .sent = "\x1b"s + "B",
                               .x = 1,
                               .y = 7},
                      PathCase{.name = "ExplicitZeroMovesNothing",
                               .terminal = Terminal::ansi,
                               .setup = "\x1b[3;5H",
                               .output = "\x1b[0D\x1b[0B",
                               .sent = "\x1b[0D\x1b[0B",
                               .x = 5,
                               .y = 3},
                      PathCase{.name = "RightEdgeWrapsAtOnce",
                               .terminal = Terminal::ansi,
                               .output = fullRow + "y",
                               .sent = fullRow + "y",
                               .rows = {{1, fullRow}, {2, "y"}},
                               .x = 2,
                               .y = 2},
                      PathCase{.name = "BlinkOffTakesRemoteColours",
                               .terminal = Terminal::ansi,
                               .setup = "\x1b[1;33;44;5m",
                               .output = "\x1b[25m",
                               .sent = "\x1b[25m",
                               .x = 1,
                               .y = 1,
                               .currentAttr = 0x1E},
                      // 25 takes the colour the caller had before the sequence, not the
                      // one its 32 just set: 10h | 0Eh.
                      PathCase{.name = "BlinkOffInASequenceTakesTheColoursBeforeIt",
                               .terminal = Terminal::ansi,
                               .setup = "\x1b[1;33;44;5m",
                               .output = "\x1b[32;25m",
                               .sent = "\x1b[32;25m",
                               .x = 1,
                               .y = 1,
                               .currentAttr = 0x1E},
                      PathCase{.name = "Underline",
                               .terminal = Terminal::ansi,
                               .setup = "\x1b[1;33;44;5m",
                               .output = "\x1b[4m",
                               .sent = "\x1b[4m",
                               .x = 1,
                               .y = 1,
                               .currentAttr = 0x11},
                      PathCase{.name = "InsertAndDeleteLines",
                               .terminal = Terminal::ansi,
                               .setup = "a\r\nb\r\nc\x1b[2;1H",
                               .output = "\x1b[L\x1b[3M",
                               .sent = "\x1b[L\x1b[3M",
                               .rows = {{1, "a"}, {2, ""}, {3, ""}},
                               .x = 1,
                               .y = 2},
                      // The 101st and 102nd parameters (31, 44) are dropped: the colour stays grey.
                      PathCase{.name = "HundredAndOneParametersDropTheRest",
                               .terminal = Terminal::ansi,
                               .output = hundredAndTwo(),
                               .sent = hundredAndTwo(),
                               .rows = {{1, "Q"}},
                               .x = 2,
                               .y = 1,
                               .currentAttr = 0x0F}),
    name);

// Commands start with 16h, apart from the repeat 19h and the form feed; 16h 08h takes row, then
// column. Moves starts at row 5, column 5: up one, left two, down two, right one gives row 6,
// column 4. ScrollUp's arguments are one line, then top 1, left 2, bottom 3, right 2, so only the
// digits in column 2 shift. A repeated pattern is sent expanded, and a form feed is preceded by a
// colour command for 3. ScrollZeroClears needs the s suffix, since its zero bytes would otherwise
// end the string.
INSTANTIATE_TEST_SUITE_P(
    Avatar, OutputPath,
    ::testing::Values(PathCase{.name = "UnknownCommandIsText",
                               .terminal = Terminal::avatar,
                               .output = "\x16\x0fZ",
                               .sent = "\x16\x0fZ",
                               .rows = {{1, "\x16\x0fZ"}},
                               .x = 4,
                               .y = 1},
                      PathCase{.name = "LoneCtrlVWaits",
                               .terminal = Terminal::avatar,
                               .output = "\x16",
                               .sent = "",
                               .rows = {{1, ""}},
                               .x = 1,
                               .y = 1},
                      // The command's first byte ends the block's first eight: text runs are looked
                      // at eight bytes at a time.
                      PathCase{.name = "RepeatCharAfterText",
                               .terminal = Terminal::avatar,
                               .output = "abcdefg\x19"s + "A\x03hijklmnop",
                               .sent = "abcdefg\x19"s + "A\x03hijklmnop",
                               .rows = {{1, "abcdefgAAAhijklmnop"}},
                               .x = 20,
                               .y = 1},
                      PathCase{.name = "RepeatChar",
                               .terminal = Terminal::avatar,
                               .output = "\x19"s + "A\x05",
                               .sent = "\x19"s + "A\x05",
                               .rows = {{1, "AAAAA"}},
                               .x = 6,
                               .y = 1},
                      PathCase{.name = "RepeatPattern",
                               .terminal = Terminal::avatar,
                               .output = "\x16\x19\x02"s + "AB\x03",
                               .sent = "ABABAB",
                               .rows = {{1, "ABABAB"}},
                               .x = 7,
                               .y = 1},
                      PathCase{.name = "FormFeed",
                               .terminal = Terminal::avatar,
                               .setup = "junk\x16\x01\x1e",
                               .output = "\x0c",
                               .sent = "\x16\x01\x03\x0c",
                               .rows = {{1, ""}},
                               .x = 1,
                               .y = 1,
                               .currentAttr = 3},
                      PathCase{.name = "InsertMode",
                               .terminal = Terminal::avatar,
                               .setup = "abcd\x16\x08\x01\x02",
                               .output = "\x16\x09XY",
                               .sent = "\x16\x09XY",
                               .rows = {{1, "aXYbcd"}},
                               .x = 4,
                               .y = 1},
                      PathCase{.name = "InsertModeEndsWithOtherCommands",
                               .terminal = Terminal::avatar,
                               .setup = "abcd\x16\x08\x01\x02\x16\x09",
                               .output = "\x16\x06X",
                               .sent = "\x16\x06X",
                               .rows = {{1, "abXd"}},
                               .x = 4,
                               .y = 1},
                      PathCase{.name = "InsertModeSurvivesRepeat",
                               .terminal = Terminal::avatar,
                               .setup = "abcd\x16\x08\x01\x02\x16\x09",
                               .output = "\x19Z\x03",
                               .sent = "\x19Z\x03",
                               .rows = {{1, "aZZZbcd"}},
                               .x = 5,
                               .y = 1},
                      PathCase{.name = "SetAttributeDropsBlink",
                               .terminal = Terminal::avatar,
                               .output = "\x16\x01\x9e",
                               .sent = "\x16\x01\x9e",
                               .x = 1,
                               .y = 1,
                               .currentAttr = 0x1E},
                      PathCase{.name = "Blink",
                               .terminal = Terminal::avatar,
                               .setup = "\x16\x01\x1e",
                               .output = "\x16\x02",
                               .sent = "\x16\x02",
                               .x = 1,
                               .y = 1,
                               .currentAttr = 0x9E},
                      PathCase{.name = "Moves",
                               .terminal = Terminal::avatar,
                               .setup = "\x16\x08\x05\x05",
                               .output = "\x16\x03\x16\x05\x16\x05\x16\x04\x16\x04\x16\x06",
                               .sent = "\x16\x03\x16\x05\x16\x05\x16\x04\x16\x04\x16\x06",
                               .x = 4,
                               .y = 6},
                      PathCase{.name = "MoveOffScreenIgnored",
                               .terminal = Terminal::avatar,
                               .output = "\x16\x03\x16\x05",
                               .sent = "\x16\x03\x16\x05",
                               .x = 1,
                               .y = 1},
                      PathCase{.name = "ClearToEndOfLine",
                               .terminal = Terminal::avatar,
                               .setup = "abcdef\x16\x08\x01\x03",
                               .output = "\x16\x07",
                               .sent = "\x16\x07",
                               .rows = {{1, "ab"}},
                               .x = 3,
                               .y = 1},
                      PathCase{.name = "DeleteChar",
                               .terminal = Terminal::avatar,
                               .setup = "abcdef\x16\x08\x01\x03",
                               .output = "\x16\x0e",
                               .sent = "\x16\x0e",
                               .rows = {{1, "abdef"}},
                               .x = 3,
                               .y = 1},
                      PathCase{.name = "ScrollUp",
                               .terminal = Terminal::avatar,
                               .setup = "a1\r\nb2\r\nc3\x16\x08\x01\x01",
                               .output = "\x16\x0a\x01\x01\x02\x03\x02",
                               .sent = "\x16\x0a\x01\x01\x02\x03\x02",
                               .rows = {{1, "a2"}, {2, "b3"}, {3, "c"}},
                               .x = 1,
                               .y = 1},
                      PathCase{.name = "ScrollDown",
                               .terminal = Terminal::avatar,
                               .setup = "a1\r\nb2\r\nc3\x16\x08\x01\x01",
                               .output = "\x16\x0b\x01\x01\x02\x03\x02",
                               .sent = "\x16\x0b\x01\x01\x02\x03\x02",
                               .rows = {{1, "a"}, {2, "b1"}, {3, "c2"}},
                               .x = 1,
                               .y = 1},
                      PathCase{.name = "ScrollZeroClears",
                               .terminal = Terminal::avatar,
                               .setup = "a1\r\nb2\r\nc3",
                               .output = "\x16\x0a\x00\x00\x00\x02\x50"s,
                               .sent = "\x16\x0a\x00\x00\x00\x02\x50"s,
                               .rows = {{1, ""}, {2, ""}, {3, "c3"}},
                               .x = 3,
                               .y = 3},
                      PathCase{.name = "PatternTooLongIsNotACommand",
                               .terminal = Terminal::avatar,
                               .output = "\x16\x19\xfcQ",
                               .sent = "Q",
                               .rows = {{1, "Q"}},
                               .x = 2,
                               .y = 1}),
    name);

// Codes run from a backtick to a colon and are turned into the change needed from the present
// state. `X20: from column 7 becomes 13 steps right, and `X-200: stops at column 1. A sign makes a
// move relative, and `G takes the column before the row, so `G+0,-1: goes up one. Colours send
// only what differs: `a255: from grey gives 1;5;47, since the white foreground 7 is already set.
// Going back to 7 takes a full reset, because bright and blink have to be switched off. Malformed
// codes such as "`f1a" stay text.
INSTANTIATE_TEST_SUITE_P(
    Markup, OutputPath,
    ::testing::Values(
        PathCase{.name = "DoubledBacktick",
                 .terminal = Terminal::ansi,
                 .output = "a``b",
                 .sent = "a`b",
                 .rows = {{1, "a`b"}},
                 .x = 4,
                 .y = 1},
        // Past the block's first eight bytes, across the next eight's boundary.
        PathCase{.name = "DoubledBacktickAfterText",
                 .terminal = Terminal::ansi,
                 .output = "abcdefghijklmno``pq",
                 .sent = "abcdefghijklmno`pq",
                 .rows = {{1, "abcdefghijklmno`pq"}},
                 .x = 19,
                 .y = 1},
        PathCase{.name = "BrokenCodeIsLiteral",
                 .terminal = Terminal::ansi,
                 .output = "`f1a",
                 .sent = "`f1a",
                 .rows = {{1, "`f1a"}},
                 .x = 5,
                 .y = 1},
        PathCase{.name = "BacktickBlank",
                 .terminal = Terminal::ansi,
                 .output = "` x",
                 .sent = "` x",
                 .rows = {{1, "` x"}},
                 .x = 4,
                 .y = 1},
        PathCase{.name = "F15",
                 .terminal = Terminal::ansi,
                 .output = "`F15:",
                 .sent = "\x1b[1m",
                 .x = 1,
                 .y = 1,
                 .currentAttr = 0x0F},
        PathCase{.name = "f15",
                 .terminal = Terminal::ansi,
                 .output = "`f15:",
                 .sent = "\x1b[1m",
                 .x = 1,
                 .y = 1,
                 .currentAttr = 0x0F},
        PathCase{.name = "F16Blinks",
                 .terminal = Terminal::ansi,
                 .output = "`F16:",
                 .sent = "\x1b[5;30m",
                 .x = 1,
                 .y = 1,
                 .currentAttr = 0x80},
        PathCase{.name = "B1",
                 .terminal = Terminal::ansi,
                 .output = "`B1:",
                 .sent = "\x1b[44m",
                 .x = 1,
                 .y = 1,
                 .currentAttr = 0x17},
        PathCase{.name = "HighThenLow",
                 .terminal = Terminal::ansi,
                 .output = "`H:`L:",
                 .sent = "\x1b[1m\x1b[0m",
                 .x = 1,
                 .y = 1,
                 .currentAttr = 0x07},
        PathCase{.name = "A255ThenA7",
                 .terminal = Terminal::ansi,
                 .output = "`a255:`a7:",
                 .sent = "\x1b[1;5;47m\x1b[0m",
                 .x = 1,
                 .y = 1,
                 .currentAttr = 0x07},
        PathCase{.name = "GUpOneRow",
                 .terminal = Terminal::ansi,
                 .setup = "\x1b[5;7H",
                 .output = "`G+0,-1:",
                 .sent = "\x1b[1A",
                 .x = 7,
                 .y = 4},
        PathCase{.name = "G00",
                 .terminal = Terminal::ansi,
                 .setup = "\x1b[5;7H",
                 .output = "`G0,0:",
                 .sent = "\x1b[H",
                 .x = 1,
                 .y = 1},
        PathCase{.name = "GWithoutCommaIgnored",
                 .terminal = Terminal::ansi,
                 .setup = "\x1b[5;7H",
                 .output = "`G3:",
                 .sent = "",
                 .x = 7,
                 .y = 5},
        PathCase{.name = "XMinus200",
                 .terminal = Terminal::ansi,
                 .setup = "\x1b[5;7H",
                 .output = "`X-200:",
                 .sent = "\x1b[5H",
                 .x = 1,
                 .y = 5},
        PathCase{.name = "XAbsolute",
                 .terminal = Terminal::ansi,
                 .setup = "\x1b[5;7H",
                 .output = "`X20:",
                 .sent = "\x1b[13C",
                 .x = 20,
                 .y = 5},
        PathCase{.name = "YRelative",
                 .terminal = Terminal::ansi,
                 .setup = "\x1b[5;7H",
                 .output = "`Y+3:",
                 .sent = "\x1b[3B",
                 .x = 7,
                 .y = 8},
        PathCase{.name = "D",
                 .terminal = Terminal::ansi,
                 .output = "`D65,3:",
                 .sent = "AAA",
                 .rows = {{1, "AAA"}},
                 .x = 4,
                 .y = 1},
        PathCase{.name = "DAvatar",
                 .terminal = Terminal::avatar,
                 .output = "`D45,4:",
                 .sent = "\x19-\x04",
                 .rows = {{1, "----"}},
                 .x = 5,
                 .y = 1},
        PathCase{.name = "E",
                 .terminal = Terminal::ansi,
                 .setup = "abcdef\x1b[4D",
                 .output = "`E:",
                 .sent = "\x1b[K",
                 .rows = {{1, "ab"}},
                 .x = 3,
                 .y = 1},
        PathCase{.name = "S",
                 .terminal = Terminal::ansi,
                 .setup = "abc",
                 .output = "`S:",
                 .sent = ":\b \b\x1b[0;36m\x1b[2J\x1b[H",
                 .rows = {{1, ""}},
                 .x = 1,
                 .y = 1,
                 .currentAttr = 3},
        PathCase{.name = "NumbersAfterEIgnored",
                 .terminal = Terminal::ansi,
                 .setup = "abcdef\x1b[4D",
                 .output = "`E99:",
                 .sent = "\x1b[K",
                 .rows = {{1, "ab"}},
                 .x = 3,
                 .y = 1},
        // Ten characters are held; the colon then drops the tenth (the 9 of 00000009).
        PathCase{.name = "TenCharacterLimit",
                 .terminal = Terminal::ansi,
                 .setup = "\x1b[5;7H",
                 .output = "`X000000099:",
                 .sent = "\x1b[7D",
                 .x = 7,
                 .y = 5},
        PathCase{.name = "CodeSplitAcrossWrites",
                 .terminal = Terminal::ansi,
                 .setup = "`F1",
                 .output = "4:",
                 .sent = "\x1b[1;33m",
                 .x = 1,
                 .y = 1,
                 .currentAttr = 0x0E},
        PathCase{.name = "CMidBlockDoesNothing",
                 .terminal = Terminal::ansi,
                 .output = "ab`C:cd",
                 .sent = "abcd",
                 .rows = {{1, "abcd"}},
                 .x = 5,
                 .y = 1}),
    name);

// Nothing but the x may reach this caller, and the cursor must have moved by just that one column.
// Colours are left unchecked here because the local one and the caller's no longer agree.
INSTANTIATE_TEST_SUITE_P(
    MarkupPlain, OutputPath,
    ::testing::Values(
        // Neither ANSI nor AVATAR: code A changes nothing, F and B only the local colour.
        PathCase{.name = "ANothing",
                 .terminal = Terminal::plain,
                 .output = "`A30:x",
                 .sent = "x",
                 .x = 2,
                 .y = 1},
        PathCase{.name = "FLocalOnly",
                 .terminal = Terminal::plain,
                 .output = "`F14:`B1:x",
                 .sent = "x",
                 .x = 2,
                 .y = 1}),
    name);

// Looks at the attributes of the written cells themselves, which the shared test body does not do.
// That is the only way to see a colour that exists locally and is never sent.
TEST(OutputPathPlain, FAndBColourTheLocalScreen) {
  TermSession session(Terminal::plain);
  // The numbers are picked to meet: A30 is 1Eh in decimal, the same colour that F14 (0Eh) and B1
  // (10h) make together. If code A did work here, the a would look just like the b.
  session.output("`A30:a`F14:`B1:b");
  EXPECT_EQ(session.sent(), "ab");
  // attrAt and charAt take the column first and then the row, the reverse of the AVATAR position
  // command. The a keeps the default grey on black.
  EXPECT_EQ(session.attrAt(1, 1), 0x07);
  EXPECT_EQ(session.attrAt(2, 1), 0x1E);
  // No colour was sent, so the record of the caller's colour must stay grey, or later output would
  // be worked out from a colour the caller never got.
  EXPECT_EQ(state.remoteAttr, 0x07);
}

// The fill command is 16h 0Dh, then colour, character, number of rows and number of columns. Here
// that is 1Fh, '*', 2 and 5, starting at the cursor.
TEST(AvatarFill, FillsFromTheCursorAndKeepsIt) {
  TermSession session(Terminal::avatar);
  // Row 4, column 10.
  session.output("\x16\x08\x04\x0a");
  // Discards the positioning command so that the comparison below sees the fill alone.
  session.sent();
  session.output("\x16\x0d\x1f\x2a\x02\x05");
  EXPECT_EQ(session.sent(), "\x16\x0d\x1f\x2a\x02\x05");
  // The loops cover the block and a border one cell wide around it, so a fill that starts early or
  // runs one row or column too far is caught.
  for (int row = 3; row <= 6; ++row)
    for (int column = 9; column <= 15; ++column) {
      // From row 4, two rows end at 4 + 2 - 1 = 5; from column 10, five columns end at 10 + 5 - 1
      // = 14.
      const bool inside = row >= 4 && row <= 5 && column >= 10 && column <= 14;
      EXPECT_EQ(session.charAt(column, row), inside ? '*' : ' ') << column << "," << row;
      if (inside) {
        EXPECT_EQ(session.attrAt(column, row), 0x1F);
      }
    }
  // Unlike printed text, the fill leaves the cursor at the block's top left corner.
  EXPECT_EQ(session.x(), 10);
  EXPECT_EQ(session.y(), 4);
  // The fill's colour stays in force as the current one after the command, on the caller's side
  // too.
  EXPECT_EQ(state.remoteAttr, 0x1F);
}

// Asks for five rows and five columns where far fewer fit: from row 24, column 78 the area would
// reach row 28, column 82. The cells on both sides of each limit are checked, which pins down
// exactly where the area is cut.
TEST(AvatarFill, ClippedAtTheRightAndBottom) {
  TermSession session(Terminal::avatar);
  session.output("\x16\x08\x18\x4e");      // row 24, column 78
  // Command 0Ch takes a colour, rows and columns but no character, unlike 0Dh.
  session.output("\x16\x0c\x9e\x05\x05");  // clear area: blink bit dropped
  // 9Eh without its 80h bit is 1Eh, and that is also the colour the cleared cells get.
  EXPECT_EQ(state.currentAttr, 0x1E);
  EXPECT_EQ(session.attrAt(78, 24), 0x1E);
  EXPECT_EQ(session.attrAt(79, 24), 0x1E);
  EXPECT_EQ(session.attrAt(80, 24), 0x07);  // stops one column short of 80
  EXPECT_EQ(session.attrAt(78, 25), 0x07);  // and one row short of 25
}

}  // namespace
}  // namespace kivo::testing
