/*
 * Feeds raw message bytes to MessageLines and checks the log text that comes back. The table cases
 * push a whole message through take, then finish, and compare the two results joined, so they do
 * not tell which call released a line. The last test checks each call by itself to pin down when
 * text is released.
 */
#include "platform/host/message_lines.h"

#include <gtest/gtest.h>

#include <string>

namespace kivo::platform::host {
namespace {

std::string take(MessageLines& lines, const std::string& bytes) {
  return lines.take({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

struct MessageCase {
  const char* name;
  std::string written;
  std::string lines;
};

void PrintTo(const MessageCase& c, std::ostream* out) {
  *out << c.name;
}

class MessageLinesCase : public ::testing::TestWithParam<MessageCase> {};

TEST_P(MessageLinesCase, BecomeLinesForAHostsLog) {
  MessageLines lines;
  std::string out = take(lines, GetParam().written);
  out += lines.finish();
  EXPECT_EQ(out, GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MessageLinesCase,
    ::testing::Values(MessageCase{"EmptyLineThenMessage", "\r\nError! VEX_LUM.CFG not found!\r\n",
                                  "Error! VEX_LUM.CFG not found!\n"},
                      MessageCase{"Cp437GlyphAsUtf8", " \xFE No BBS system detected, halting !\r\n",
                                  " \u25A0 No BBS system detected, halting !\n"},
                      MessageCase{"BellsLeftOut", "Unable to initialize fossil driver!!\r\n\a\a\a",
                                  "Unable to initialize fossil driver!!\n"},
                      MessageCase{"LastLineWithoutLineFeed", "one\r\ntwo", "one\ntwo\n"}),
    [](const auto& c) { return std::string(c.param.name); });

TEST(MessageLines, ALineGoesOutWhenItsLineFeedComes) {
  MessageLines lines;
  EXPECT_EQ(take(lines, "Error while "), "");
  // A carriage return does not release the line. The line feed in the next piece does, and the
  // bytes after it are held back until finish.
  EXPECT_EQ(take(lines, "opening\r"), "");
  EXPECT_EQ(take(lines, "\nnext"), "Error while opening\n");
  EXPECT_EQ(lines.finish(), "next\n");
  // finish gives up the held text once, so calling it again adds no blank line.
  EXPECT_EQ(lines.finish(), "");
}

}  // namespace
}  // namespace kivo::platform::host
