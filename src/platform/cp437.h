#pragma once
// Code page 437 as the PC's character generator drew it, and back: every byte is a glyph
// (the controls 0x01-0x1F and 0x7F included), so the local screen and dumps show what a
// PC showed.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace kivo::platform {

// The glyph of each byte as a Unicode code point; 0x00 is a blank, 0xFF the no-break space.
extern const std::array<char32_t, 256> cp437Glyphs;

inline char32_t cp437ToUnicode(std::uint8_t byte) {
  return cp437Glyphs[byte];
}

// The byte typed by a Unicode character: ASCII (controls included) as itself, any other
// glyph of the code page as its byte; nothing for characters the code page lacks.
std::optional<std::uint8_t> unicodeToCp437(char32_t codePoint);

void appendUtf8(std::string& out, char32_t codePoint);

// A CP437 byte string as UTF-8, one glyph per byte.
std::string cp437ToUtf8(const std::uint8_t* bytes, std::size_t count);

}  // namespace kivo::platform
