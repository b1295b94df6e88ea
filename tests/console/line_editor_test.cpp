// The door's line input and hot-key menu with a caller on the simulated driver: the keys the
// caller types, what the caller receives and what the local screen shows.

#include "console/line_editor.h"

#include <gtest/gtest.h>

#include "comm/console_device.h"
#include "comm/fossil_port.h"
#include "comm/text_stream.h"
#include "console/menu_keys.h"
#include "platform/sim/sim_modem.h"
#include "support/remote_console.h"

namespace kivo::testing {
namespace {

using ConsoleInputTest = RemoteConsoleTest;

// Scripts whole exchanges with the line editor and the menu prompt, and compares the result, the
// exact bytes sent to the caller and the first row of the local screen. The keys are queued before
// the call, since it returns only when Enter or a valid choice has been read. Two tables hold most
// of the cases, and separate tests cover the sysop's own keyboard and a very long field. The
// expected bytes spell out the cursor's path: a backspace moves it left, and text is sent again to
// move it right or to redraw what follows.
constexpr char left[] = "\x1b[D";
constexpr char right[] = "\x1b[C";
constexpr char home[] = "\x1b[H";
// The input monitor turns this sequence into the End key, scan code 0x4F, before the editor sees
// it.
constexpr char end[] = "\x1b[K";
// Joined to other text as a separate string: within one literal, a following letter from a to f
// would be read as part of the hexadecimal escape.
constexpr char del[] = "\x7f";

struct EditCase {
  const char* name;
  LineField field;
  std::string keys;      // what the caller types
  std::string answer;    // the line the door gets
  // Compared byte for byte, so a needless cursor move fails a case even when the line looks right
  // on the screen.
  std::string received;  // every byte the caller receives
  // Given without the blanks that fill the rest of the row; fill characters left by the field do
  // count, as in ab... for a field of five.
  std::string row;       // the local screen's first row
};

// Without this, GoogleTest would print a failing case as a dump of the struct's raw bytes.
void PrintTo(const EditCase& c, std::ostream* out) {
  *out << c.name;
}

// The defaults give the plainest field: a fill or mask of 0 means none, the line starts empty, and
// no list of accepted characters limits the typing.
LineField field(std::size_t maxLength, std::uint8_t fill = 0, std::uint8_t mask = 0,
                const char* initial = "", const char* accepted = "") {
  return {maxLength, fill, mask, initial, accepted};
}

class LineEditing : public ConsoleInputTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(LineEditing, TheCallerAndTheLocalScreenSeeTheSameLine) {
  const EditCase& c = GetParam();
  // All keys have to be waiting before the editor starts, because the test has no chance to type
  // once the call is running.
  modem.type(c.keys);
  // The answer is the text itself, never the mask: pw, a backspace and ! give p! although both
  // screens show just asterisks.
  EXPECT_EQ(editLine(c.field).str(), c.answer);
  // An insert sends the new character and the rest of the line, then steps back. For ac, Left and
  // b the caller gets ac, a backspace, bc and a backspace. Enter first moves to the end of the
  // text by sending c again, so that the line break does not come in the middle.
  EXPECT_EQ(modem.received(), c.received);
  EXPECT_EQ(door.row(1), c.row);
  EXPECT_EQ(door.sim.textScreen.cursorRow(), 1);  // Enter leaves the cursor on the next row
  // Nothing may be left over: an unread part of a cursor sequence would turn up as typing in the
  // next prompt.
  EXPECT_EQ(modem.waiting(), 0u);
}

// A deletion redraws the rest of the line and covers the freed last place with a blank, or with
// the fill character if there is one. For xabc, Home and Del the caller gets four backspaces, then
// abc and a blank, then four backspaces again, and Enter sends abc once more. A field with a fill
// is drawn at full width first, followed by as many backspaces. Keys that cannot act, such as Left
// at the start or a character beyond the maximum, send nothing at all.
INSTANTIATE_TEST_SUITE_P(
    Keys, LineEditing,
    ::testing::Values(EditCase{.name = "Typing",
                               .field = field(80),
                               .keys = "abc\r",
                               .answer = "abc",
                               .received = "abc\r\n",
                               .row = "abc"},
                      EditCase{.name = "AtMostTheMaximum",
                               .field = field(3),
                               .keys = "abcd\r",
                               .answer = "abc",
                               .received = "abc\r\n",
                               .row = "abc"},
                      EditCase{.name = "OnlyAcceptedCharacters",
                               .field = field(8, 0, 0, "", "0123456789"),
                               .keys = "1a2-3 \r",
                               .answer = "123",
                               .received = "123\r\n",
                               .row = "123"},
                      EditCase{.name = "APasswordShowsItsMask",
                               .field = field(8, 0, '*'),
                               .keys = "pw\b!\r",
                               .answer = "p!",
                               .received = "**\b \b*\r\n",
                               .row = "**"},
                      EditCase{.name = "TheDefaultValueIsTakenByEnter",
                               .field = field(20, 0, 0, "John"),
                               .keys = "\r",
                               .answer = "John",
                               .received = "John\r\n",
                               .row = "John"},
                      EditCase{.name = "TheDefaultValueIsEdited",
                               .field = field(20, 0, 0, "John"),
                               .keys = "\b\be\r",
                               .answer = "Joe",
                               .received = "John\b \b\b \be\r\n",
                               .row = "Joe"},
                      EditCase{.name = "ADefaultLongerThanTheFieldIsCut",
                               .field = field(3, 0, 0, "Johnny"),
                               .keys = "\r",
                               .answer = "Joh",
                               .received = "Joh\r\n",
                               .row = "Joh"},
                      EditCase{.name = "LeftThenInsert",
                               .field = field(80),
                               .keys = std::string("ac") + left + "b\r",
                               .answer = "abc",
                               .received = "ac\bbc\bc\r\n",
                               .row = "abc"},
                      EditCase{.name = "HomeThenDel",
                               .field = field(80),
                               .keys = std::string("xabc") + home + del + "\r",
                               .answer = "abc",
                               .received = "xabc\b\b\b\babc \b\b\b\babc\r\n",
                               .row = "abc"},
                      EditCase{.name = "HomeThenEnd",
                               .field = field(80),
                               .keys = std::string("ab") + home + end + "c\r",
                               .answer = "abc",
                               .received = "ab\b\babc\r\n",
                               .row = "abc"},
                      EditCase{.name = "RightMovesOverTheText",
                               .field = field(80),
                               .keys = std::string("abc") + home + right + right + "X\r",
                               .answer = "abXc",
                               .received = "abc\b\b\babXc\bc\r\n",
                               .row = "abXc"},
                      EditCase{.name = "MovesStopAtBothEnds",
                               .field = field(80),
                               .keys = std::string("a") + right + left + left + "b\r",
                               .answer = "ba",
                               .received = "a\bba\ba\r\n",
                               .row = "ba"},
                      EditCase{.name = "BackspaceAtTheStartAndDelAtTheEndDoNothing",
                               .field = field(80),
                               .keys = std::string("ab") + del + home + "\b\r",
                               .answer = "ab",
                               .received = "ab\b\bab\r\n",
                               .row = "ab"},
                      EditCase{.name = "BackspaceInTheMiddle",
                               .field = field(80),
                               .keys = std::string("abc") + left + "\b\r",
                               .answer = "ac",
                               .received = "abc\b\bc \b\bc\r\n",
                               .row = "ac"},
                      EditCase{.name = "TheFieldIsShown",
                               .field = field(5, '.'),
                               .keys = "ab\r",
                               .answer = "ab",
                               .received = ".....\b\b\b\b\bab\r\n",
                               .row = "ab..."},
                      EditCase{.name = "AnErasedPlaceShowsTheFieldAgain",
                               .field = field(4, '_'),
                               .keys = "ab\b\r",
                               .answer = "a",
                               .received = "____\b\b\b\bab\b_\b\r\n",
                               .row = "a___"},
                      EditCase{.name = "AFullFieldTakesNoMore",
                               .field = field(2, '.'),
                               .keys = "abc\r",
                               .answer = "ab",
                               .received = "..\b\bab\r\n",
                               .row = "ab"},
                      EditCase{.name = "ABacktickIsOneCharacter",
                               .field = field(80),
                               .keys = "`\r",
                               .answer = "`",
                               .received = "`\r\n",
                               .row = "`"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(ConsoleInputTest, TheSysopEditsWithTheCursorKeysToo) {
  // These keys come from the local keyboard, yet the caller must still receive each echo and
  // cursor move.
  door.sim.simKeyboard.type("ac");
  door.sim.simKeyboard.typeExtended(75);  // Left
  door.sim.simKeyboard.type("b");
  door.sim.simKeyboard.typeExtended(71);  // Home
  // At this point the line is abc with the cursor on the a, so Del leaves bc.
  door.sim.simKeyboard.typeExtended(83);  // Del
  door.sim.simKeyboard.typeExtended(79);  // End
  door.sim.simKeyboard.type("d\r");
  // End moves behind bc before the d is typed, which gives bcd; had End failed, the d would stand
  // in front.
  EXPECT_EQ(editLine(field(80)), Text("bcd"));
  // In order: ac, one step left, b inserted with c redrawn and a step back, two steps for Home, bc
  // and a blank with three steps back for Del, bc for End, then d and Enter.
  EXPECT_EQ(modem.received(), "ac\bbc\b\b\bbc \b\b\bbcd\r\n");
  EXPECT_EQ(door.row(1), "bcd");
}

// The caller's bytes of a field longer than one write statement holds.
TEST_F(ConsoleInputTest, ALongFieldIsDrawnWhole) {
  modem.type("z\r");
  EXPECT_EQ(editLine(field(255, '.')), Text("z"));
  // All 255 fill characters and all 255 backspaces must arrive. If either run were cut short, the
  // z would not land at the start of the field.
  EXPECT_EQ(modem.received(), std::string(255, '.') + std::string(255, '\b') + "z\r\n");
}

struct MenuCase {
  const char* name;
  // Their case matters: the choice is returned and echoed as it is spelled here, whichever case
  // was typed.
  const char* keys;  // the menu's keys
  // The choice that Enter stands for, or 0 if Enter is to be ignored like any other wrong key.
  std::uint8_t onEnter;
  std::string typed;
  std::uint8_t choice;
  // Holds the echo of the chosen key and a line break. Ignored keys must add nothing to it.
  std::string received;
};

void PrintTo(const MenuCase& c, std::ostream* out) {
  *out << c.name;
}

// Kept apart from the editor's cases because a menu takes a single key and does not wait for
// Enter.
class MenuChoice : public ConsoleInputTest, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(MenuChoice, OneKeyInEitherCaseChoosesAndIsEchoed) {
  const MenuCase& c = GetParam();
  modem.type(c.typed);
  // The typed key is matched without regard to case: n against NQ gives N, and Y against yn gives
  // y.
  EXPECT_EQ(menuKey(c.keys, c.onEnter), c.choice);
  EXPECT_EQ(modem.received(), c.received);
  // The last two characters are the line break, which leaves no mark on the row, so they are cut
  // off before comparing.
  EXPECT_EQ(door.row(1), c.received.substr(0, c.received.size() - 2));
  // Ignored keys have to be read and dropped, not left for the next prompt.
  EXPECT_EQ(modem.waiting(), 0u);
}

// In the case with ignored keys, x, 1, the blank and a whole Up sequence pass without an echo
// before q is accepted as Q. Enter without a default behaves the same way: in the case that types
// Enter and n, only the N is echoed. With Q as the default, Enter echoes Q just as if that key had
// been pressed.
INSTANTIATE_TEST_SUITE_P(Keys, MenuChoice,
                         ::testing::Values(MenuCase{.name = "TheKeyAsTyped",
                                                    .keys = "NQ",
                                                    .onEnter = 0,
                                                    .typed = "Q",
                                                    .choice = 'Q',
                                                    .received = "Q\r\n"},
                                           MenuCase{.name = "ALowerCaseKeyIsFolded",
                                                    .keys = "NQ",
                                                    .onEnter = 0,
                                                    .typed = "n",
                                                    .choice = 'N',
                                                    .received = "N\r\n"},
                                           MenuCase{.name = "AnUpperCaseKeyIsFolded",
                                                    .keys = "yn",
                                                    .onEnter = 0,
                                                    .typed = "Y",
                                                    .choice = 'y',
                                                    .received = "y\r\n"},
                                           MenuCase{.name = "OtherKeysAreIgnored",
                                                    .keys = "NQ",
                                                    .onEnter = 0,
                                                    .typed = "x1 \x1b[Aq",
                                                    .choice = 'Q',
                                                    .received = "Q\r\n"},
                                           MenuCase{.name = "EnterIsNoChoiceWithoutADefault",
                                                    .keys = "NQ",
                                                    .onEnter = 0,
                                                    .typed = "\rn",
                                                    .choice = 'N',
                                                    .received = "N\r\n"},
                                           MenuCase{.name = "EnterTakesTheDefault",
                                                    .keys = "NQ",
                                                    .onEnter = 'Q',
                                                    .typed = "\r",
                                                    .choice = 'Q',
                                                    .received = "Q\r\n"},
                                           MenuCase{.name = "ABacktickKey",
                                                    .keys = "`Q",
                                                    .onEnter = 0,
                                                    .typed = "`",
                                                    .choice = '`',
                                                    .received = "`\r\n"}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace kivo::testing
