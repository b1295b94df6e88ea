#include "term/literal_text.h"

#include <gtest/gtest.h>

#include <string>

namespace kivo::testing {
namespace {

using namespace std::string_literals;

struct LiteralCase {
  std::string in;
  std::string out;
};

void PrintTo(const LiteralCase& c, std::ostream* out) {
  *out << ::testing::PrintToString(c.in);
}

class LiteralText : public ::testing::TestWithParam<LiteralCase> {};

TEST_P(LiteralText, IsShownAndNeverRun) {
  EXPECT_EQ(literalText(Text(GetParam().in)).str(), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LiteralText,
    ::testing::Values(
        LiteralCase{"Johnny", "Johnny"},
        // A colour code typed as an alias shows as typed.
        LiteralCase{"`F12:Red", "``F12:Red"},
        // Ctrl-K X (hang up), Ctrl-X (command), Ctrl-F A (user macro), Ctrl-A, Ctrl-G, Ctrl-W.
        LiteralCase{"a\x0BXb\x18"s + "cmd|c\x06" + "Ad\x01\x07\x17", "aXbcmd|cAd"},
        // AVATAR commands, ANSI sequences and cursor moves start with control characters too.
        LiteralCase{"\x16\x01\x1F\x19-\x05\x0C\x1B[2Jx\r\n\b\t", "-[2Jx"},
        LiteralCase{"\xFE\x80\x7F", "\xFE\x80\x7F"}));

TEST(LiteralTextLength, ADoubledBacktickIsNeverCutInHalf) {
  const Text text(std::string(254, 'a') + "`");
  const Text shown = literalText(text);
  EXPECT_EQ(shown.str(), std::string(254, 'a'));
}

}  // namespace
}  // namespace kivo::testing
