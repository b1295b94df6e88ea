// The art converted to AVATAR: what the door executes locally and what it sends must give the
// same screen when the sent bytes are replayed through the door's own executor.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/ascii.h"
#include "term/avatar_commands.h"
#include "term/term_fixture.h"

namespace kivo::testing {
namespace {

using Screen = std::array<std::uint8_t, 4000>;

std::string artPath() {
  return KIVO_TESTDATA "/art";
}

// Bytes that AVATAR, the mark-up or the screen runtime would take as commands.
bool needsFill(std::uint8_t ch) {
  using namespace ascii;
  return ch == avatarClearScreen || ch == avatarLeadIn || ch == avatarRepeat || ch == backtick ||
         ch == bel || ch == bs || ch == lf || ch == cr || ch == esc || ch == ctrlF || ch == ctrlK;
}

// The test's own converter: a screen drawn as AVATAR, row by row, with ^V^A colours, ^V^B
// blink, ^Y runs and ^V^M for cells whose byte would be read as a command.
std::string toAvatar(const Screen& cells) {
  std::string out;
  int attr = -1;
  for (int row = 0; row < 25; ++row) {
    out += "\x16\x08";
    out += static_cast<char>(row + 1);
    out += '\x01';
    for (int column = 0; column < 80;) {
      const std::uint8_t ch = cells[(row * 80 + column) * 2];
      const std::uint8_t a = cells[(row * 80 + column) * 2 + 1];
      const bool last = row == 24 && column == 79;  // writing it would scroll the screen
      if (needsFill(ch) || last) {
        out += "\x16\x0d";
        out += static_cast<char>(a);
        out += static_cast<char>(ch);
        out += "\x01\x01\x16\x06";
        attr = a;
        ++column;
        continue;
      }
      if (a != attr) {
        out += "\x16\x01";
        out += static_cast<char>(a & 0x7F);
        if ((a & 0x80) != 0) out += "\x16\x02";
        attr = a;
      }
      int run = 1;
      while (column + run < 80 && !(row == 24 && column + run == 79) &&
             cells[(row * 80 + column + run) * 2] == ch &&
             cells[(row * 80 + column + run) * 2 + 1] == a)
        ++run;
      if (run >= 3) {
        out += '\x19';
        out += static_cast<char>(ch);
        out += static_cast<char>(run);
      } else {
        out.append(static_cast<std::size_t>(run), static_cast<char>(ch));
      }
      column += run;
    }
  }
  return out;
}

class AvatarRoundTrip : public ::testing::TestWithParam<std::string> {};

TEST_P(AvatarRoundTrip, SentBytesRebuildTheLocalScreen) {
  std::ifstream in(artPath() + "/" + GetParam(), std::ios::binary);
  std::string art((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  art = art.substr(0, art.find('\x1a'));
  Screen drawn;
  {
    TermSession ansi(Terminal::ansi);
    ansi.output(art);
    drawn = ansi.sim.textScreen.memory();
  }
  const std::string avatar = toAvatar(drawn);
  Screen local;
  std::string sent;
  {
    TermSession session(Terminal::avatar);
    session.output(avatar);
    local = session.sim.textScreen.memory();
    sent = session.sent();
  }
  TermSession replay(Terminal::avatar);
  replay.output(sent);
  EXPECT_EQ(replay.sim.textScreen.memory(), local);
  // The conversion itself is faithful: the AVATAR screen is the ANSI one.
  EXPECT_EQ(local, drawn);
}

INSTANTIATE_TEST_SUITE_P(Art, AvatarRoundTrip,
                         ::testing::Values("4d-iniq1.ans", "cx-iqwfc.ans", "welcome2.ans",
                                           "us-iniq.ans", "nodechat.ans"),
                         [](const ::testing::TestParamInfo<std::string>& file) {
                           std::string name = file.param.substr(0, file.param.find('.'));
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

}  // namespace
}  // namespace kivo::testing
