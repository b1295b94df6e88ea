// The door's line input and hot-key menu with a caller on the simulated driver: the keys the
// caller types, what the caller receives and what the local screen shows.

#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <map>

#include "comm/console_device.h"
#include "comm/fossil_port.h"
#include "comm/text_stream.h"
#include "console/input_monitor.h"
#include "console/menu_keys.h"
#include "platform/sim/sim_modem.h"
#include "support/remote_console.h"
#include "term/vt_reference.h"
#include "util/multitasker.h"

namespace kivo::testing {
namespace {

using ConsoleInputTest = RemoteConsoleTest;

// The caller's editing keys as the bytes they send. The Home and End forms here are those of the
// SyncTERM rows in the key table further down, which also holds the forms of other terminals. Key
// strings below start with a std::string because two char arrays cannot be added to each other.
constexpr char left[] = "\x1b[D";
constexpr char right[] = "\x1b[C";
constexpr char home[] = "\x1b[H";
constexpr char end[] = "\x1b[K";
constexpr char ins[] = "\x1b[2~";
constexpr char del[] = "\x1b[3~";  // the Delete key of PuTTY, xterm and the Linux console

// One editing session and its three expected results: the line returned, the bytes sent and the
// local row. The cases use designated initialisers, which C++ accepts only in the order the
// members are declared, so moving a member here means moving it in the cases too.
struct EditCase {
  const char* name;
  LineField field;
  std::string keys;      // what the caller types
  std::string answer;    // the line the door gets
  std::string received;  // every byte the caller receives
  std::string row;       // the local screen's first row
};

// googletest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of EditCase. Without it a failure message would print the struct as raw bytes.
void PrintTo(const EditCase& c, std::ostream* out) {
  *out << c.name;
}

// Fills a LineField by position, so the arguments must stay in the order of its members. The
// defaults switch each option off: fill 0 draws no field, mask 0 echoes the text itself, an empty
// initial starts with an empty line, and an empty accepted string takes ordinary typing without a
// filter.
LineField field(std::size_t maxLength, std::uint8_t fill = 0, std::uint8_t mask = 0,
                const char* initial = "", const char* accepted = "") {
  return {maxLength, fill, mask, initial, accepted};
}

// Adds GetParam() to the remote console fixture. It is a class of its own because googletest does
// not let TEST_P and TEST_F share one suite, and the plain tests below use ConsoleInputTest.
class LineEditing : public ConsoleInputTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(LineEditing, TheCallerAndTheLocalScreenSeeTheSameLine) {
  const EditCase& c = GetParam();
  // The whole session is typed ahead, since editLine returns only once it has read Enter. The keys
  // of a new case must therefore end in \r, or the call would find nothing to finish on.
  modem.type(c.keys);
  EXPECT_EQ(editLine(c.field).str(), c.answer);
  // Compared byte for byte, so a redraw that looks right on the screen but sends more bytes than
  // needed fails as well.
  EXPECT_EQ(modem.received(), c.received);
  EXPECT_EQ(door.row(1), c.row);
  // cursorRow counts from 0 while door.row counts from 1: the text is in row(1), and a cursor one
  // row below it reads as 1.
  EXPECT_EQ(door.sim.textScreen.cursorRow(), 1);  // Enter leaves the cursor on the next row
  // Nothing typed may be left over. A character refused by a full field or by the accepted set has
  // to be read and dropped, not left for the next input.
  EXPECT_EQ(modem.waiting(), 0u);
}

// The line is redrawn with backspaces and characters alone: a move left sends \b, a move right
// sends the character under the cursor again. In HomeThenDel, Home sends four \b after xabc, Del
// sends abc, a space over the old last cell and four \b, and Enter resends abc to get past the
// text before CR LF. With a fill, an erased cell gets the fill character instead of a space, and
// unused cells stay on the screen: ab in a field of five dots leaves ab... in the row but answers
// ab.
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
                      EditCase{.name = "InsSwitchesToTypingOverAndBack",
                               .field = field(80),
                               .keys = std::string("abc") + home + ins + "XY" + ins + "Z\r",
                               .answer = "XYZc",
                               .received = "abc\b\b\bXYZc\bc\r\n",
                               .row = "XYZc"},
                      EditCase{.name = "AFullFieldIsTypedOver",
                               .field = field(3),
                               .keys = std::string("abc") + home + ins + "X\r",
                               .answer = "Xbc",
                               .received = "abc\b\b\bXbc\r\n",
                               .row = "Xbc"},
                      EditCase{.name = "CtrlGDeletesUnderTheCursor",
                               .field = field(80),
                               .keys = std::string("abc") + left + left + "\x07\r",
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

// The keys come from the local keyboard, yet the caller must receive the same redraws as for keys
// of its own. The line goes from ac to abc by the insert before c, to bc by Home and Del, and to
// bcd by End and d.
TEST_F(ConsoleInputTest, TheSysopEditsWithTheCursorKeysToo) {
  door.sim.simKeyboard.type("ac");
  // typeExtended takes the scan code of a key that has no character, where type takes characters.
  door.sim.simKeyboard.typeExtended(75);  // Left
  door.sim.simKeyboard.type("b");
  door.sim.simKeyboard.typeExtended(71);  // Home
  door.sim.simKeyboard.typeExtended(83);  // Del
  door.sim.simKeyboard.typeExtended(79);  // End
  door.sim.simKeyboard.type("d\r");
  EXPECT_EQ(editLine(field(80)), Text("bcd"));
  // The three \b after the first bc are two steps in one run: one returns from the redrawn c after
  // the insert, and two are Home going from behind b to the start.
  EXPECT_EQ(modem.received(), "ac\bbc\b\b\bbc \b\b\bbcd\r\n");
  EXPECT_EQ(door.row(1), "bcd");
}

// The caller's bytes of a field longer than one write statement holds.
TEST_F(ConsoleInputTest, ALongFieldIsDrawnWhole) {
  modem.type("z\r");
  EXPECT_EQ(editLine(field(255, '.')), Text("z"));
  // 255 fill characters are followed by just as many \b, so the cursor is back on the first cell
  // when z is typed. The dots that z does not cover stay on the screen and are no part of the
  // answer.
  EXPECT_EQ(modem.received(), std::string(255, '.') + std::string(255, '\b') + "z\r\n");
}

// A choice is given in the menu's own spelling, not the caller's: Y typed at a menu of yn gives y.
// An onEnter of 0 means that Enter chooses nothing.
struct MenuCase {
  const char* name;
  const char* keys;  // the menu's keys
  std::uint8_t onEnter;
  std::string typed;
  std::uint8_t choice;
  std::string received;
};

void PrintTo(const MenuCase& c, std::ostream* out) {
  *out << c.name;
}

class MenuChoice : public ConsoleInputTest, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(MenuChoice, OneKeyInEitherCaseChoosesAndIsEchoed) {
  const MenuCase& c = GetParam();
  modem.type(c.typed);
  // menuKey keeps reading until a key of the menu arrives, so the typed string of each case has to
  // contain one, or an Enter where onEnter is set.
  EXPECT_EQ(menuKey(c.keys, c.onEnter), c.choice);
  EXPECT_EQ(modem.received(), c.received);
  // The local row is the received text without its closing CR LF. The subtraction needs an
  // expected string of at least two bytes; with a shorter one the unsigned size would wrap round
  // and substr would take the whole string.
  EXPECT_EQ(door.row(1), c.received.substr(0, c.received.size() - 2));
  EXPECT_EQ(modem.waiting(), 0u);
}

// Each case ends with a single echoed key, whatever came before it. In OtherKeysAreIgnored the
// typed x, 1 and space are dropped, then the cursor key ESC [ A is dropped as a whole, and q is
// folded to Q. In EnterIsNoChoiceWithoutADefault the \r is passed over without an echo and n is
// chosen.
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

// The keys of callers' terminals as each sends them with its default settings. The cursor keys
// come in their normal form (ESC [ A) and, where a terminal has one, the application form that
// a program may switch on (ESC O A).
enum class Does { none, toStart, toEnd, remove, back, on, erase, overtype };

// One key of one terminal. The name becomes part of the test's name, so it must be unique in the
// table and hold only letters, digits and underscores. The value of does selects the expected line
// in the editing test; the menu test uses sent alone.
struct TerminalKey {
  const char* name;  // terminal and key
  std::string sent;
  Does does;
};

void PrintTo(const TerminalKey& c, std::ostream* out) {
  *out << c.name;
}

// clang-format off
const TerminalKey terminalKeys[] = {
    {"PuttyF1", "\x1b[11~", Does::none},            {"PuttyF2", "\x1b[12~", Does::none},
    {"PuttyF3", "\x1b[13~", Does::none},            {"PuttyF4", "\x1b[14~", Does::none},
    {"PuttyF5", "\x1b[15~", Does::none},            {"PuttyF6", "\x1b[17~", Does::none},
    {"PuttyF7", "\x1b[18~", Does::none},            {"PuttyF8", "\x1b[19~", Does::none},
    {"PuttyF9", "\x1b[20~", Does::none},            {"PuttyF10", "\x1b[21~", Does::none},
    {"PuttyF11", "\x1b[23~", Does::none},           {"PuttyF12", "\x1b[24~", Does::none},
    {"PuttyHome", "\x1b[1~", Does::toStart},        {"PuttyEnd", "\x1b[4~", Does::toEnd},
    {"PuttyInsert", "\x1b[2~", Does::overtype},     {"PuttyDelete", "\x1b[3~", Does::remove},
    {"PuttyPgUp", "\x1b[5~", Does::none},           {"PuttyPgDn", "\x1b[6~", Does::none},
    {"PuttyUp", "\x1b[A", Does::none},              {"PuttyDown", "\x1b[B", Does::none},
    {"PuttyRight", "\x1b[C", Does::on},             {"PuttyLeft", "\x1b[D", Does::back},
    {"PuttyAppUp", "\x1bOA", Does::none},           {"PuttyAppDown", "\x1bOB", Does::none},
    {"PuttyAppRight", "\x1bOC", Does::on},          {"PuttyAppLeft", "\x1bOD", Does::back},
    {"PuttyBackspace", "\x7f", Does::erase},

    {"XtermF1", "\x1bOP", Does::none},              {"XtermF2", "\x1bOQ", Does::none},
    {"XtermF3", "\x1bOR", Does::none},              {"XtermF4", "\x1bOS", Does::none},
    {"XtermF5", "\x1b[15~", Does::none},            {"XtermF6", "\x1b[17~", Does::none},
    {"XtermF7", "\x1b[18~", Does::none},            {"XtermF8", "\x1b[19~", Does::none},
    {"XtermF9", "\x1b[20~", Does::none},            {"XtermF10", "\x1b[21~", Does::none},
    {"XtermF11", "\x1b[23~", Does::none},           {"XtermF12", "\x1b[24~", Does::none},
    {"XtermHome", "\x1b[H", Does::toStart},         {"XtermEnd", "\x1b[F", Does::toEnd},
    {"XtermAppHome", "\x1bOH", Does::toStart},      {"XtermAppEnd", "\x1bOF", Does::toEnd},
    {"XtermInsert", "\x1b[2~", Does::overtype},     {"XtermDelete", "\x1b[3~", Does::remove},
    {"XtermPgUp", "\x1b[5~", Does::none},           {"XtermPgDn", "\x1b[6~", Does::none},
    {"XtermUp", "\x1b[A", Does::none},              {"XtermDown", "\x1b[B", Does::none},
    {"XtermRight", "\x1b[C", Does::on},             {"XtermLeft", "\x1b[D", Does::back},
    {"XtermAppUp", "\x1bOA", Does::none},           {"XtermAppDown", "\x1bOB", Does::none},
    {"XtermAppRight", "\x1bOC", Does::on},          {"XtermAppLeft", "\x1bOD", Does::back},
    {"XtermBackspace", "\x7f", Does::erase},

    {"LinuxF1", "\x1b[[A", Does::none},             {"LinuxF2", "\x1b[[B", Does::none},
    {"LinuxF3", "\x1b[[C", Does::none},             {"LinuxF4", "\x1b[[D", Does::none},
    {"LinuxF5", "\x1b[[E", Does::none},             {"LinuxF6", "\x1b[17~", Does::none},
    {"LinuxF7", "\x1b[18~", Does::none},            {"LinuxF8", "\x1b[19~", Does::none},
    {"LinuxF9", "\x1b[20~", Does::none},            {"LinuxF10", "\x1b[21~", Does::none},
    {"LinuxF11", "\x1b[23~", Does::none},           {"LinuxF12", "\x1b[24~", Does::none},
    {"LinuxHome", "\x1b[1~", Does::toStart},        {"LinuxEnd", "\x1b[4~", Does::toEnd},
    {"LinuxInsert", "\x1b[2~", Does::overtype},     {"LinuxDelete", "\x1b[3~", Does::remove},
    {"LinuxPgUp", "\x1b[5~", Does::none},           {"LinuxPgDn", "\x1b[6~", Does::none},
    {"LinuxUp", "\x1b[A", Does::none},              {"LinuxDown", "\x1b[B", Does::none},
    {"LinuxRight", "\x1b[C", Does::on},             {"LinuxLeft", "\x1b[D", Does::back},
    {"LinuxBackspace", "\x7f", Does::erase},

    // SyncTERM in its ANSI-BBS mode: End is the SCO ESC [ K, and its Delete key sends DEL,
    // the byte the others send for Backspace, so that it erases backwards as well.
    {"SynctermF1", "\x1bOP", Does::none},           {"SynctermF2", "\x1bOQ", Does::none},
    {"SynctermF3", "\x1bOR", Does::none},           {"SynctermF4", "\x1bOS", Does::none},
    {"SynctermF5", "\x1bOt", Does::none},           {"SynctermF6", "\x1b[17~", Does::none},
    {"SynctermF7", "\x1b[18~", Does::none},         {"SynctermF8", "\x1b[19~", Does::none},
    {"SynctermF9", "\x1b[20~", Does::none},         {"SynctermF10", "\x1b[21~", Does::none},
    {"SynctermF11", "\x1b[23~", Does::none},        {"SynctermF12", "\x1b[24~", Does::none},
    {"SynctermHome", "\x1b[H", Does::toStart},      {"SynctermEnd", "\x1b[K", Does::toEnd},
    {"SynctermInsert", "\x1b[@", Does::overtype},   {"SynctermDelete", "\x7f", Does::erase},
    {"SynctermPgUp", "\x1b[V", Does::none},         {"SynctermPgDn", "\x1b[U", Does::none},
    {"SynctermUp", "\x1b[A", Does::none},           {"SynctermDown", "\x1b[B", Does::none},
    {"SynctermRight", "\x1b[C", Does::on},          {"SynctermLeft", "\x1b[D", Does::back},
    {"SynctermBackspace", "\b", Does::erase},
};
// clang-format on

// The caller's screen: libvterm reading what the caller received.
std::string callerRow(const std::string& received, int row) {
  // A new emulator starts with an empty screen, so it has to be fed everything the caller received
  // from the beginning; a part of it would put the text in the wrong place.
  VtReference caller;
  caller.feed(received);
  std::string text;
  for (int column = 1; column <= 80; ++column)
    text += static_cast<char>(caller.charAt(column, row));
  // Cuts the blanks at the end so that the result can be compared with door.row. In a row of aXY
  // and 77 blanks the last character found is at 2, which gives a length of 3. In a blank row the
  // search returns npos, and npos + 1 wraps to 0, which gives an empty string.
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// Both tests of this suite run for each row of terminalKeys: one checks what the key does to a
// line, the other that none of its bytes counts as a menu choice.
class TerminalKeys : public ConsoleInputTest, public ::testing::WithParamInterface<TerminalKey> {};

// "abc", Left, Left, the key, "XY", Enter: XY lands where the key left the cursor.
TEST_P(TerminalKeys, EditTheLineAsTheirNamesSayOrNotAtAll) {
  const TerminalKey& c = GetParam();
  // After the two Lefts the cursor is on b, with text on both sides, so that a deletion forwards,
  // a deletion backwards and a move each leave a different trace. XY then marks the place and
  // shows whether typing inserts or overwrites.
  modem.type(std::string("abc") + left + left + c.sent + "XY\r");
  // The answers follow from abc with the cursor on b. A key that does nothing gives aXYbc; remove
  // takes b and gives aXYc; erase takes a and gives XYbc; overtype lets XY cover b and c and gives
  // aXY. The answers for toStart and back are equal, because one step left of b is already the
  // start.
  const std::map<Does, std::string> answers = {{Does::none, "aXYbc"},  {Does::toStart, "XYabc"},
                                               {Does::toEnd, "abcXY"}, {Does::remove, "aXYc"},
                                               {Does::back, "XYabc"},  {Does::on, "abXYc"},
                                               {Does::erase, "XYbc"},  {Does::overtype, "aXY"}};
  // at() throws for a value that is not in the map, so a new member of Does needs an answer here
  // before a table row can use it.
  const std::string answer = answers.at(c.does);
  EXPECT_EQ(editLine(field(80)).str(), answer);
  // The bytes differ from key to key, so the caller's side is compared as the screen they produce,
  // not as a string.
  EXPECT_EQ(callerRow(modem.received(), 1), answer);
  EXPECT_EQ(door.row(1), answer);
  EXPECT_EQ(modem.waiting(), 0u);
}

// A menu of every printable character but N: a byte of the key taken as typed would choose.
TEST_P(TerminalKeys, ChooseNothingFromAMenu) {
  // Both cases of N are left out because menuKey folds case; N is added once in the call below and
  // is the one answer expected. For PuttyF1, sent as ESC [ 1 1 ~, the characters [, 1 and ~ are
  // all keys of this menu, so a sequence that was not read whole would return [ instead of N.
  std::string everyKeyButN;
  for (char ch = '!'; ch <= '~'; ++ch)
    if (ch != 'N' && ch != 'n') everyKeyButN += ch;
  modem.type(GetParam().sent + "n");
  EXPECT_EQ(menuKey(Text(everyKeyButN + "N")), 'N');
  // An echo of N alone also shows that no byte of the key reached the caller's screen.
  EXPECT_EQ(modem.received(), "N\r\n");
  EXPECT_EQ(modem.waiting(), 0u);
}

// ValuesIn takes the whole table, so a row added to terminalKeys is run by both tests without a
// change here.
INSTANTIATE_TEST_SUITE_P(OfCallers, TerminalKeys, ::testing::ValuesIn(terminalKeys),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// Polls, as a door busy with its output does, until every byte of the caller is queued.
void waitForTheLine(const platform::sim::SimModem& modem) {
  // The loop can end only if simulated time passes inside it, since some bytes are set to arrive
  // at a later tick. pollInput takes in what has arrived, and no key is handed to the door yet, so
  // a test can have its complete input queued before the first read.
  while (modem.waiting() > 0) {
    pollInput();
    releaseTimeSlice();
  }
}

// The Esc key alone, the next key typed a fifth of a second later, both waiting before the door
// reads them: the key after Esc is a key, not the rest of a sequence.
TEST_F(ConsoleInputTest, AKeyTypedAfterALoneEscIsAKey) {
  // The second argument of arrive is a tick of the simulated clock, not a delay. Four ticks are
  // 220 ms, so a tick counts as 55 ms.
  modem.arrive("\x1b", 0);
  modem.arrive("O", 4);  // 220 ms
  waitForTheLine(modem);
  // ESC O is how the application cursor keys and some function keys begin. O is chosen only if the
  // pause between the two bytes still counts after both have been queued, not just while they come
  // in.
  EXPECT_EQ(menuKey("NOQ"), 'O');
  // The clock has moved on by now, so the ticks of the second half are worked out from the current
  // one; the 0 and 4 used above would already be past.
  modem.arrive("\x1b", door.sim.simClock.elapsedTicks());
  modem.arrive("[3~\r", door.sim.simClock.elapsedTicks() + 4);
  waitForTheLine(modem);
  // Straight after ESC these bytes would be the Delete key and the line would stay empty. Typed
  // four ticks later they are three ordinary characters, and the lone Esc adds nothing to the
  // line.
  EXPECT_EQ(editLine(field(80)).str(), "[3~");
}

// The sysop types while the rest of the caller's F1 (ESC [ 1 1 ~) is still on its way: the
// sysop's key stays a key, and the caller's bytes stay one sequence.
TEST_F(ConsoleInputTest, ASysopKeyDoesNotJoinACallersSequence) {
  // The sequence is split after ESC [ 1, and its rest comes at tick 6. That gap is longer than the
  // four ticks that part a lone Esc from the next key in the test above, yet the bytes must still
  // join, because the sequence has already begun.
  modem.arrive("\x1b[1", 0);
  modem.arrive("1~\r", 6);
  door.sim.simClock.onAdvance = [this](std::uint64_t) {
    // Ticks 0 to 2 are let pass, so the sysop's x falls between the two halves of the caller's
    // key, at a moment when the door is already waiting inside editLine.
    if (door.sim.simClock.elapsedTicks() < 3) return;
    door.sim.simClock.onAdvance = nullptr;
    door.sim.simKeyboard.type("x");
  };
  // If x had ended the caller's sequence, the late 1~ would have been typed into the line. Enter
  // is the last of the caller's bytes, so editLine cannot return before the second half has been
  // read.
  EXPECT_EQ(editLine(field(80)).str(), "x");
  EXPECT_EQ(modem.received(), "x\r\n");
}

}  // namespace
}  // namespace kivo::testing
