/*
 * Feeds terminal input to translateKeys and compares the result with the key bytes a DOS program
 * would read from the BIOS. Input comes as typed characters or as named ncurses keys, and both may
 * be mixed in one sequence. The same key is tested in several forms, since terminals differ in
 * what they send. Unknown or oversized sequences must vanish without swallowing the character that
 * follows.
 */
#include "platform/host/key_translation.h"

#include <gtest/gtest.h>

#include <vector>

namespace kivo::platform::host {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One row of the table; what is printed when the row fails.
struct Case {
  const char* what;
  std::vector<KeyInput> input;
  // An ordinary key is one byte. A special key is two, 0 and then its code, so F1 is 0, 59. Input
  // that is no key gives an empty list.
  Bytes bios;
};

// In these literals a hex escape takes in every hex digit that follows, so Esc before "a" or "1"
// is written as two joined strings.
std::vector<KeyInput> typed(const char* utf8) {
  return typedInputOf(utf8);
}
std::vector<KeyInput> named(const char* name) {
  return {KeyInput::key(name)};
}
// Esc directly before a key stands for Alt: Esc and KEY_F(1) give 0, 104, the same as KEY_F(49).
std::vector<KeyInput> escThen(const char* name) {
  return {KeyInput::typed(0x1B), KeyInput::key(name)};
}

// ncurses numbers function keys in groups of twelve: plain, Shift, Ctrl, then Alt after 48.
// KEY_F(26) is thus 24 + 2, Ctrl-F2, code 95. In raw sequences the second number is the modifier,
// 3 for Alt and 5 for Ctrl, so 1;5 before C is Ctrl-Right.
TEST(KeyTranslation, TerminalInputBecomesBiosKeyCodes) {
  const std::vector<Case> cases = {
      {"letters", typed("aZ5"), {'a', 'Z', '5'}},
      {"Enter", typed("\r"), {13}},
      {"Enter as line feed", typed("\n"), {13}},
      {"ncurses Enter", named("KEY_ENTER"), {13}},
      {"Backspace as DEL", typed("\x7F"), {8}},
      {"Backspace as BS", typed("\b"), {8}},
      {"ncurses Backspace", named("KEY_BACKSPACE"), {8}},
      {"Tab", typed("\t"), {9}},
      {"Esc alone", typed("\x1B"), {27}},
      {"Ctrl-A", typed("\x01"), {1}},
      {"UTF-8 to CP437", typed("\xC3\xA9\xE2\x94\x80"), {0x82, 0xC4}},
      {"not in the code page", typed("\xE4\xB8\x80x"), {'x'}},
      {"F1", named("KEY_F(1)"), {0, 59}},
      {"F10", named("KEY_F(10)"), {0, 68}},
      {"F12", named("KEY_F(12)"), {0, 134}},
      {"Shift-F1", named("KEY_F(13)"), {0, 84}},
      {"Ctrl-F2", named("KEY_F(26)"), {0, 95}},
      {"Alt-F1 as kf49", named("KEY_F(49)"), {0, 104}},
      {"Alt-F10 as kf58", named("KEY_F(58)"), {0, 113}},
      {"Alt-F1 as ESC F1", escThen("KEY_F(1)"), {0, 104}},
      {"Alt-F10 as ESC F10", escThen("KEY_F(10)"), {0, 113}},
      {"Alt-F1 raw xterm", typed("\x1B[1;3P"), {0, 104}},
      {"Alt-F4 raw xterm", typed("\x1B[1;3S"), {0, 107}},
      {"Alt-F5 raw xterm", typed("\x1B[15;3~"), {0, 108}},
      {"Alt-F10 raw xterm", typed("\x1B[21;3~"), {0, 113}},
      {"Alt-F1 as ESC ESC O P", typed("\x1B\x1BOP"), {0, 104}},
      {"F1 raw SS3", typed("\x1BOP"), {0, 59}},
      {"F6 raw", typed("\x1B[17~"), {0, 64}},
      {"F1 Linux console", typed("\x1B[[A"), {0, 59}},
      {"Alt-q", typed("\x1Bq"), {0, 16}},
      {"Alt-P", typed("\x1BP"), {0, 25}},
      {"Alt-a",
       typed("\x1B"
             "a"),
       {0, 30}},
      {"Alt-l", typed("\x1Bl"), {0, 38}},
      {"Alt-z", typed("\x1Bz"), {0, 44}},
      {"Alt-m", typed("\x1Bm"), {0, 50}},
      {"Alt-1",
       typed("\x1B"
             "1"),
       {0, 120}},
      {"Up", named("KEY_UP"), {0, 72}},
      {"Down", named("KEY_DOWN"), {0, 80}},
      {"Left", named("KEY_LEFT"), {0, 75}},
      {"Right", named("KEY_RIGHT"), {0, 77}},
      {"Home", named("KEY_HOME"), {0, 71}},
      {"End", named("KEY_END"), {0, 79}},
      {"PgUp", named("KEY_PPAGE"), {0, 73}},
      {"PgDn", named("KEY_NPAGE"), {0, 81}},
      {"Ins", named("KEY_IC"), {0, 82}},
      {"Del", named("KEY_DC"), {0, 83}},
      {"Up raw", typed("\x1B[A"), {0, 72}},
      {"Home raw", typed("\x1B[1~"), {0, 71}},
      {"End raw SS3", typed("\x1BOF"), {0, 79}},
      {"Del raw", typed("\x1B[3~"), {0, 83}},
      {"PgDn raw", typed("\x1B[6~"), {0, 81}},
      {"Ctrl-Left extended name", named("kLFT5"), {0, 115}},
      {"Alt-Up extended name", named("kUP3"), {0, 152}},
      {"Ctrl-Right raw", typed("\x1B[1;5C"), {0, 116}},
      {"Shift-Tab", named("KEY_BTAB"), {0, 15}},
      {"resize is no key", named("KEY_RESIZE"), {}},
      {"unknown sequence dropped", typed("\x1B[99~x"), {'x'}},
      {"keys in a row",
       {KeyInput::typed('a'), KeyInput::key("KEY_F(2)"), KeyInput::typed('b')},
       {'a', 0, 60, 'b'}},
      {"Esc then Alt-x", typed("\x1B\x1Bx"), {27, 0, 45}},
      // Numbers from the terminal past any int: they saturate, the sequence ends where it ends.
      {"a huge count", typed("\x1B[99999999999A"), {0, 72}},
      {"a huge modifier is none", typed("\x1B[1;99999999999Cx"), {0, 77, 'x'}},
      {"a huge key number", typed("\x1B[99999999999999999999~x"), {'x'}},
      {"huge numbers past the fourth", typed("\x1B[1;5;1;1;99999999999D"), {0, 115}},
      {"a huge function key name", named("KEY_F(99999999999)"), {}},
  };
  // EXPECT rather than ASSERT, so one wrong row does not hide the results of the rows after it.
  for (const Case& c : cases) EXPECT_EQ(translateKeys(c.input), c.bios) << c.what;
}

}  // namespace
}  // namespace kivo::platform::host
