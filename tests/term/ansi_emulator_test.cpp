// The local screen's emulator fed one byte at a time and fed runs of bytes: both show the
// same, from every state its parsing can be in.
#include "term/ansi_emulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "support/emulator_paths.h"

namespace kivo::testing {
namespace {

// Feeds the same bytes to the emulator one at a time and in runs cut at chosen offsets, and
// compares what each leaves behind. Inputs are built as strings, viewed as unsigned bytes and
// replayed through an EmulatorBench. The state and sequence tests take the byte-at-a-time result
// as the reference, and an empty answer from differences() means agreement; the NUL cases check
// written-out cells instead. everyParseState() supplies both the state test and the check that its
// list covers the parser's states. The view returned here owns nothing, so the string must outlive
// it.
std::span<const std::uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Every way the bytes can reach the emulator: one at a time, whole, and cut once at each point.
std::vector<std::vector<std::size_t>> everySingleCut(std::size_t length) {
  std::vector<std::vector<std::size_t>> cuts = {{}};
  // Starting at 1 and stopping below the length keeps both pieces non-empty: 5 bytes give the
  // uncut way and cuts at 1, 2, 3 and 4.
  for (std::size_t at = 1; at < length; ++at) cuts.push_back({at});
  return cuts;
}

struct NulCase {
  const char* name;
  // Built with an explicit length, because a plain literal would end at its first NUL.
  std::string bytes;
  std::string row1;  // from column 1
  std::uint8_t attr;
  // The cursor's column afterwards, counted from 1: the 7 characters of "[31mRED" leave it at 8.
  int x;
};

// GoogleTest finds this by argument lookup and prints the name in place of a dump of the struct's
// bytes.
void PrintTo(const NulCase& c, std::ostream* out) {
  *out << c.name;
}

class NulBeforeBracket : public ::testing::TestWithParam<NulCase> {};

// A NUL shows nothing, and the '[' after it is text, as on the caller's terminal.
TEST_P(NulBeforeBracket, IsNoEscape) {
  const NulCase& c = GetParam();
  const auto bytes = bytesOf(c.bytes);
  EmulatorBench bench;
  const std::vector<std::vector<std::size_t>> ways = everySingleCut(bytes.size());
  // The loop runs one step past the list, and that extra step is the byte-at-a-time pass. Each use
  // of ways[i] sits behind byteAtATime, so the index past the end is not read.
  for (std::size_t i = 0; i <= ways.size(); ++i) {
    const bool byteAtATime = i == ways.size();
    const EmulatorResult r =
        byteAtATime ? bench.byteAtATime({}, bytes) : bench.runs({}, bytes, ways[i]);
    SCOPED_TRACE(byteAtATime       ? "byte at a time"
                 : ways[i].empty() ? "one run"
                                   : "runs cut at " + std::to_string(ways[i][0]));
    // Cells alternate character and attribute from the top left, so column 3 of row 1 is at
    // offsets 4 and 5.
    for (std::size_t column = 0; column < c.row1.size(); ++column) {
      EXPECT_EQ(r.cells[2 * column], static_cast<std::uint8_t>(c.row1[column])) << column + 1;
      EXPECT_EQ(r.cells[2 * column + 1], c.attr) << column + 1;
    }
    // The cell after the text must still be blank, which catches a NUL or a leftover byte drawn as
    // one character too many.
    EXPECT_EQ(r.cells[2 * c.row1.size()], ' ');
    EXPECT_EQ(r.x, c.x);
    EXPECT_EQ(r.y, 1);
  }
}

// The first four cases expect the '[' and what follows as text: in NulInColour the "[0m" is shown,
// so the red set before it stays at 0x04. NulThenEscape is the counterpart: a real escape after a
// NUL still acts and turns the R red.
INSTANTIATE_TEST_SUITE_P(
    Cases, NulBeforeBracket,
    ::testing::Values(NulCase{"NulThenSgr", std::string("\0[31mRED", 8), "[31mRED", 0x07, 8},
                      NulCase{"TextNulThenSgr", std::string("A\0[1mB", 6), "A[1mB", 0x07, 6},
                      NulCase{"TwoNulsThenClear", std::string("\0\0[2J", 5), "[2J", 0x07, 4},
                      NulCase{"NulInColour", std::string("\x1b[31m\0[0mX", 10), "[0mX", 0x04, 5},
                      NulCase{"NulThenEscape", std::string("\0\x1b[31mR", 7), "R", 0x04, 2}),
    [](const ::testing::TestParamInfo<NulCase>& param) { return std::string(param.param.name); });

using Parse = AnsiState::Parse;

// A state the emulator's parsing can be in, and the bytes that lead there.
struct ParseState {
  const char* name;
  Parse parse;  // what the bytes leave the parser in
  std::string prefix;
  // Conditions that the prefix does not set itself, such as insert mode or the status line; left
  // out, they keep their defaults.
  EmulatorStart start = {};
};

void PrintTo(const ParseState& s, std::ostream* out) {
  *out << s.name;
}

class EveryStateEveryByte : public ::testing::TestWithParam<ParseState> {};

// Each byte value after the state's prefix, alone and with a colour change and text after it,
// as runs cut before the byte, after it, or not at all: the same cells, cursor, attribute and
// emulator state as one byte at a time.
TEST_P(EveryStateEveryByte, RunsShowWhatBytesShow) {
  const ParseState& s = GetParam();
  EmulatorBench bench;
  // Proves that the prefix really leads to the state the case claims. A wrong prefix would
  // otherwise pass while testing some other state, so the test stops here.
  ASSERT_STREQ(nameOf(bench.byteAtATime(s.start, bytesOf(s.prefix)).ansi.parse), nameOf(s.parse));
  int failures = 0;
  // The limit is looked at only between byte values, and one value can add six failures (two
  // tails, three ways), so at most 13 are reported.
  for (int b = 0; b < 256 && failures < 8; ++b) {
    // The tail carries no escape of its own: from the text state, byte 27 turns it into a colour
    // change and a red X, while after a letter it is plain text.
    for (const std::string tail : {"", "[31mX"}) {
      const std::string text = s.prefix + static_cast<char>(b) + tail;
      const auto bytes = bytesOf(text);
      const EmulatorResult expected = bench.byteAtATime(s.start, bytes);
      // With an empty prefix the second way cuts at 0, and with an empty tail the third cuts at
      // the very end.
      const std::vector<std::vector<std::size_t>> ways = {
          {}, {s.prefix.size()}, {s.prefix.size() + 1}};
      for (const auto& cuts : ways) {
        const std::string differ = differences(expected, bench.runs(s.start, bytes, cuts));
        if (differ.empty()) continue;
        ++failures;
        ADD_FAILURE() << "byte " << b << " then \"" << tail << "\""
                      << (cuts.empty() ? ", one run" : ", cut at " + std::to_string(cuts[0]))
                      << ":\n"
                      << differ;
      }
    }
  }
}

// The count must not be negative: converted to an unsigned size it would be enormous, and the
// string constructor would throw.
std::string hundred(char c, int count) {
  return std::string(static_cast<std::size_t>(count), c);
}

// One parser state appears under several names when the cursor, attribute, insert mode or gathered
// parameters differ, since those can change what the next byte does. A state added to the parser
// needs an entry here, or EmulatorParseStates fails.
std::vector<ParseState> everyParseState() {
  // The parameter cases sit on limits. After "25" a 5 makes 255, which fits, and a 6 makes 256,
  // which does not; "1;256" is therefore expected to be back in text. Ninety-nine semicolons put
  // the 7 in the hundredth parameter, and a hundred go past it. "7;" is joined on separately
  // because the compiler would read a 7 after \x1b as part of the hex escape.
  return {
      ParseState{"text", Parse::text, ""},
      ParseState{"text in colour", Parse::text, "\x1b[1;44m"},
      ParseState{"text in insert mode", Parse::text, "AB\r", {.insert = true}},
      ParseState{"text at the last column", Parse::text, "\x1b[1;80H"},
      ParseState{"text at the last cell", Parse::text, "\x1b[25;80H"},
      ParseState{"text at the last cell above the status line",
                 Parse::text,
                 "\x1b[23;80H",
                 {.statusLine = true}},
      ParseState{"text in insert mode at the last column",
                 Parse::text,
                 "\x1b[1;79HAB\x1b[1;80H",
                 {.insert = true}},
      ParseState{"after escape", Parse::escape, "\x1b"},
      ParseState{"after escape and an intermediate byte", Parse::ignoredEscape, "\x1b("},
      ParseState{"in an ignored escape sequence after two intermediate bytes", Parse::ignoredEscape,
                 "\x1b(!"},
      ParseState{"after escape, parameters left from a sequence", Parse::escape, "\x1b[1;44m\x1b"},
      ParseState{"after escape, a parameter gathered without a bracket", Parse::escape,
                 std::string("\x1b") + "7;"},
      ParseState{"after escape bracket", Parse::controlSequence, "\x1b["},
      ParseState{"after escape bracket with a saved cursor", Parse::controlSequence,
                 "\x1b[5;10H\x1b[s\x1b["},
      ParseState{"in a parameter", Parse::controlSequence, "\x1b[3"},
      ParseState{"after a semicolon", Parse::controlSequence, "\x1b[1;"},
      ParseState{"a parameter one digit below its largest", Parse::controlSequence, "\x1b[25"},
      ParseState{"a parameter at its largest", Parse::controlSequence, "\x1b[255"},
      ParseState{"in the hundredth parameter", Parse::controlSequence,
                 "\x1b[" + hundred(';', 99) + "7"},
      ParseState{"past the hundredth parameter", Parse::controlSequence,
                 "\x1b[" + hundred(';', 100)},
      ParseState{"after a value too large", Parse::text, "\x1b[1;256"},
      ParseState{"in an ignored control sequence", Parse::ignoredControlSequence, "\x1b[?"},
      ParseState{"in an ignored control sequence after an intermediate byte",
                 Parse::ignoredControlSequence, "\x1b[1 "},
  };
}

INSTANTIATE_TEST_SUITE_P(States, EveryStateEveryByte, ::testing::ValuesIn(everyParseState()),
                         [](const ::testing::TestParamInfo<ParseState>& param) {
                           // Test names may hold no spaces or commas, so only letters and digits
                           // are kept. Two names that differ only in punctuation would collide.
                           std::string name;
                           for (const char* p = param.param.name; *p != 0; ++p)
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           return name;
                         });

// Every final byte after each shape of parameters, the sequence taken whole within a run and
// one byte at a time, from a cursor inside filled rows, in colour, under a full screen and
// above the status line: the same cells, cursor, attribute and emulator state.
TEST(EverySequenceShape, RunsShowWhatBytesShow) {
  // Covers omitted, zero, leading-zero and oversized values, and long lists: 14, 15 and 16
  // semicolons put the 9 in the 15th, 16th and 17th parameter.
  const std::vector<std::string> parameters = {"",
                                               "0",
                                               "1",
                                               "2",
                                               "7",
                                               "25",
                                               "0;0",
                                               ";",
                                               ";5",
                                               "5;",
                                               "1;;3",
                                               "12;40",
                                               "99;99",
                                               "255",
                                               "256",
                                               "1;256",
                                               "25;80",
                                               "0;0;0",
                                               "1;0",
                                               "0;31",
                                               "31;4",
                                               "05",
                                               "5;12",
                                               "1;2;",
                                               "12;3;4",
                                               "12;345",
                                               "2;30;41;5;1",
                                               "1;33;44;25;24;4;27",
                                               "?1",
                                               "1 ",
                                               hundred(';', 14) + "9",
                                               hundred(';', 15) + "9",
                                               hundred(';', 16) + "9"};
  std::string filled = "\x1b[1;33;44m";
  // Rows 10 to 14 are filled with 'k' to 'o', a different letter each, so a shifted or erased row
  // shows. Stopping at 79 columns avoids a wrap.
  for (int row = 10; row <= 14; ++row)
    filled += "\x1b[" + std::to_string(row) + ";1H" + hundred(static_cast<char>('a' + row), 79);
  // The colour now differs from the filling's, and the saved place is inside the rows, so
  // restoring the cursor has a known target.
  filled += "\x1b[0;35m\x1b[12;40H\x1b[s";
  EmulatorBench bench;
  int failures = 0;
  for (const EmulatorStart start : {EmulatorStart{}, EmulatorStart{.statusLine = true}}) {
    for (const std::string& shape : parameters) {
      // These are the 63 bytes that can end a control sequence, '@' to '~'.
      for (int final = 0x40; final <= 0x7E && failures < 8; ++final) {
        const std::string sequence = "\x1b[" + shape + static_cast<char>(final);
        // X records where the first sequence left the cursor and colour; the repeat then acts from
        // that new position, and Y records its result.
        const std::string text = filled + sequence + "X" + sequence + "Y";
        const auto bytes = bytesOf(text);
        const EmulatorResult expected = bench.byteAtATime(start, bytes);
        // Uncut, the sequence lies in the middle of a run; cut after the filling, it begins one.
        for (const std::vector<std::size_t>& cuts :
             {std::vector<std::size_t>{}, std::vector<std::size_t>{filled.size()}}) {
          const std::string differ = differences(expected, bench.runs(start, bytes, cuts));
          if (differ.empty()) continue;
          ++failures;
          ADD_FAILURE() << "ESC [ \"" << shape << "\" " << static_cast<char>(final)
                        << (start.statusLine ? " above the status line" : "") << ":\n"
                        << differ;
        }
      }
    }
  }
}

// Each state the parser has is one the test above starts from.
TEST(EmulatorParseStates, EachIsEnumerated) {
  const std::vector<ParseState> cases = everyParseState();
  // Relies on the states being numbered from 0 without gaps and on nameOf giving null just past
  // the last; a gap would end the loop early.
  for (int k = 0; nameOf(static_cast<Parse>(k)) != nullptr; ++k) {
    const auto parse = static_cast<Parse>(k);
    EXPECT_TRUE(std::any_of(cases.begin(), cases.end(), [parse](const ParseState& c) {
      return c.parse == parse;
    })) << nameOf(parse);
  }
}

}  // namespace
}  // namespace kivo::testing
