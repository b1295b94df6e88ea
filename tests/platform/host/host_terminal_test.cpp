/*
 * Checks how DOS text attributes become terminal colours, how a text screen is turned into plain
 * text, and how the terminal object behaves without a display. A colour depth is chosen from the
 * terminal's number of colours and pairs, and cellStyleOf then maps an attribute to a style for
 * that depth. The screen tests write to a TextScreen held in memory, so no real terminal is
 * needed.
 */
#include "platform/host/host_terminal.h"

#include <gtest/gtest.h>

namespace kivo::platform::host {
namespace {

// Terminal colour numbers: black 0, red 1, green 2, yellow 3, blue 4, magenta 5, cyan 6,
// white 7; the bright ones 8 higher.
struct StyleCase {
  std::uint8_t attribute;
  ColourDepth depth;
  short foreground, background;
  bool bold, blink, reverse;
};

// The low four bits are the foreground, the next three the background and the top bit blink. DOS
// and terminals swap red and blue: 0x1F is 15 on DOS blue 1, which is terminal blue 4. With eight
// colours a bright foreground becomes its dark form plus bold, so 15 turns into 7 and bold.
TEST(HostTerminalColours, AttributeBytesAsTerminalStyles) {
  const StyleCase cases[] = {
      {0x07, ColourDepth::sixteen, 7, 0, false, false, false},
      {0x1F, ColourDepth::sixteen, 15, 4, false, false, false},
      {0x4E, ColourDepth::sixteen, 11, 1, false, false, false},
      {0x8C, ColourDepth::sixteen, 9, 0, false, true, false},
      {0x3B, ColourDepth::sixteen, 14, 6, false, false, false},
      {0x1F, ColourDepth::eight, 7, 4, true, false, false},
      {0x62, ColourDepth::eight, 2, 3, false, false, false},
      {0xF9, ColourDepth::eight, 4, 7, true, true, false},
      {0x70, ColourDepth::none, 0, 0, false, false, true},
      {0x0F, ColourDepth::none, 0, 0, true, false, false},
  };
  for (const StyleCase& c : cases) {
    const CellStyle style = cellStyleOf(c.attribute, c.depth);
    SCOPED_TRACE(c.attribute);
    // Without colour only bold, blink and reverse carry meaning, so the colour numbers are not
    // compared.
    if (c.depth != ColourDepth::none) {
      EXPECT_EQ(style.foreground, c.foreground);
      EXPECT_EQ(style.background, c.background);
    }
    EXPECT_EQ(style.bold, c.bold);
    EXPECT_EQ(style.blink, c.blink);
    EXPECT_EQ(style.reverse, c.reverse);
  }
}

TEST(HostTerminalColours, EveryColourCombinationHasItsOwnPair) {
  for (ColourDepth depth :
       {ColourDepth::sixteen, ColourDepth::eight, ColourDepth::eightSharedDefault}) {
    // The upper limit for pair numbers: 16 foregrounds by 8 backgrounds plus pair 0 make 129, and
    // 8 by 8 plus pair 0 make 65.
    const int pairs = colourDepthFor(16, 256) == depth ? 129 : 65;
    std::vector<int> owner(static_cast<std::size_t>(pairs), -1);
    // Stops at 127 because the top bit is blink and does not change the colours.
    for (int attribute = 0; attribute < 128; ++attribute) {
      const CellStyle style = cellStyleOf(static_cast<std::uint8_t>(attribute), depth);
      ASSERT_GE(style.pair, 0);
      ASSERT_LT(style.pair, pairs);
      // Gives each colour combination its own number, as the background is below 16. The first
      // user of a pair claims it; a later user with other colours fails the check.
      const int colours = style.foreground * 16 + style.background;
      if (owner[style.pair] < 0) owner[style.pair] = colours;
      EXPECT_EQ(owner[style.pair], colours) << "pair " << style.pair << " shared";
    }
    if (depth == ColourDepth::eightSharedDefault) {
      EXPECT_EQ(cellStyleOf(0x07, depth).pair, 0);  // light grey on black is the terminal's own
      EXPECT_LT(cellStyleOf(0x77, depth).pair, 64);
    } else {
      EXPECT_NE(cellStyleOf(0x07, depth).pair, 0);
    }
  }
  EXPECT_EQ(colourDepthFor(256, 65536), ColourDepth::sixteen);
  // 64 pairs cannot hold all 64 combinations besides pair 0, so one combination has to use pair 0
  // itself.
  EXPECT_EQ(colourDepthFor(8, 64), ColourDepth::eightSharedDefault);
  EXPECT_EQ(colourDepthFor(8, 256), ColourDepth::eight);
  EXPECT_EQ(colourDepthFor(2, 0), ColourDepth::none);
}

// Byte 0xFE comes out as U+25A0. The empty first row, trailing spaces and the black text vanish,
// while the blank row between the two texts and the indent before "grey" stay.
TEST(HostTerminal, TheLastScreenAsTextShowsWhatWasVisible) {
  TextScreen screen;
  screen.gotoXY(1, 2);
  for (char ch : std::string("\xFE Error  ")) screen.write(static_cast<std::uint8_t>(ch));
  screen.textAttr = 0x00;  // black on black: written, never seen
  for (char ch : std::string("hidden")) screen.write(static_cast<std::uint8_t>(ch));
  screen.textAttr = 0x08;  // dark grey on black
  screen.gotoXY(3, 4);
  for (char ch : std::string("grey")) screen.write(static_cast<std::uint8_t>(ch));
  EXPECT_EQ(lastScreenText(screen), "\u25A0 Error\n\n  grey\n");
  EXPECT_EQ(lastScreenText(TextScreen{}), "");
}

// Without a display there is no input descriptor and no key, and every call below must still
// return normally.
TEST(HostTerminal, ScreenSettingNoneKeepsTheScreenInMemory) {
  TextScreen screen;
  HostWaiter waiter;
  HostTerminal terminal(screen, &waiter, "none");
  EXPECT_FALSE(terminal.presenting());
  EXPECT_EQ(terminal.inputFd(), -1);
  EXPECT_FALSE(terminal.keyPressed());
  terminal.bell();
  terminal.off();
  terminal.refresh();
  terminal.suspend();
  terminal.resume();
  EXPECT_FALSE(terminal.keyPressed());
  terminal.shutdown();
}

}  // namespace
}  // namespace kivo::platform::host
