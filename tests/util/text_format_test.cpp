/*
 * Pins down the exact results of the text helpers, edge cases included: numbers, padding, blanks,
 * directory endings, capitals, dates, times and direct writes to the screen. Helpers that depend
 * on their arguments alone are checked from tables in plain tests. Those that need a clock, a
 * screen or session state run in a fixture that installs a simulated platform, whose clock the
 * tests set and whose screen memory they compare byte by byte. The last test runs its write inside
 * runProgram and learns of the fatal error through an exit procedure, which leaves it in a
 * variable shared with the test.
 */
#include "util/text_format.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/program_end.h"
#include "platform/ascii.h"
#include "platform/platform.h"
#include "platform/sim/sim_platform.h"
#include "state/session_state.h"
#include "util/multitasker.h"

namespace kivo {
namespace {

// A text from raw bytes, so that bytes 0 and 255 can sit anywhere.
Text bytes(std::initializer_list<std::uint8_t> list) {
  return Text::ofBytes(std::vector<std::uint8_t>(list));
}

class TextFormat : public ::testing::Test {
 protected:
  // The order matters: state is cleared first, and detection comes last so that it runs with the
  // simulated platform in place.
  void SetUp() override {
    resetSessionState();
    platform::install(&sim);
    detectMultitasker();
  }
  // The platform was installed by address and sim dies with the fixture, so the pointer is
  // withdrawn first.
  void TearDown() override { platform::install(nullptr); }

  platform::sim::SimPlatform sim;
};

TEST(TextFormatNumbers, IntToStr) {
  struct Case {
    std::int32_t value;
    const char* expected;
  };
  // Negative values give "0" rather than a signed number, down to the smallest one, so this is no
  // inverse of strToInt below zero.
  const Case cases[] = {
      {0, "0"},
      {7, "7"},
      {10, "10"},
      {1995, "1995"},
      {-7, "0"},
      {std::numeric_limits<std::int32_t>::min(), "0"},
      {std::numeric_limits<std::int32_t>::max(), "2147483647"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(intToStr(c.value), Text(c.expected));
  }
}

TEST(TextFormatPadding, PadAndReplicate) {
  EXPECT_EQ(padLeft("7", 2, '0'), Text("07"));
  // The width is a minimum: a text already that long or longer comes back whole, never cut.
  EXPECT_EQ(padLeft("123", 2, '0'), Text("123"));
  EXPECT_EQ(padLeft("ab", 2, '0'), Text("ab"));
  EXPECT_EQ(padLeft("ab", 0, '0'), Text("ab"));
  EXPECT_EQ(padLeft("", 3, '*'), Text("***"));
  EXPECT_EQ(padRight("ab", 5, '.'), Text("ab..."));
  EXPECT_EQ(padRight("abcdef", 5, '.'), Text("abcdef"));
  EXPECT_EQ(padRight("ab", 0, '.'), Text("ab"));
  EXPECT_EQ(padLeftSpaces("42", 5), Text("   42"));
  EXPECT_EQ(padRightSpaces("42", 5), Text("42   "));
  // The widest field keeps the text at its right end.
  const Text wide = padLeft("xy", 255, '-');
  EXPECT_EQ(wide.length(), 255u);
  // 253 dashes fill positions 0 to 252, which leaves 253 and 254 for the two letters.
  EXPECT_EQ(wide.mid(253), Text("xy"));
  EXPECT_EQ(wide[0], '-');

  EXPECT_EQ(replicate('x', 0), Text());
  EXPECT_EQ(replicate('=', 3), Text("==="));
  // Byte 0 is an ordinary character here: the result is two bytes long, not empty.
  EXPECT_EQ(replicate(0, 2), bytes({0, 0}));
  EXPECT_EQ(replicate('a', 255).length(), 255u);
}

TEST(TextFormatBlanks, TrimTheFourBlankKinds) {
  for (int ch = 0; ch < 256; ++ch) {
    const bool blank = ch == ascii::nul || ch == ascii::tab || ch == ascii::space || ch == 255;
    EXPECT_EQ(isBlankChar(static_cast<std::uint8_t>(ch)), blank) << ch;
  }
  struct Case {
    Text input;
    Text left, right, both;
  };
  // All four kinds of blank stand at both ends, and a space stands between the letters. Trimming
  // must go on through mixed kinds yet leave the inner space alone.
  const Text word = bytes({0, 9, ' ', 255, 'a', ' ', 'b', 255, ' ', 9, 0});
  const Case cases[] = {
      {word, bytes({'a', ' ', 'b', 255, ' ', 9, 0}), bytes({0, 9, ' ', 255, 'a', ' ', 'b'}),
       Text("a b")},
      {Text(std::string(255, ' ')), Text(), Text(), Text()},
      {replicate(255, 40), Text(), Text(), Text()},
      {Text(), Text(), Text(), Text()},
      {Text("x"), Text("x"), Text("x"), Text("x")},
      // Line feed and carriage return are not blanks.
      {bytes({10, 'x', 13}), bytes({10, 'x', 13}), bytes({10, 'x', 13}), bytes({10, 'x', 13})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input.str());
    EXPECT_EQ(trimLeft(c.input), c.left);
    EXPECT_EQ(trimRight(c.input), c.right);
    EXPECT_EQ(trim(c.input), c.both);
  }
}

TEST(TextFormatBlanks, LastChar) {
  // An empty text gives 0, so the result alone does not tell it from a text that ends in byte 0.
  EXPECT_EQ(lastChar(Text()), 0);
  EXPECT_EQ(lastChar("abc"), 'c');
  EXPECT_EQ(lastChar(bytes({'a', 255})), 255);
}

TEST(TextFormatDirectories, AddBackslash) {
  struct Case {
    Text input;
    const char* expected;
  };
  // The blanks go first, then a backslash is added unless the rest is empty or ends in a colon or
  // a backslash. So " C:\BBS " gains one, while "D:" stays as it is.
  const Case cases[] = {
      {Text(), ""},
      {Text("   "), ""},
      {Text("D:"), "D:"},
      {Text("C:\\BBS\\"), "C:\\BBS\\"},
      {Text(" C:\\BBS "), "C:\\BBS\\"},
      {bytes({9, 'R', 'A', 0}), "RA\\"},
      {Text("\\"), "\\"},
      {Text("NODE1"), "NODE1\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input.str());
    EXPECT_EQ(addBackslash(c.input), Text(c.expected));
  }
}

TEST(TextFormatCase, ToUpperCharTable) {
  // The expected table starts as every byte mapped to itself; the letters a to z and then eight
  // accented pairs of code page 437 are laid over it, such as 129 to 154 for u with diaeresis.
  std::array<std::uint8_t, 256> expected{};
  for (int ch = 0; ch < 256; ++ch) expected[ch] = static_cast<std::uint8_t>(ch);
  for (int ch = 'a'; ch <= 'z'; ++ch) expected[ch] = static_cast<std::uint8_t>(ch - 32);
  const std::pair<int, int> pc437[] = {{129, 154}, {130, 144}, {132, 142}, {134, 143},
                                       {135, 128}, {145, 146}, {148, 153}, {164, 165}};
  for (auto [lower, upper] : pc437) expected[lower] = static_cast<std::uint8_t>(upper);
  // Every byte, so that no neighbour of a mapped letter is mapped by mistake.
  for (int ch = 0; ch < 256; ++ch) {
    EXPECT_EQ(toUpperChar(static_cast<std::uint8_t>(ch)), expected[ch]) << ch;
  }
  EXPECT_EQ(toUpperChar(225), 225);  // sharp s has no capital
  EXPECT_EQ(toUpperChar(133), 133);  // a grave stays
}

TEST(TextFormatCase, UpperCase) {
  EXPECT_EQ(upperCase(bytes({'s', 't', 'r', 'a', 225, 'e'})),
            bytes({'S', 'T', 'R', 'A', 225, 'E'}));
  // The brace is byte 123, right after 'z' at 122, so it would change if the letter range ran one
  // too far.
  EXPECT_EQ(upperCase(bytes({129, 'b', 'e', 'r', ' ', 164, '1', '{'})),
            bytes({154, 'B', 'E', 'R', ' ', 165, '1', '{'}));
  EXPECT_EQ(upperCase(Text()), Text());
}

TEST(TextFormatNumbers, StrToInt) {
  struct Case {
    Text input;
    std::int32_t expected;
  };
  // Surrounding blanks are dropped, then one sign and a $ for hexadecimal may lead the digits.
  // Anything malformed or too large gives 0, the same as a real zero. Hexadecimal may fill all 32
  // bits and is then read as signed, so $FFFFFFFF is -1, while decimal 2147483648 is already out
  // of range.
  const Case cases[] = {
      {Text(" 42 "), 42},
      {bytes({9, '-', '1', '7', 255}), -17},
      {Text("+7"), 7},
      {Text("0"), 0},
      {Text("007"), 7},
      {Text("2147483647"), 2147483647},
      {Text("-2147483648"), std::numeric_limits<std::int32_t>::min()},
      {Text("2147483648"), 0},
      {Text("-2147483649"), 0},
      {Text("99999999999999999999"), 0},
      {Text("$1F"), 31},
      {Text("$1f"), 31},
      {Text("$FFFFFFFF"), -1},
      {Text("$80000000"), std::numeric_limits<std::int32_t>::min()},
      {Text("-$1F"), -31},
      {Text("$123456789"), 0},
      {Text("$"), 0},
      {Text("$1G"), 0},
      {Text("42x"), 0},
      {Text("4 2"), 0},
      {Text("0x1F"), 0},
      {Text("1F"), 0},
      {Text(""), 0},
      {Text("   "), 0},
      {Text("+"), 0},
      {Text("-"), 0},
      {Text("+-5"), 0},
      {Text("- 5"), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input.str());
    EXPECT_EQ(strToInt(c.input), c.expected);
  }
}

TEST(TextFormatNumbers, HexByteAndBack) {
  EXPECT_EQ(hexByte(0), Text("00"));
  EXPECT_EQ(hexByte(10), Text("0A"));
  EXPECT_EQ(hexByte(0x9F), Text("9F"));
  EXPECT_EQ(hexByte(255), Text("FF"));
  for (int v = 0; v < 256; ++v) {
    EXPECT_EQ(hexToByte(hexByte(static_cast<std::uint8_t>(v))), v);
  }
  struct Case {
    const char* input;
    std::uint8_t expected;
  };
  // Unlike strToInt, this skips characters that are not hexadecimal digits and keeps the low eight
  // bits: "1g2" reads as 12 hexadecimal, which is 18, and "123" keeps only 23 hexadecimal.
  const Case cases[] = {
      {"1F", 31}, {"1f", 31}, {"1g2", 18},  {"1FF", 255},  {"123", 0x23},
      {"", 0},    {"xyz", 0}, {" 0a ", 10}, {"$7E", 0x7E},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(hexToByte(c.input), c.expected);
  }
}

TEST_F(TextFormat, DateTextAtASetTime) {
  struct Case {
    int year, month, day;
    const char* expected;
  };
  // Month comes first, and the year keeps its last two digits, so 2000 ends in "00".
  const Case cases[] = {
      {2024, 3, 5, "03-05-24"},
      {1995, 12, 25, "12-25-95"},
      {2000, 1, 1, "01-01-00"},
      {2009, 10, 31, "10-31-09"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    sim.simClock.set(c.year, c.month, c.day, 12, 0, 0);
    EXPECT_EQ(dateText(), Text(c.expected));
  }
}

TEST_F(TextFormat, TimeTextFlagCombinations) {
  sim.simClock.set(2024, 3, 5, 9, 5, 7);
  // The clock is set in whole seconds, so the fraction comes from a delay: 330 milliseconds show
  // as 33 hundredths.
  sim.simClock.delay(330);
  EXPECT_EQ(timeText(false, false), Text("09:05"));
  EXPECT_EQ(timeText(true, false), Text("09:05:07"));
  // The flags are independent: without seconds, the hundredths follow the minutes directly and the
  // 7 seconds do not show.
  EXPECT_EQ(timeText(false, true), Text("09:05.33"));
  EXPECT_EQ(timeText(true, true), Text("09:05:07.33"));

  sim.simClock.set(2024, 3, 5, 0, 0, 0);
  EXPECT_EQ(timeText(false, false), Text("00:00"));
  EXPECT_EQ(timeText(true, true), Text("00:00:00.00"));

  sim.simClock.set(2024, 3, 5, 23, 59, 59);
  sim.simClock.delay(990);
  EXPECT_EQ(timeText(true, true), Text("23:59:59.99"));
}

TEST_F(TextFormat, WriteVideoAtClipsAtTheRightEdge) {
  // A reference to the live screen memory, while the next line takes a copy to compare with later.
  auto& memory = sim.textScreen.memory();
  const auto before = memory;
  state.currentAttr = 0x1E;
  writeVideoAt(75, 23, "ABCDEFGHIJ");

  auto expected = before;
  // A row is 80 cells of two bytes, character then attribute. Row 23 starts at 3680 and column 75
  // at 3830; the sixth letter would fall at 3840, the first cell of row 24.
  const std::size_t rowStart = 23 * 160;
  for (int i = 0; i < 5; ++i) {
    expected[rowStart + (75 + i) * 2] = static_cast<std::uint8_t>('A' + i);
    expected[rowStart + (75 + i) * 2 + 1] = 0x1E;
  }
  EXPECT_EQ(memory, expected);  // in particular row 24 does not receive F to J
  // screenRow counts rows from 1, writeVideoAt from 0, so this is the row just written.
  EXPECT_EQ(sim.screenRow(24).substr(75), "ABCDE");
  // The cursor stays where the screen runtime had it.
  EXPECT_EQ(sim.textScreen.cursorColumn(), 0);
  EXPECT_EQ(sim.textScreen.cursorRow(), 0);
}

TEST_F(TextFormat, WriteVideoAtWritesNothingOutsideTheRow) {
  auto& memory = sim.textScreen.memory();
  const auto before = memory;
  state.currentAttr = 0x4F;
  writeVideoAt(10, 5, "");
  // Column 80 of row 5 has the same offset as column 0 of row 6, 960, so an unchecked write would
  // show up there.
  writeVideoAt(80, 5, "XYZ");
  writeVideoAt(200, 24, "XYZ");
  EXPECT_EQ(memory, before);

  // A text longer than the row fills the row and nothing more.
  writeVideoAt(0, 24, Text(std::string(100, '#')));
  for (int column = 0; column < 80; ++column) {
    EXPECT_EQ(sim.textScreen.charAt(column, 24), '#');
    EXPECT_EQ(sim.textScreen.attrAt(column, 24), 0x4F);
  }
  for (std::size_t i = 0; i < 24 * 160; ++i) ASSERT_EQ(memory[i], before[i]) << i;

  writeVideoAt(0, 0, bytes({0, 255, 'q'}));
  EXPECT_EQ(sim.textScreen.charAt(0, 0), 0);
  EXPECT_EQ(sim.textScreen.charAt(1, 0), 255);
  EXPECT_EQ(sim.textScreen.charAt(2, 0), 'q');
  EXPECT_EQ(sim.textScreen.charAt(3, 0), before[3 * 2]);
}

// The exit procedure captures nothing, so it hands its finding to the test through this variable,
// which is reset before the run.
std::optional<FatalError> seenAtExit;

TEST_F(TextFormat, WriteVideoAtBelowTheScreenIsARuntimeError) {
  const auto before = sim.textScreen.memory();
  seenAtExit.reset();
  setExitProcedure([] { seenAtExit = endingOnFatalError(); });
  // Had the write been accepted, halt(0) would end the program with 0, so 255 shows that it was
  // refused.
  const int exitCode = runProgram([] {
    writeVideoAt(0, 25, "oops");
    halt(0);  // not reached when the write is refused
  });
  EXPECT_EQ(exitCode, 255);
  ASSERT_TRUE(seenAtExit.has_value());
  EXPECT_EQ(seenAtExit->code, 255);
  EXPECT_EQ(seenAtExit->location.module, errorModule::textFormat);
  // The refusal comes before any cell is touched.
  EXPECT_EQ(sim.textScreen.memory(), before);

  // Row 24 is the last usable row: no error there.
  EXPECT_EQ(runProgram([] { writeVideoAt(0, 24, "ok"); }), 0);
  EXPECT_EQ(sim.screenRow(25), "ok");
}

}  // namespace
}  // namespace kivo
