// The message editor with a caller on the simulated driver: the keys of a real terminal through
// the kit's key translation and the sysop's keys, the message the door gets, what the caller
// receives and what the local screen shows.

#include "console/message_editor.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "console/hot_keys.h"
#include "state/session_state.h"
#include "support/remote_console.h"
#include "term/colour_cursor.h"
#include "term/vt_reference.h"

namespace kivo::testing {
namespace {

using MessageEditorTest = RemoteConsoleTest;

// What a CTerm caller's keys send.
constexpr char up[] = "\x1b[A";
constexpr char down[] = "\x1b[B";
constexpr char right[] = "\x1b[C";
constexpr char left[] = "\x1b[D";
constexpr char home[] = "\x1b[H";
constexpr char end[] = "\x1b[K";
constexpr char del[] = "\x1b[3~";  // the VT220 Delete of PuTTY and xterm
constexpr char save[] = "\x1a";    // Ctrl-Z

using Lines = std::vector<std::string>;

// An aborted message passes through as nothing and an empty message as an empty list, so the
// comparisons in the tests tell the two apart.
std::optional<Lines> strings(const std::optional<std::vector<Text>>& message) {
  if (!message) return std::nullopt;
  Lines lines;
  for (const Text& line : *message) lines.push_back(line.str());
  return lines;
}

// One run of the editor from its keys to its result. `rows` may name fewer rows than `maxLines`;
// only the rows listed are compared, so a case adds "" where it matters that a row is blank.
struct EditCase {
  const char* name;
  std::size_t maxLines;
  std::size_t width;
  std::string keys;
  std::optional<Lines> message;  // nothing: aborted
  Lines rows;                    // the local screen's rows from the first, at the end
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in a
// failure, where it would otherwise dump the struct's bytes.
void PrintTo(const EditCase& c, std::ostream* out) {
  *out << c.name;
}

class MessageEditing : public MessageEditorTest, public ::testing::WithParamInterface<EditCase> {};

// Runs one `EditCase`. All keys are queued before the editor starts, so each case has to end with
// a key that finishes the message, or the call would go on waiting for one.
TEST_P(MessageEditing, TheDoorGetsTheMessageBothScreensShowed) {
  const EditCase& c = GetParam();
  state.ansi = true;
  modem.type(c.keys);
  EXPECT_EQ(strings(editMessage({.maxLines = c.maxLines, .width = c.width, .initial = {}})),
            c.message);
  // `rows` counts from 0 and `door.row` from 1, hence the + 1 here and in the failure text.
  for (std::size_t r = 0; r < c.rows.size(); ++r)
    EXPECT_EQ(door.row(static_cast<int>(r) + 1), c.rows[r]) << "row " << r + 1;
  // The editor has taken every key, the saving one included, so none is left over for the door's
  // next prompt.
  EXPECT_EQ(modem.waiting(), 0u);
}

// Esc, then a key typed after it: what a person does, the two never arriving together (an
// ESC with a key in one burst is a terminal's Alt key, which types nothing).
struct EscCase {
  const char* name;
  // The first key of this string answers the Esc, and any further ones are ordinary editing.
  std::string later;             // typed 220 ms after the Esc
  std::optional<Lines> message;  // nothing: aborted
};

void PrintTo(const EscCase& c, std::ostream* out) {
  *out << c.name;
}

class EscThenKey : public MessageEditorTest, public ::testing::WithParamInterface<EscCase> {};

TEST_P(EscThenKey, SavesAbortsOrGoesBackToEditing) {
  const EscCase& c = GetParam();
  state.ansi = true;
  // The second argument is a time in clock ticks of about 55 ms. The Esc comes at tick 0 and the
  // rest at tick 4, which gives the 220 ms that make it a lone Esc.
  modem.arrive("abc\x1b", 0);
  modem.arrive(c.later, 4);
  EXPECT_EQ(strings(editMessage({.maxLines = 4, .width = 10, .initial = {}})), c.message);
  EXPECT_EQ(modem.waiting(), 0u);
}

// Both letter cases are used: "s" saves and "A" aborts. In the last case the "x" only answers the
// Esc and is not typed, so "abc" goes on with "d" to "abcd" before Ctrl-Z saves it.
INSTANTIATE_TEST_SUITE_P(Keys, EscThenKey,
                         ::testing::Values(EscCase{"ThenSSaves", "s", Lines{"abc"}},
                                           EscCase{"ThenAAborts", "A", std::nullopt},
                                           EscCase{"ThenAnotherKeyGoesOn", std::string("xd") + save,
                                                   Lines{"abcd"}}));

// Two lines that fit a width of 10 apart but not joined: "hellobig world" has 14 characters, so
// after the join "world" has to wrap down again, leaving "hellobig" with 8.
const std::string typedOut = std::string("hello") + "\r" + "big world";

// The refusals depend on their numbers. With one line of 5, the "f" and "g" after "abcde" have no
// row to wrap to and are dropped. Joining "abc d" and "ef gh" gives "abc def gh", which wraps at 5
// into "abc", "def" and "gh"; that is three lines where two are allowed, so both stay as they
// were. In the Up case the cursor stands after the five letters of "three" and lands after the
// three of "one", so the "X" makes "oneX".
INSTANTIATE_TEST_SUITE_P(
    Keys, MessageEditing,
    ::testing::Values(
        EditCase{"Typing", 4, 10, std::string("abc") + save, Lines{"abc"}, {"abc", "", "", ""}},
        EditCase{"AWordPastTheWidthGoesToTheNextLine",
                 4,
                 10,
                 std::string("hello big world") + save,
                 Lines{"hello big", "world"},
                 {"hello big", "world", "", ""}},
        EditCase{"AWordLongerThanALineIsCut",
                 4,
                 10,
                 std::string("abcdefghijkl") + save,
                 Lines{"abcdefghij", "kl"},
                 {"abcdefghij", "kl"}},
        EditCase{"EnterSplitsTheLine",
                 4,
                 10,
                 std::string("abcd") + left + left + "\r" + save,
                 Lines{"ab", "cd"},
                 {"ab", "cd"}},
        EditCase{"BackspaceJoinsTheLineToTheOneAbove",
                 4,
                 10,
                 std::string("ab\rcd") + home + "\b" + save,
                 Lines{"abcd"},
                 {"abcd", ""}},
        EditCase{"AJoinedLineTooLongWrapsAgain",
                 4,
                 10,
                 typedOut + home + up + down + "\b" + save,
                 Lines{"hellobig", "world"},
                 {"hellobig", "world", ""}},
        EditCase{"DelJoinsTheNextLine",
                 4,
                 10,
                 std::string("ab\rcd") + up + end + del + save,
                 Lines{"abcd"},
                 {"abcd", ""}},
        EditCase{"DelInTheLineTakesTheCharacterUnder",
                 4,
                 10,
                 std::string("abc") + home + del + save,
                 Lines{"bc"},
                 {"bc"}},
        EditCase{"BackspaceInTheLine",
                 4,
                 10,
                 std::string("abc") + left + "\b" + save,
                 Lines{"ac"},
                 {"ac"}},
        EditCase{"LeftInsertsBefore",
                 4,
                 10,
                 std::string("ac") + left + "b" + save,
                 Lines{"abc"},
                 {"abc"}},
        EditCase{"UpKeepsTheColumnWithinTheLine",
                 4,
                 10,
                 std::string("one\rthree") + up + "X" + save,
                 Lines{"oneX", "three"},
                 {"oneX", "three"}},
        EditCase{"DownThenHome",
                 4,
                 10,
                 std::string("one\rtwo") + up + down + home + "X" + save,
                 Lines{"one", "Xtwo"},
                 {"one", "Xtwo"}},
        EditCase{"LeftAtALineStartGoesToTheEndAbove",
                 4,
                 10,
                 std::string("ab\rcd") + home + left + "X" + save,
                 Lines{"abX", "cd"},
                 {"abX", "cd"}},
        EditCase{"RightAtALineEndGoesToTheStartBelow",
                 4,
                 10,
                 std::string("ab\rcd") + up + end + right + "X" + save,
                 Lines{"ab", "Xcd"},
                 {"ab", "Xcd"}},
        EditCase{
            "EmptyLinesAtTheEndAreLeftOut", 4, 10, std::string("a\r\r") + save, Lines{"a"}, {"a"}},
        EditCase{"EnterOnTheLastLineDoesNothing",
                 2,
                 10,
                 std::string("a\rb\rc") + save,
                 Lines{"a", "bc"},
                 {"a", "bc"}},
        EditCase{"AWrapPastTheLastLineIsRefused",
                 1,
                 5,
                 std::string("abcdefg") + save,
                 Lines{"abcde"},
                 {"abcde"}},
        EditCase{"AJoinThatNeedsAnotherLineIsRefused",
                 2,
                 5,
                 std::string("abc d\ref gh") + home + "\b" + save,
                 Lines{"abc d", "ef gh"},
                 {"abc d", "ef gh"}},
        EditCase{
            "ABacktickIsOneCharacter", 4, 10, std::string("a`b") + save, Lines{"a`b"}, {"a`b"}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// `received` is the whole byte stream, compared exactly, so a redundant redraw or cursor move
// fails the case even if the screen ends up right.
struct BytesCase {
  const char* name;
  bool avatar;
  std::string received;
};

void PrintTo(const BytesCase& c, std::ostream* out) {
  *out << c.name;
}

class EditorBytes : public MessageEditorTest, public ::testing::WithParamInterface<BytesCase> {};

// Two rows made and cleared, the typing, the wrap carrying the word down, then the cursor
// under the editor.
TEST_P(EditorBytes, TheCallerSeesEveryChangeOnce) {
  const BytesCase& c = GetParam();
  // Exactly one of the two flags is set, so each case shows one terminal's sequences alone.
  state.ansi = !c.avatar;
  state.avatar = c.avatar;
  modem.type(std::string("ab cd") + save);
  // "ab c" fills the four columns and the "d" would be the fifth character, so the unfinished word
  // "c" leaves the first line and "cd" makes the second.
  EXPECT_EQ(strings(editMessage({.maxLines = 2, .width = 4, .initial = {}})), (Lines{"ab", "cd"}));
  EXPECT_EQ(modem.received(), c.received);
  EXPECT_EQ(door.row(1), "ab");
  EXPECT_EQ(door.row(2), "cd");
  // The editor had rows 1 and 2, so the door's next output starts on row 3 and overwrites nothing
  // of the message.
  EXPECT_EQ(door.sim.textScreen.whereY(), 3);
}

// At the wrap both terminals go back to column 3 of row 1, ANSI by two columns left (`ESC[2D`) and
// Avatar by its row and column command (1, 3). Clearing from there to the row's end removes the
// space and the "c", and only then is "cd" written on row 2. The closing move to row 2 and the CR
// LF put the cursor under the editor.
INSTANTIATE_TEST_SUITE_P(
    Terminals, EditorBytes,
    ::testing::Values(
        BytesCase{"Ansi", false,
                  "\r\n\x1b[H\x1b[K\x1b[2H\x1b[K\x1b[Hab c\x1b[2D\x1b[K\x1b[2Hcd\x1b[2H\r\n"},
        BytesCase{"Avatar", true,
                  "\r\n\x16\x03\x16\x07\x16\x04\x16\x07\x16\x03"
                  "ab c\x16\x08\x01\x03\x16\x07\x16\x08\x02\x01"
                  "cd\x16\x08\x02\x01\r\n"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// A door that switched the sysop's hot keys off, so that Up and Down are no minute keys.
TEST_F(MessageEditorTest, TheSysopEditsWithTheCursorKeysToo) {
  state.ansi = true;
  // The table is filled before the keys are switched off, so what keeps Up and Down for the editor
  // is the `hotKeysEnabled` flag and not an empty table.
  fillHotKeyTable();
  state.hotKeysEnabled = false;
  // Leaves "ac" above "d" with the cursor after the "d". Up, End and Left then put it between "a"
  // and "c" for the "b"; Down, Home and Del take the "d" away, and "e" replaces it.
  door.sim.simKeyboard.type("ac\rd");
  door.sim.simKeyboard.typeExtended(72);  // Up
  door.sim.simKeyboard.typeExtended(79);  // End
  door.sim.simKeyboard.typeExtended(75);  // Left
  door.sim.simKeyboard.type("b");
  door.sim.simKeyboard.typeExtended(80);  // Down
  door.sim.simKeyboard.typeExtended(71);  // Home
  door.sim.simKeyboard.typeExtended(83);  // Del
  door.sim.simKeyboard.type("e\x1a");
  EXPECT_EQ(strings(editMessage({.maxLines = 4, .width = 10, .initial = {}})), (Lines{"abc", "e"}));
  EXPECT_EQ(door.row(1), "abc");
  EXPECT_EQ(door.row(2), "e");
}

// A message longer than the window: the rows follow the cursor, on both screens.
TEST_F(MessageEditorTest, ALongMessageScrollsWithTheCursor) {
  state.ansi = true;
  std::string keys;
  // Makes "L1" to "L24" with a CR between them and none after the last, so the message has 24
  // lines and the cursor ends on the last one.
  for (int i = 1; i <= 24; ++i) keys += (i > 1 ? "\rL" : "L") + std::to_string(i);
  // The save key is added only to the argument, so `keys` stays open for the second half to append
  // to.
  modem.type(keys + save);
  const auto typed = editMessage({.maxLines = 30, .width = 10, .initial = {}});
  ASSERT_TRUE(typed);
  EXPECT_EQ(typed->size(), 24u);
  // 24 lines in a window of 23 rows: the window has moved down by one, so "L1" is out of sight and
  // "L24" is on the bottom row.
  EXPECT_EQ(door.row(1), "L2");
  EXPECT_EQ(door.row(23), "L24");

  // The first editor's rows would otherwise still be on the local screen when the second one
  // starts.
  clearScreen();
  for (int i = 0; i < 23; ++i) keys += up;
  modem.type(keys + save);
  ASSERT_TRUE(editMessage({.maxLines = 30, .width = 10, .initial = {}}));
  EXPECT_EQ(door.row(1), "L1");
  EXPECT_EQ(door.row(23), "L23");
}

// The caller's ANSI terminal, read by an independent emulator, ends with the screen the sysop
// sees: over old text, through wraps, joins, deletes and cursor moves.
TEST_F(MessageEditorTest, TheCallersTerminalShowsWhatTheLocalScreenShows) {
  state.ansi = true;
  for (int i = 0; i < 5; ++i) writeLine(Text("old text that was on the screen before"));
  // Column 1, row 2: the editor starts below the screen's top, so its cursor moves have to count
  // from its own first row, and old text stands above and beneath it.
  moveCursor(1, 2);
  // Bright white on blue, so the editor works in a colour other than the usual light grey on
  // black.
  state.currentAttr = 0x1F;
  sendAttribute();
  // The keys reach each kind of edit in turn. Home, Del and "X" turn "dog" into "Xog" and the two
  // backspaces leave "X"; the second Down has no line to go to; the backspace there takes the "s"
  // of "second". After two times Up, the backspace at the line's start joins the second line to
  // the first and makes them wrap anew, and the CR then splits "foxjumps" after its "f".
  modem.type(std::string("The quick brown fox jumps over the lazy dog\rsecond") + up + home + del +
             "X" + end + "\b\b" + down + down + "\b" + up + up + home + "\b" + left + left + "\r" +
             right + "`" + save);
  const auto typed = editMessage({.maxLines = 6, .width = 20, .initial = {}});
  ASSERT_TRUE(typed);
  VtReference caller;
  // Everything the caller was sent goes in, the old text and the colour change included, since the
  // editor's output only makes sense on top of them.
  caller.feed(modem.received());
  EXPECT_EQ(firstDifference(caller, door.sim.textScreen, 23), "");
  // "The quick brown fox" has 19 characters and fitted the width of 20. Once joined, its last word
  // is "foxjumps", which would need 24, so the whole word moved down.
  EXPECT_EQ(door.row(2), "The quick brown");
}

TEST_F(MessageEditorTest, TheInitialTextIsShownAndEdited) {
  state.ansi = true;
  // Down and End put the cursor after "hi" whether it starts on the first line or the last, so the
  // case does not fix where the editor places it.
  modem.type(std::string(down) + end + "!" + save);
  // "Dear sysop" is exactly 10 characters, the full width, and has to stay one line.
  EXPECT_EQ(strings(editMessage({.maxLines = 4, .width = 10, .initial = {"Dear sysop", "hi"}})),
            (Lines{"Dear sysop", "hi!"}));
  EXPECT_EQ(door.row(1), "Dear sysop");
  EXPECT_EQ(door.row(2), "hi!");
}

// A caller with neither ANSI nor Avatar, where the editor cannot move the cursor. `received` holds
// prompts and echo together, as one exact stream.
struct PlainCase {
  const char* name;
  std::size_t maxLines;
  std::string keys;
  std::optional<Lines> message;
  std::string received;
  // Last and with a default, so that only a case about another width has to name it.
  std::size_t width = 10;
};

void PrintTo(const PlainCase& c, std::ostream* out) {
  *out << c.name;
}

class LineByLine : public MessageEditorTest, public ::testing::WithParamInterface<PlainCase> {};

TEST_P(LineByLine, APlainCallerTypesOneNumberedLineAtATime) {
  const PlainCase& c = GetParam();
  modem.type(c.keys);
  EXPECT_EQ(strings(editMessage({.maxLines = c.maxLines, .width = c.width, .initial = {}})),
            c.message);
  EXPECT_EQ(modem.received(), c.received);
  EXPECT_EQ(modem.waiting(), 0u);
}

// The line numbers are padded to the digits of `maxLines`: with 10 lines the first prompt is " 1:
// ", with 5 it is "1: ". Characters past the width are neither kept nor echoed, so "abcdefghijkl"
// stops at "j". At a width of 79 the prompt "1: " takes 3 columns and leaves 76 for the text. A
// "/s" or "/A" line is echoed but is no part of the message, and filling the last line ends it
// with no empty line after it.
INSTANTIATE_TEST_SUITE_P(
    Keys, LineByLine,
    ::testing::Values(
        PlainCase{"AnEmptyLineSaves", 5, "one\rtwo\r\r", Lines{"one", "two"},
                  "1: one\r\n2: two\r\n3: \r\n"},
        PlainCase{"SlashSSaves", 5, "one\r/s\r", Lines{"one"}, "1: one\r\n2: /s\r\n"},
        PlainCase{"SlashAAborts", 5, "one\r/A\r", std::nullopt, "1: one\r\n2: /A\r\n"},
        PlainCase{"TheLastLineEndsTheMessage", 2, "one\rtwo\r", Lines{"one", "two"},
                  "1: one\r\n2: two\r\n"},
        PlainCase{"ALineIsAsWideAsTheMessage", 10, "abcdefghijkl\r\r", Lines{"abcdefghij"},
                  " 1: abcdefghij\r\n 2: \r\n"},
        PlainCase{"AWideMessageLeavesRoomForTheLineNumber", 3, std::string(80, 'x') + "\r\r",
                  Lines{std::string(76, 'x')}, "1: " + std::string(76, 'x') + "\r\n2: \r\n", 79}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace kivo::testing
