// A door's writes of strings of any length and of formatted text, as the caller receives them.

#include "comm/text_io.h"

#include <gtest/gtest.h>

#include <string>

#include "session/caller.h"
#include "term/term_fixture.h"

namespace kivo::testing {
namespace {

using namespace std::string_literals;

std::string sentFor(const std::string& text, bool line, Terminal terminal = Terminal::ansi) {
  TermSession session(terminal);
  state.exitInfo.userName() = "Jane Roe";
  if (line)
    writeLine(text);
  else
    write(text);
  return session.sent();
}

// What the same bytes send when written as the given texts, each within a Text's length.
std::string sentForTexts(std::initializer_list<std::string> texts, bool line = false) {
  TermSession session(Terminal::ansi);
  state.exitInfo.userName() = "Jane Roe";
  for (const std::string& text : texts) write(Text(text));
  if (line) writeLine();
  return session.sent();
}

TEST(DoorWrites, AStringLongerThanATextReachesTheCallerWhole) {
  std::string text;
  for (int i = 0; i < 70; ++i) text += "line " + std::to_string(i) + " ";
  ASSERT_GT(text.size(), 2 * Text::maxLength);
  EXPECT_EQ(sentFor(text, false, Terminal::plain), text);
  EXPECT_EQ(sentFor(text, true, Terminal::plain), text + "\r\n");
  TermSession session(Terminal::plain);
  write(std::string_view(text).substr(0, 300));
  write(text.c_str());
  EXPECT_EQ(session.sent(), text.substr(0, 300) + text);
}

// A code, a doubled backtick or a macro across the end of a Text's length reads as one, as it
// does in a write of its own.
TEST(DoorWrites, AMarkupCodeOrAMacroAcrossAPiecesEndReadsAsOne) {
  struct Case {
    const char* name;
    std::string head;  // fills the first piece up to the code
    std::string code;
  };
  for (const Case& c : {Case{"colour code", std::string(252, 'a'), "`f14:"},
                        Case{"move", std::string(250, 'a'), "`G10,5:"},
                        Case{"doubled backtick", std::string(254, 'a'), "``"},
                        Case{"caller's name", std::string(254, 'a'),
                             "\x06"
                             "A"},
                        Case{"system macro", std::string(254, 'a'),
                             "\x0B"
                             "W"}}) {
    const std::string tail = "b and the rest";
    EXPECT_EQ(sentFor(c.head + c.code + tail, false), sentForTexts({c.head, c.code + tail}))
        << c.name;
    EXPECT_EQ(sentFor(c.head + c.code + tail, true), sentForTexts({c.head, c.code + tail}, true))
        << c.name;
  }
}

TEST(DoorFormats, FieldsTakeTheArgumentsInTurn) {
  EXPECT_EQ(kivo::format("{} has {} minutes", Text("Jane Roe"), 42), "Jane Roe has 42 minutes");
  EXPECT_EQ(
      kivo::format("{}|{}|{}|{}", "chars", std::string("string"), std::string_view("view"), 'c'),
      "chars|string|view|c");
  EXPECT_EQ(kivo::format("{} {} {} {}", -7, std::uint8_t{200}, 65535u, true), "-7 200 65535 true");
  EXPECT_EQ(kivo::format("{} {}", 2.5, -0.125), "2.5 -0.125");
  EXPECT_EQ(kivo::format("{{{}}} }}{{", 1), "{1} }{");
  EXPECT_EQ(kivo::format("no fields"), "no fields");
}

TEST(DoorFormats, FieldsAlignInTheirWidth) {
  EXPECT_EQ(kivo::format("[{:6}][{:6}]", "ab", 12),
            "[ab    ][    12]");  // text left, numbers right
  EXPECT_EQ(kivo::format("[{:<6}][{:>6}][{:^6}][{:^7}]", 12, "ab", "ab", "ab"),
            "[12    ][    ab][  ab  ][  ab   ]");
  EXPECT_EQ(kivo::format("[{:.>6}][{:0>4}][{:*^5}]", "ab", 7, 'x'), "[....ab][0007][**x**]");
  EXPECT_EQ(kivo::format("[{:2}]", "longer"), "[longer]");  // a width is the least, never a cut
}

TEST(DoorFormats, PrintWritesTheFormattedTextToTheCaller) {
  TermSession session(Terminal::plain);
  state.exitInfo.userName() = "Jane Roe";
  state.exitInfo.minutesLeft() = 42;
  print("{} has {} minutes", caller().name(), caller().minutesLeft());
  printLine(", {} of them", "all");
  const std::string longLine(300, 'x');
  printLine("{}", longLine);
  EXPECT_EQ(session.sent(), "Jane Roe has 42 minutes, all of them\r\n" + longLine + "\r\n");
}

}  // namespace
}  // namespace kivo::testing
