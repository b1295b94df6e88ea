// The lightbar menu with a caller on the simulated driver: the keys of a real terminal through
// the kit's key translation and the sysop's keys, what the caller receives, and the local
// screen's cells, for ANSI, AVATAR and plain callers.

#include "console/lightbar_menu.h"

#include <gtest/gtest.h>

#include <string>

#include "console/hot_keys.h"
#include "state/session_state.h"
#include "support/remote_console.h"
#include "term/colour_cursor.h"
#include "term/vt_reference.h"

namespace kivo::testing {

namespace {

using LightbarTest = RemoteConsoleTest;

// What a CTerm caller's cursor keys send.
constexpr char up[] = "\x1b[A";
constexpr char down[] = "\x1b[B";
constexpr char home[] = "\x1b[H";
constexpr char end[] = "\x1b[K";

enum class Terminal { plain, ansi, avatar };

void useTerminal(Terminal terminal) {
  state.ansi = terminal == Terminal::ansi;
  state.avatar = terminal == Terminal::avatar;
}

// Three entries, the bar yellow on blue.
LightbarMenu notesMenu() {
  return {.entries = {{"New note", 'N'}, {"Read notes", 'R'}, {"Quit", 'Q'}},
          .normal = 0x07,
          .highlight = 0x1E,
          .initial = 0,
          .prompt = {}};
}

struct ScreenCase {
  const char* name;
  Terminal terminal;
  std::string keys;
  std::size_t choice;
  std::string received;
  std::vector<std::string> rows;  // the local screen's rows from the first
};

void PrintTo(const ScreenCase& c, std::ostream* out) {
  *out << c.name;
}

class LightbarScreens : public LightbarTest, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(LightbarScreens, TheCallerAndTheLocalScreenShowTheSameMenu) {
  const ScreenCase& c = GetParam();
  useTerminal(c.terminal);
  modem.type(c.keys);
  EXPECT_EQ(lightbarMenu(notesMenu()), c.choice);
  EXPECT_EQ(modem.received(), c.received);
  for (std::size_t r = 0; r < c.rows.size(); ++r)
    EXPECT_EQ(door.row(static_cast<int>(r) + 1), c.rows[r]) << "row " << r + 1;
  EXPECT_EQ(modem.waiting(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, LightbarScreens,
    ::testing::Values(
        // The bar on the first entry, moved down one, Enter: the old entry back in its colour,
        // the new one in the bar's, the cursor at the start of the bar, then under the menu.
        ScreenCase{.name = "AnsiDownThenEnter",
                   .terminal = Terminal::ansi,
                   .keys = std::string(down) + "\r",
                   .choice = 1,
                   .received = "\x1b[1;33;44mNew note  \x1b[0m\r\nRead notes\r\nQuit      \x1b[H"
                               "New note  \x1b[2H\x1b[1;33;44mRead notes\x1b[0m\x1b[2H\x1b[3H\r\n",
                   .rows = {"New note", "Read notes", "Quit", ""}},
        ScreenCase{.name = "AvatarDownThenEnter",
                   .terminal = Terminal::avatar,
                   .keys = std::string(down) + "\r",
                   .choice = 1,
                   .received = "\x16\x01\x1eNew note  \x16\x01\x07\r\nRead notes\r\nQuit      "
                               "\x16\x08\x01\x01New note  \x16\x08\x02\x01\x16\x01\x1eRead notes"
                               "\x16\x01\x07\x16\x08\x02\x01\x16\x04\r\n",
                   .rows = {"New note", "Read notes", "Quit", ""}},
        ScreenCase{.name = "PlainNumberedList",
                   .terminal = Terminal::plain,
                   .keys = "2",
                   .choice = 1,
                   .received = "1) New note\r\n2) Read notes\r\n3) Quit\r\nSelect: 2\r\n",
                   .rows = {"1) New note", "2) Read notes", "3) Quit", "Select: 2", ""}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

struct KeyCase {
  const char* name;
  Terminal terminal;
  std::string keys;  // what the caller types
  std::size_t choice;
};

void PrintTo(const KeyCase& c, std::ostream* out) {
  *out << c.name;
}

class LightbarKeys : public LightbarTest, public ::testing::WithParamInterface<KeyCase> {};

// The entry chosen is the one the bar stands on at the end, on both screens: its cells are in
// the bar's colour and no other entry's are.
TEST_P(LightbarKeys, TheBarShowsTheEntryChosen) {
  const KeyCase& c = GetParam();
  useTerminal(c.terminal);
  modem.type(c.keys);
  EXPECT_EQ(lightbarMenu(notesMenu()), c.choice);
  for (int entry = 0; entry < 3; ++entry) {
    const std::uint8_t expected = entry == static_cast<int>(c.choice) ? 0x1E : 0x07;
    EXPECT_EQ(door.attrAt(1, entry + 1), expected) << "entry " << entry;
    EXPECT_EQ(door.attrAt(10, entry + 1), expected) << "entry " << entry;
  }
  EXPECT_EQ(modem.waiting(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, LightbarKeys,
    ::testing::Values(
        KeyCase{"EnterTakesTheFirst", Terminal::ansi, "\r", 0},
        KeyCase{"DownDown", Terminal::ansi, std::string(down) + down + "\r", 2},
        KeyCase{"DownGoesRoundToTheTop", Terminal::ansi, std::string(down) + down + down + "\r", 0},
        KeyCase{"UpGoesRoundToTheBottom", Terminal::ansi, std::string(up) + "\r", 2},
        KeyCase{"EndThenUp", Terminal::ansi, std::string(end) + up + "\r", 1},
        KeyCase{"DownThenHome", Terminal::ansi, std::string(down) + home + "\r", 0},
        KeyCase{"AHotKeyChoosesAtOnce", Terminal::ansi, "r", 1},
        KeyCase{"AHotKeyInUpperCase", Terminal::avatar, "Q", 2},
        KeyCase{"OtherKeysAreIgnored", Terminal::ansi, std::string("x5 \x1b[C") + down + "\r", 1},
        KeyCase{"AvatarUpThenEnter", Terminal::avatar, std::string(up) + "\r", 2},
        // Function keys hold hot-key letters and digits (xterm's F2 is ESC O Q, PuTTY's F2
        // ESC [ 1 2 ~, the Linux console's F3 ESC [ [ C): read whole, they choose nothing.
        KeyCase{"FunctionKeysChooseNothing", Terminal::ansi, "\x1bOQ\x1b[12~\x1b[[C\x1bOR\r", 0}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The sysop's Up and Down are the kit's minute keys while the hot keys are on: Home and End
// move the bar from the local keyboard, and a Down gives the caller a minute less instead.
TEST_F(LightbarTest, TheSysopsUpAndDownStayMinuteKeysWhileTheHotKeysAreOn) {
  useTerminal(Terminal::ansi);
  fillHotKeyTable();
  state.exitInfo.minutesLeft() = 30;
  door.sim.simKeyboard.typeExtended(79);  // End
  door.sim.simKeyboard.typeExtended(80);  // Down
  door.sim.simKeyboard.type("\r");
  EXPECT_EQ(lightbarMenu(notesMenu()), 2u);
  EXPECT_EQ(door.attrAt(1, 3), 0x1E);
  EXPECT_EQ(state.exitInfo.minutesLeft(), 29);
}

TEST_F(LightbarTest, TheSysopMovesTheBarWithTheCursorKeysWhenTheHotKeysAreOff) {
  useTerminal(Terminal::ansi);
  fillHotKeyTable();
  state.hotKeysEnabled = false;
  door.sim.simKeyboard.typeExtended(80);  // Down
  door.sim.simKeyboard.typeExtended(80);
  door.sim.simKeyboard.typeExtended(72);  // Up
  door.sim.simKeyboard.type("\r");
  EXPECT_EQ(lightbarMenu(notesMenu()), 1u);
  EXPECT_EQ(door.attrAt(1, 2), 0x1E);
  // The caller saw the bar move with the sysop's keys.
  EXPECT_NE(modem.received().find("\x1b[1;33;44mQuit"), std::string::npos);
}

// The caller's ANSI terminal, read by an independent emulator, shows the bar where the local
// screen does, after every kind of move, over old text and in the door's colour around it.
TEST_F(LightbarTest, TheCallersTerminalShowsWhatTheLocalScreenShows) {
  useTerminal(Terminal::ansi);
  for (int i = 0; i < 4; ++i) writeLine(Text("old text that was on the screen before"));
  moveCursor(1, 2);
  state.currentAttr = 0x0B;
  sendAttribute();
  write(Text("   "));
  modem.type(std::string(down) + down + up + end + home + down + "\r");
  EXPECT_EQ(lightbarMenu(notesMenu()), 1u);
  VtReference caller;
  caller.feed(modem.received());
  EXPECT_EQ(firstDifference(caller, door.sim.textScreen, 23), "");
  EXPECT_EQ(door.attrAt(4, 3), 0x1E);
}

// A menu drawn at the end of the window scrolls it first; the bar still moves on the entries.
TEST_F(LightbarTest, AMenuAtTheBottomScrollsTheScreen) {
  useTerminal(Terminal::ansi);
  for (int i = 0; i < 22; ++i) writeLine(Text("line"));
  modem.type(std::string(down) + "\r");
  EXPECT_EQ(lightbarMenu(notesMenu()), 1u);
  EXPECT_EQ(door.row(21), "New note");
  EXPECT_EQ(door.row(22), "Read notes");
  EXPECT_EQ(door.row(23), "Quit");
  EXPECT_EQ(door.attrAt(1, 22), 0x1E);
  EXPECT_EQ(door.attrAt(1, 21), 0x07);
}

// The menu starts at the cursor's column, and leaves the door's own colour as it was.
TEST_F(LightbarTest, AnIndentedMenuKeepsItsColumnAndTheDoorsColour) {
  useTerminal(Terminal::ansi);
  state.currentAttr = 0x0B;
  sendAttribute();
  write(Text("   "));
  modem.type(std::string(down) + "\r");
  EXPECT_EQ(lightbarMenu(notesMenu()), 1u);
  EXPECT_EQ(door.row(1), "   New note");
  EXPECT_EQ(door.row(2), "   Read notes");
  EXPECT_EQ(door.attrAt(4, 2), 0x1E);
  EXPECT_EQ(door.attrAt(3, 2), 0x07);
  EXPECT_EQ(state.currentAttr, 0x0B);
  EXPECT_EQ(state.remoteAttr, 0x0B);
  EXPECT_EQ(door.sim.textScreen.whereY(), 4);
  EXPECT_EQ(door.sim.textScreen.whereX(), 1);
}

struct PlainCase {
  const char* name;
  std::size_t entries;
  std::string keys;
  std::size_t choice;
  std::string promptLine;  // the prompt's row as the local screen shows it at the end
};

void PrintTo(const PlainCase& c, std::ostream* out) {
  *out << c.name;
}

class PlainList : public LightbarTest, public ::testing::WithParamInterface<PlainCase> {};

TEST_P(PlainList, TheNumberOrTheHotKeyChooses) {
  const PlainCase& c = GetParam();
  useTerminal(Terminal::plain);
  LightbarMenu menu{
      .entries = {}, .normal = 7, .highlight = 0x70, .initial = 0, .prompt = "Your choice: "};
  for (std::size_t i = 0; i < c.entries; ++i)
    menu.entries.push_back({Text("Entry ") + Text::ofChar(static_cast<std::uint8_t>('a' + i)),
                            static_cast<std::uint8_t>('A' + i)});
  modem.type(c.keys);
  EXPECT_EQ(lightbarMenu(menu), c.choice);
  EXPECT_EQ(door.row(static_cast<int>(c.entries) + 1), c.promptLine);
  // Colours and cursor moves need a terminal that knows them: none was sent.
  EXPECT_EQ(modem.received().find('\x1b'), std::string::npos);
  EXPECT_EQ(modem.waiting(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, PlainList,
    ::testing::Values(PlainCase{"ADigitOfAShortList", 3, "3", 2, "Your choice: 3"},
                      PlainCase{"AHotKey", 3, "b", 1, "Your choice: B"},
                      PlainCase{"CursorKeysAndEnterAloneChooseNothing", 3,
                                std::string(down) + "\r" + "1", 0, "Your choice: 1"},
                      PlainCase{"ANumberOutOfTheListIsIgnored", 3, "092", 1, "Your choice: 2"},
                      PlainCase{"TwoDigitsOfALongList", 12, "12", 11, "Your choice: 12"},
                      PlainCase{"OneDigitAndEnterOfALongList", 12, "1\r", 0, "Your choice: 1"},
                      PlainCase{"ADigitNoLongerNumberStartsWith", 12, "7", 6, "Your choice: 7"},
                      PlainCase{"BackspaceTakesADigitBack", 12, "1\b5", 4, "Your choice: 5"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(LightbarTest, AnIndentedPlainListKeepsItsColumn) {
  useTerminal(Terminal::plain);
  write(Text("  "));
  modem.type("q");
  EXPECT_EQ(lightbarMenu(notesMenu()), 2u);
  EXPECT_EQ(modem.received(), "  1) New note\r\n  2) Read notes\r\n  3) Quit\r\n  Select: Q\r\n");
}

// A long label is cut before the last column; the prompt's mark-up is the door's own.
TEST_F(LightbarTest, APlainListCutsALongLabelAndWritesThePromptsMarkup) {
  useTerminal(Terminal::plain);
  LightbarMenu menu{.entries = {{Text(std::string(90, 'x')), 'X'}},
                    .normal = 7,
                    .highlight = 0x70,
                    .initial = 0,
                    .prompt = "`f15:Pick: "};
  modem.type("1");
  EXPECT_EQ(lightbarMenu(menu), 0u);
  EXPECT_EQ(modem.received(), "1) " + std::string(76, 'x') + "\r\nPick: 1\r\n");
  EXPECT_EQ(door.attrAt(1, 2), 0x0F);
}

TEST_F(LightbarTest, APlainListNumbersTenEntriesInOneColumn) {
  useTerminal(Terminal::plain);
  LightbarMenu menu;
  for (int i = 0; i < 10; ++i) menu.entries.push_back({Text("x"), 0});
  modem.type("10\r");
  EXPECT_EQ(lightbarMenu(menu), 9u);
  EXPECT_EQ(door.row(1), " 1) x");
  EXPECT_EQ(door.row(10), "10) x");
  EXPECT_EQ(door.row(11), "Select: 10");
}

}  // namespace
}  // namespace kivo::testing
