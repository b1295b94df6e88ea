/*
 * Checks the code page 437 conversions in both directions, from byte to glyph and back, and from a
 * run of bytes to UTF-8.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>

namespace kivo::platform {
namespace {

TEST(Cp437, GlyphsOfBoxDrawingBlocksAndControls) {
  EXPECT_EQ(cp437ToUnicode(0xC4), U'\u2500');
  EXPECT_EQ(cp437ToUnicode(0xDB), U'\u2588');
  EXPECT_EQ(cp437ToUnicode(0x01), U'\u263A');
  EXPECT_EQ(cp437ToUnicode(0x1F), U'\u25BC');
  EXPECT_EQ(cp437ToUnicode(0x7F), U'\u2302');
  EXPECT_EQ(cp437ToUnicode(0x00), U' ');
  EXPECT_EQ(cp437ToUnicode(0xFF), U'\u00A0');
}

TEST(Cp437, EveryByteButZeroComesBackFromItsGlyph) {
  // Zero is left out because it shows as a blank, and a blank converts back to 0x20.
  for (int byte = 1; byte < 256; ++byte) {
    const auto back = unicodeToCp437(cp437ToUnicode(static_cast<std::uint8_t>(byte)));
    ASSERT_TRUE(back.has_value()) << byte;
    EXPECT_EQ(*back, byte);
  }
  EXPECT_EQ(unicodeToCp437(U'\u4E00'), std::nullopt);
  // A carriage return is accepted as itself, besides the glyph that byte 13 shows as.
  EXPECT_EQ(unicodeToCp437(U'\r'), 13);
}

TEST(Cp437, Utf8OfABytes) {
  const std::uint8_t bytes[] = {'A', 0xC4, 0xDB, 0x01, 0x82};
  EXPECT_EQ(cp437ToUtf8(bytes, sizeof bytes), "A\xE2\x94\x80\xE2\x96\x88\xE2\x98\xBA\xC3\xA9");
}

}  // namespace
}  // namespace kivo::platform
