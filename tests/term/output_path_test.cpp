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

struct PathCase {
  const char* name;
  Terminal terminal;
  std::string setup;   // written first; what it sends is not checked
  std::string output;  // then written
  std::string sent;
  std::vector<std::pair<int, std::string>> rows;
  int x, y;
  int currentAttr = -1;  // -1: not checked; remoteAttr must then equal it too
};

class OutputPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(OutputPath, CallerAndLocalScreen) {
  const auto& c = GetParam();
  TermSession session(c.terminal);
  session.output(c.setup);
  session.sent();
  session.output(c.output);
  EXPECT_EQ(session.sent(), c.sent);
  for (const auto& [row, text] : c.rows) EXPECT_EQ(session.row(row), text) << "row " << row;
  EXPECT_EQ(session.x(), c.x);
  EXPECT_EQ(session.y(), c.y);
  if (c.currentAttr >= 0) {
    EXPECT_EQ(state.currentAttr, c.currentAttr);
    EXPECT_EQ(state.remoteAttr, c.currentAttr);
  }
}

std::string name(const ::testing::TestParamInfo<PathCase>& info) {
  return info.param.name;
}

const std::string fullRow(80, 'x');

std::string hundredAndTwo() {
  std::string p = "\x1b[";
  for (int i = 0; i < 100; ++i) p += "1;";
  return p + "31;44mQ";
}

INSTANTIATE_TEST_SUITE_P(
    Ansi, OutputPath,
    ::testing::Values(
        PathCase{"ClearWindow",
                 Terminal::ansi,
                 "abc\r\ndef",
                 "\x1b[2J",
                 "\x1b[2J",
                 {{1, ""}, {2, ""}},
                 1,
                 1},
        PathCase{"PositionH", Terminal::ansi, "", "\x1b[5;10H", "\x1b[5;10H", {}, 10, 5},
        PathCase{"PositionF", Terminal::ansi, "", "\x1b[5;10f", "\x1b[5;10f", {}, 10, 5},
        PathCase{"HomeEmpty", Terminal::ansi, "\x1b[5;10H", "\x1b[H", "\x1b[H", {}, 1, 1},
        PathCase{"HomeSemicolon", Terminal::ansi, "\x1b[5;10H", "\x1b[;H", "\x1b[;H", {}, 1, 1},
        PathCase{"BrightRedOnBlue",
                 Terminal::ansi,
                 "",
                 "\x1b[1;31;44mR",
                 "\x1b[1;31;44mR",
                 {{1, "R"}},
                 2,
                 1,
                 0x1C},
        PathCase{"ValuePast255EndsTheSequence",
                 Terminal::ansi,
                 "",
                 "\x1b[300m",
                 "\x1b[300m",
                 {{1, "m"}},
                 2,
                 1,
                 7},
        PathCase{"UpTwo", Terminal::ansi, "\x1b[3;1H", "\x1b[2A", "\x1b[2A", {}, 1, 1},
        PathCase{"SaveAndRestore",
                 Terminal::ansi,
                 "\x1b[4;7H",
                 "\x1b[s\x1b[20;30H\x1b[u",
                 "\x1b[s\x1b[20;30H\x1b[u",
                 {},
                 7,
                 4},
        PathCase{"RestoreBeforeSave", Terminal::ansi, "\x1b[4;7H", "\x1b[u", "\x1b[u", {}, 7, 4},
        PathCase{"NoBracketNeeded",
                 Terminal::ansi,
                 "\x1b[3;1H\x1b[2B",
                 "\x1b"
                 "B",
                 "\x1b"
                 "B",
                 {},
                 1,
                 7},
        PathCase{"ExplicitZeroMovesNothing",
                 Terminal::ansi,
                 "\x1b[3;5H",
                 "\x1b[0D\x1b[0B",
                 "\x1b[0D\x1b[0B",
                 {},
                 5,
                 3},
        PathCase{"RightEdgeWrapsAtOnce",
                 Terminal::ansi,
                 "",
                 fullRow + "y",
                 fullRow + "y",
                 {{1, fullRow}, {2, "y"}},
                 2,
                 2},
        PathCase{"BlinkOffTakesRemoteColours",
                 Terminal::ansi,
                 "\x1b[1;33;44;5m",
                 "\x1b[25m",
                 "\x1b[25m",
                 {},
                 1,
                 1,
                 0x1E},
        PathCase{
            "Underline", Terminal::ansi, "\x1b[1;33;44;5m", "\x1b[4m", "\x1b[4m", {}, 1, 1, 0x11},
        PathCase{"InsertAndDeleteLines",
                 Terminal::ansi,
                 "a\r\nb\r\nc\x1b[2;1H",
                 "\x1b[L\x1b[3M",
                 "\x1b[L\x1b[3M",
                 {{1, "a"}, {2, ""}, {3, ""}},
                 1,
                 2},
        // The 101st and 102nd parameters (31, 44) are dropped: the colour stays grey.
        PathCase{"HundredAndOneParametersDropTheRest",
                 Terminal::ansi,
                 "",
                 hundredAndTwo(),
                 hundredAndTwo(),
                 {{1, "Q"}},
                 2,
                 1,
                 0x0F}),
    name);

INSTANTIATE_TEST_SUITE_P(
    Avatar, OutputPath,
    ::testing::Values(
        PathCase{"UnknownCommandIsText",
                 Terminal::avatar,
                 "",
                 "\x16\x0fZ",
                 "\x16\x0fZ",
                 {{1, "\x16\x0fZ"}},
                 4,
                 1},
        PathCase{"LoneCtrlVWaits", Terminal::avatar, "", "\x16", "", {{1, ""}}, 1, 1},
        // The command's first byte ends the block's first eight: text runs are looked at
        // eight bytes at a time.
        PathCase{"RepeatCharAfterText",
                 Terminal::avatar,
                 "",
                 "abcdefg\x19"
                 "A\x03hijklmnop",
                 "abcdefg\x19"
                 "A\x03hijklmnop",
                 {{1, "abcdefgAAAhijklmnop"}},
                 20,
                 1},
        PathCase{"RepeatChar",
                 Terminal::avatar,
                 "",
                 "\x19"
                 "A\x05",
                 "\x19"
                 "A\x05",
                 {{1, "AAAAA"}},
                 6,
                 1},
        PathCase{"RepeatPattern",
                 Terminal::avatar,
                 "",
                 "\x16\x19\x02"
                 "AB\x03",
                 "ABABAB",
                 {{1, "ABABAB"}},
                 7,
                 1},
        PathCase{"FormFeed",
                 Terminal::avatar,
                 "junk\x16\x01\x1e",
                 "\x0c",
                 "\x16\x01\x03\x0c",
                 {{1, ""}},
                 1,
                 1,
                 3},
        PathCase{"InsertMode",
                 Terminal::avatar,
                 "abcd\x16\x08\x01\x02",
                 "\x16\x09XY",
                 "\x16\x09XY",
                 {{1, "aXYbcd"}},
                 4,
                 1},
        PathCase{"InsertModeEndsWithOtherCommands",
                 Terminal::avatar,
                 "abcd\x16\x08\x01\x02\x16\x09",
                 "\x16\x06X",
                 "\x16\x06X",
                 {{1, "abXd"}},
                 4,
                 1},
        PathCase{"InsertModeSurvivesRepeat",
                 Terminal::avatar,
                 "abcd\x16\x08\x01\x02\x16\x09",
                 "\x19Z\x03",
                 "\x19Z\x03",
                 {{1, "aZZZbcd"}},
                 5,
                 1},
        PathCase{"SetAttributeDropsBlink",
                 Terminal::avatar,
                 "",
                 "\x16\x01\x9e",
                 "\x16\x01\x9e",
                 {},
                 1,
                 1,
                 0x1E},
        PathCase{"Blink", Terminal::avatar, "\x16\x01\x1e", "\x16\x02", "\x16\x02", {}, 1, 1, 0x9E},
        PathCase{"Moves",
                 Terminal::avatar,
                 "\x16\x08\x05\x05",
                 "\x16\x03\x16\x05\x16\x05\x16\x04\x16\x04\x16\x06",
                 "\x16\x03\x16\x05\x16\x05\x16\x04\x16\x04\x16\x06",
                 {},
                 4,
                 6},
        PathCase{"MoveOffScreenIgnored",
                 Terminal::avatar,
                 "",
                 "\x16\x03\x16\x05",
                 "\x16\x03\x16\x05",
                 {},
                 1,
                 1},
        PathCase{"ClearToEndOfLine",
                 Terminal::avatar,
                 "abcdef\x16\x08\x01\x03",
                 "\x16\x07",
                 "\x16\x07",
                 {{1, "ab"}},
                 3,
                 1},
        PathCase{"DeleteChar",
                 Terminal::avatar,
                 "abcdef\x16\x08\x01\x03",
                 "\x16\x0e",
                 "\x16\x0e",
                 {{1, "abdef"}},
                 3,
                 1},
        PathCase{"ScrollUp",
                 Terminal::avatar,
                 "a1\r\nb2\r\nc3\x16\x08\x01\x01",
                 "\x16\x0a\x01\x01\x02\x03\x02",
                 "\x16\x0a\x01\x01\x02\x03\x02",
                 {{1, "a2"}, {2, "b3"}, {3, "c"}},
                 1,
                 1},
        PathCase{"ScrollDown",
                 Terminal::avatar,
                 "a1\r\nb2\r\nc3\x16\x08\x01\x01",
                 "\x16\x0b\x01\x01\x02\x03\x02",
                 "\x16\x0b\x01\x01\x02\x03\x02",
                 {{1, "a"}, {2, "b1"}, {3, "c2"}},
                 1,
                 1},
        PathCase{"ScrollZeroClears",
                 Terminal::avatar,
                 "a1\r\nb2\r\nc3",
                 "\x16\x0a\x00\x00\x00\x02\x50"s,
                 "\x16\x0a\x00\x00\x00\x02\x50"s,
                 {{1, ""}, {2, ""}, {3, "c3"}},
                 3,
                 3},
        PathCase{"PatternTooLongIsNotACommand",
                 Terminal::avatar,
                 "",
                 "\x16\x19\xfcQ",
                 "Q",
                 {{1, "Q"}},
                 2,
                 1}),
    name);

INSTANTIATE_TEST_SUITE_P(
    Markup, OutputPath,
    ::testing::Values(
        PathCase{"DoubledBacktick", Terminal::ansi, "", "a``b", "a`b", {{1, "a`b"}}, 4, 1},
        // Past the block's first eight bytes, across the next eight's boundary.
        PathCase{"DoubledBacktickAfterText",
                 Terminal::ansi,
                 "",
                 "abcdefghijklmno``pq",
                 "abcdefghijklmno`pq",
                 {{1, "abcdefghijklmno`pq"}},
                 19,
                 1},
        PathCase{"BrokenCodeIsLiteral", Terminal::ansi, "", "`f1a", "`f1a", {{1, "`f1a"}}, 5, 1},
        PathCase{"BacktickBlank", Terminal::ansi, "", "` x", "` x", {{1, "` x"}}, 4, 1},
        PathCase{"F15", Terminal::ansi, "", "`F15:", "\x1b[1m", {}, 1, 1, 0x0F},
        PathCase{"f15", Terminal::ansi, "", "`f15:", "\x1b[1m", {}, 1, 1, 0x0F},
        PathCase{"F16Blinks", Terminal::ansi, "", "`F16:", "\x1b[5;30m", {}, 1, 1, 0x80},
        PathCase{"B1", Terminal::ansi, "", "`B1:", "\x1b[44m", {}, 1, 1, 0x17},
        PathCase{"HighThenLow", Terminal::ansi, "", "`H:`L:", "\x1b[1m\x1b[0m", {}, 1, 1, 0x07},
        PathCase{
            "A255ThenA7", Terminal::ansi, "", "`a255:`a7:", "\x1b[1;5;47m\x1b[0m", {}, 1, 1, 0x07},
        PathCase{"GUpOneRow", Terminal::ansi, "\x1b[5;7H", "`G+0,-1:", "\x1b[1A", {}, 7, 4},
        PathCase{"G00", Terminal::ansi, "\x1b[5;7H", "`G0,0:", "\x1b[H", {}, 1, 1},
        PathCase{"GWithoutCommaIgnored", Terminal::ansi, "\x1b[5;7H", "`G3:", "", {}, 7, 5},
        PathCase{"XMinus200", Terminal::ansi, "\x1b[5;7H", "`X-200:", "\x1b[5H", {}, 1, 5},
        PathCase{"XAbsolute", Terminal::ansi, "\x1b[5;7H", "`X20:", "\x1b[13C", {}, 20, 5},
        PathCase{"YRelative", Terminal::ansi, "\x1b[5;7H", "`Y+3:", "\x1b[3B", {}, 7, 8},
        PathCase{"D", Terminal::ansi, "", "`D65,3:", "AAA", {{1, "AAA"}}, 4, 1},
        PathCase{"DAvatar", Terminal::avatar, "", "`D45,4:", "\x19-\x04", {{1, "----"}}, 5, 1},
        PathCase{"E", Terminal::ansi, "abcdef\x1b[4D", "`E:", "\x1b[K", {{1, "ab"}}, 3, 1},
        PathCase{
            "S", Terminal::ansi, "abc", "`S:", ":\b \b\x1b[0;36m\x1b[2J\x1b[H", {{1, ""}}, 1, 1, 3},
        PathCase{"NumbersAfterEIgnored",
                 Terminal::ansi,
                 "abcdef\x1b[4D",
                 "`E99:",
                 "\x1b[K",
                 {{1, "ab"}},
                 3,
                 1},
        // Ten characters are held; the colon then drops the tenth (the 9 of 00000009).
        PathCase{
            "TenCharacterLimit", Terminal::ansi, "\x1b[5;7H", "`X000000099:", "\x1b[7D", {}, 7, 5},
        PathCase{
            "CodeSplitAcrossWrites", Terminal::ansi, "`F1", "4:", "\x1b[1;33m", {}, 1, 1, 0x0E},
        PathCase{
            "CMidBlockDoesNothing", Terminal::ansi, "", "ab`C:cd", "abcd", {{1, "abcd"}}, 5, 1}),
    name);

INSTANTIATE_TEST_SUITE_P(
    MarkupPlain, OutputPath,
    ::testing::Values(
        // Neither ANSI nor AVATAR: code A changes nothing, F and B only the local colour.
        PathCase{"ANothing", Terminal::plain, "", "`A30:x", "x", {}, 2, 1},
        PathCase{"FLocalOnly", Terminal::plain, "", "`F14:`B1:x", "x", {}, 2, 1}),
    name);

TEST(OutputPathPlain, FAndBColourTheLocalScreen) {
  TermSession session(Terminal::plain);
  session.output("`A30:a`F14:`B1:b");
  EXPECT_EQ(session.sent(), "ab");
  EXPECT_EQ(session.attrAt(1, 1), 0x07);
  EXPECT_EQ(session.attrAt(2, 1), 0x1E);
  EXPECT_EQ(state.remoteAttr, 0x07);
}

TEST(AvatarFill, FillsFromTheCursorAndKeepsIt) {
  TermSession session(Terminal::avatar);
  session.output("\x16\x08\x04\x0a");
  session.sent();
  session.output("\x16\x0d\x1f\x2a\x02\x05");
  EXPECT_EQ(session.sent(), "\x16\x0d\x1f\x2a\x02\x05");
  for (int row = 3; row <= 6; ++row)
    for (int column = 9; column <= 15; ++column) {
      const bool inside = row >= 4 && row <= 5 && column >= 10 && column <= 14;
      EXPECT_EQ(session.charAt(column, row), inside ? '*' : ' ') << column << "," << row;
      if (inside) {
        EXPECT_EQ(session.attrAt(column, row), 0x1F);
      }
    }
  EXPECT_EQ(session.x(), 10);
  EXPECT_EQ(session.y(), 4);
  EXPECT_EQ(state.remoteAttr, 0x1F);
}

TEST(AvatarFill, ClippedAtTheRightAndBottom) {
  TermSession session(Terminal::avatar);
  session.output("\x16\x08\x18\x4e");      // row 24, column 78
  session.output("\x16\x0c\x9e\x05\x05");  // clear area: blink bit dropped
  EXPECT_EQ(state.currentAttr, 0x1E);
  EXPECT_EQ(session.attrAt(78, 24), 0x1E);
  EXPECT_EQ(session.attrAt(79, 24), 0x1E);
  EXPECT_EQ(session.attrAt(80, 24), 0x07);  // stops one column short of 80
  EXPECT_EQ(session.attrAt(78, 25), 0x07);  // and one row short of 25
}

}  // namespace
}  // namespace kivo::testing
