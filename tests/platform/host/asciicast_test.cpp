/*
 * Checks how recorded bytes become JSON text and are read back. quotedText writes CP437 bytes as a
 * quoted string, parse turns that into a Value, and cp437Of recovers the bytes. parseHeader reads
 * a header line and gives its reason for refusing one.
 */
#include "platform/host/asciicast.h"

#include <gtest/gtest.h>

#include <numeric>

namespace kivo::platform::host::asciicast {
namespace {

TEST(Asciicast, EveryCp437ByteComesBackFromItsText) {
  std::vector<std::uint8_t> all(256);
  std::iota(all.begin(), all.end(), 0);
  const std::string text = quotedText(all);
  std::string error;
  const auto parsed = parse(text, error);
  ASSERT_TRUE(parsed) << error;
  ASSERT_EQ(parsed->kind, Value::Kind::string);
  EXPECT_EQ(cp437Of(parsed->string), all);
}

TEST(Asciicast, TheArtIsItsGlyphsAndTheTerminalsControlsStayControls) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    const char* text;
  };
  const Case cases[] = {
      {{0xDB, 0xB0, 0xC9, 0xCD, 0xBB}, "\"\u2588\u2591\u2554\u2550\u2557\""},
      {{0x1B, '[', '2', 'J'}, "\"\\u001b[2J\""},
      {{'\r', '\n', 0x08, 0x07, 0x00}, "\"\\r\\n\\b\\u0007\\u0000\""},
      // Controls the caller's terminal draws as the PC did: their glyphs.
      {{0x01, 0x0C, 0x09, 0x7F}, "\"\u263A\u2640\u25CB\u2302\""},
      {{'"', '\\', 'a'}, "\"\\\"\\\\a\""},
  };
  for (const Case& c : cases) EXPECT_EQ(quotedText(c.bytes), c.text);
}

TEST(Asciicast, AHeaderWithAnyControlInItsTextsIsRefused) {
  std::string error;
  // The raw literals hold escapes, not control bytes, so the refusal has to look at the decoded
  // text, in keys as well as values.
  for (const char* line :
       {R"({"version": 2, "width": 80, "height": 25, "title": "a\u001b[2Jb"})",
        R"({"version": 2, "width": 80, "height": 25, "env": {"\u009b2J": "x"}})",
        R"({"version": 2, "width": 80, "height": 25, "env": {"KIVO_DOOR": "\r"}})"}) {
    EXPECT_FALSE(parseHeader(line, error)) << line;
    EXPECT_EQ(error, "the header holds control characters") << line;
  }
  const auto header = parseHeader(
      R"({"version": 2, "width": 80, "height": 25, "timestamp": 5, "env": {"KIVO_DOOR": )"
      R"("vexlum", "KIVO_NODE": "3", "KIVO_ROWS": "23"}})",
      error);
  ASSERT_TRUE(header) << error;
  EXPECT_EQ(header->door, "vexlum");
  EXPECT_EQ(header->node, "3");
  // KIVO_ROWS is a JSON string, yet rows comes out as a number.
  EXPECT_EQ(header->rows, 23);
  EXPECT_EQ(header->timestamp, 5);
}

TEST(Asciicast, JsonTheParserRefuses) {
  std::string error;
  for (const char* line : {"", "[1, 2", "[1 2]", "{\"a\" 1}", "\"\\x41\"", "\"\\u12\"", "01x",
                           "[1, \"o\", \"a\"] trailing", "tru", "[1.]", "\"a\tb\""})
    EXPECT_FALSE(parse(line, error)) << line;
  // A surrogate pair joins into one character: 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600.
  const auto pair = parse(R"("\ud83d\ude00 \u00e9")", error);
  ASSERT_TRUE(pair) << error;
  EXPECT_EQ(pair->string, "\U0001F600 \u00e9");
  // A high surrogate with no partner becomes U+FFFD; the parse still succeeds.
  const auto lone = parse(R"("\ud83d x")", error);
  ASSERT_TRUE(lone) << error;
  EXPECT_EQ(lone->string, "\uFFFD x");
}

}  // namespace
}  // namespace kivo::platform::host::asciicast
