// The door's line input and hot-key menu with a caller on the simulated driver: the keys the
// caller types, what the caller receives and what the local screen shows.

#include "console/line_editor.h"

#include <gtest/gtest.h>

#include "comm/console_device.h"
#include "comm/fossil_port.h"
#include "comm/text_stream.h"
#include "console/menu_keys.h"
#include "platform/sim/sim_modem.h"
#include "support/door_harness.h"

namespace kivo::testing {
namespace {

class ConsoleInputTest : public ::testing::Test {
 protected:
  ConsoleInputTest() {
    bindLocalConsoleStreams();
    modem.attach(door.sim, 0);
    state.started = true;
    state.localMode = false;
    setComPort(0);
    installConsoleDevice();
  }
  ~ConsoleInputTest() override { removeConsoleDevice(); }
  DoorHarness door;
  platform::sim::SimModem modem;
};

constexpr char left[] = "\x1b[D";
constexpr char right[] = "\x1b[C";
constexpr char home[] = "\x1b[H";
constexpr char end[] = "\x1b[K";
constexpr char del[] = "\x7f";

struct EditCase {
  const char* name;
  LineField field;
  std::string keys;      // what the caller types
  std::string answer;    // the line the door gets
  std::string received;  // every byte the caller receives
  std::string row;       // the local screen's first row
};

LineField field(std::size_t maxLength, std::uint8_t fill = 0, std::uint8_t mask = 0,
                const char* initial = "", const char* accepted = "") {
  return {maxLength, fill, mask, initial, accepted};
}

class LineEditing : public ConsoleInputTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(LineEditing, TheCallerAndTheLocalScreenSeeTheSameLine) {
  const EditCase& c = GetParam();
  modem.type(c.keys);
  EXPECT_EQ(editLine(c.field).str(), c.answer);
  EXPECT_EQ(modem.received(), c.received);
  EXPECT_EQ(door.row(1), c.row);
  EXPECT_EQ(door.sim.textScreen.cursorRow(), 1);  // Enter leaves the cursor on the next row
  EXPECT_EQ(modem.waiting(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, LineEditing,
    ::testing::Values(
        EditCase{"Typing", field(80), "abc\r", "abc", "abc\r\n", "abc"},
        EditCase{"AtMostTheMaximum", field(3), "abcd\r", "abc", "abc\r\n", "abc"},
        EditCase{"OnlyAcceptedCharacters", field(8, 0, 0, "", "0123456789"), "1a2-3 \r", "123",
                 "123\r\n", "123"},
        EditCase{"APasswordShowsItsMask", field(8, 0, '*'), "pw\b!\r", "p!", "**\b \b*\r\n", "**"},
        EditCase{"TheDefaultValueIsTakenByEnter", field(20, 0, 0, "John"), "\r", "John", "John\r\n",
                 "John"},
        EditCase{"TheDefaultValueIsEdited", field(20, 0, 0, "John"), "\b\be\r", "Joe",
                 "John\b \b\b \be\r\n", "Joe"},
        EditCase{"ADefaultLongerThanTheFieldIsCut", field(3, 0, 0, "Johnny"), "\r", "Joh",
                 "Joh\r\n", "Joh"},
        EditCase{"LeftThenInsert", field(80), std::string("ac") + left + "b\r", "abc",
                 "ac\bbc\bc\r\n", "abc"},
        EditCase{"HomeThenDel", field(80), std::string("xabc") + home + del + "\r", "abc",
                 "xabc\b\b\b\babc \b\b\b\babc\r\n", "abc"},
        EditCase{"HomeThenEnd", field(80), std::string("ab") + home + end + "c\r", "abc",
                 "ab\b\babc\r\n", "abc"},
        EditCase{"RightMovesOverTheText", field(80),
                 std::string("abc") + home + right + right + "X\r", "abXc", "abc\b\b\babXc\bc\r\n",
                 "abXc"},
        EditCase{"MovesStopAtBothEnds", field(80), std::string("a") + right + left + left + "b\r",
                 "ba", "a\bba\ba\r\n", "ba"},
        EditCase{"BackspaceAtTheStartAndDelAtTheEndDoNothing", field(80),
                 std::string("ab") + del + home + "\b\r", "ab", "ab\b\bab\r\n", "ab"},
        EditCase{"BackspaceInTheMiddle", field(80), std::string("abc") + left + "\b\r", "ac",
                 "abc\b\bc \b\bc\r\n", "ac"},
        EditCase{"TheFieldIsShown", field(5, '.'), "ab\r", "ab", ".....\b\b\b\b\bab\r\n", "ab..."},
        EditCase{"AnErasedPlaceShowsTheFieldAgain", field(4, '_'), "ab\b\r", "a",
                 "____\b\b\b\bab\b_\b\r\n", "a___"},
        EditCase{"AFullFieldTakesNoMore", field(2, '.'), "abc\r", "ab", "..\b\bab\r\n", "ab"},
        EditCase{"ABacktickIsOneCharacter", field(80), "`\r", "`", "`\r\n", "`"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(ConsoleInputTest, TheSysopEditsWithTheCursorKeysToo) {
  door.sim.simKeyboard.type("ac");
  door.sim.simKeyboard.typeExtended(75);  // Left
  door.sim.simKeyboard.type("b");
  door.sim.simKeyboard.typeExtended(71);  // Home
  door.sim.simKeyboard.typeExtended(83);  // Del
  door.sim.simKeyboard.typeExtended(79);  // End
  door.sim.simKeyboard.type("d\r");
  EXPECT_EQ(editLine(field(80)), Text("bcd"));
  EXPECT_EQ(modem.received(), "ac\bbc\b\b\bbc \b\b\bbcd\r\n");
  EXPECT_EQ(door.row(1), "bcd");
}

// The caller's bytes of a field longer than one write statement holds.
TEST_F(ConsoleInputTest, ALongFieldIsDrawnWhole) {
  modem.type("z\r");
  EXPECT_EQ(editLine(field(255, '.')), Text("z"));
  EXPECT_EQ(modem.received(), std::string(255, '.') + std::string(255, '\b') + "z\r\n");
}

struct MenuCase {
  const char* name;
  const char* keys;  // the menu's keys
  std::uint8_t onEnter;
  std::string typed;
  std::uint8_t choice;
  std::string received;
};

class MenuChoice : public ConsoleInputTest, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(MenuChoice, OneKeyInEitherCaseChoosesAndIsEchoed) {
  const MenuCase& c = GetParam();
  modem.type(c.typed);
  EXPECT_EQ(menuKey(c.keys, c.onEnter), c.choice);
  EXPECT_EQ(modem.received(), c.received);
  EXPECT_EQ(door.row(1), c.received.substr(0, c.received.size() - 2));
  EXPECT_EQ(modem.waiting(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, MenuChoice,
    ::testing::Values(MenuCase{"TheKeyAsTyped", "NQ", 0, "Q", 'Q', "Q\r\n"},
                      MenuCase{"ALowerCaseKeyIsFolded", "NQ", 0, "n", 'N', "N\r\n"},
                      MenuCase{"AnUpperCaseKeyIsFolded", "yn", 0, "Y", 'y', "y\r\n"},
                      MenuCase{"OtherKeysAreIgnored", "NQ", 0, "x1 \x1b[Aq", 'Q', "Q\r\n"},
                      MenuCase{"EnterIsNoChoiceWithoutADefault", "NQ", 0, "\rn", 'N', "N\r\n"},
                      MenuCase{"EnterTakesTheDefault", "NQ", 'Q', "\r", 'Q', "Q\r\n"},
                      MenuCase{"ABacktickKey", "`Q", 0, "`", '`', "`\r\n"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace kivo::testing
