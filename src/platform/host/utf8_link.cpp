#include "platform/host/utf8_link.h"

#include "platform/cp437.h"

namespace kivo::platform::host {

void appendCp437AsUtf8(std::string& out, const char* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const auto byte = static_cast<std::uint8_t>(bytes[i]);
    if (byte < 0x80)
      out += static_cast<char>(byte);
    else
      appendUtf8(out, cp437ToUnicode(byte));
  }
}

void Utf8ToCp437::decode(const char* bytes, std::size_t count, std::string& out) {
  for (std::size_t i = 0; i < count; ++i) {
    const auto byte = static_cast<std::uint8_t>(bytes[i]);
    if (missing_ > 0) {
      if ((byte & 0xC0) == 0x80) {
        codePoint_ = codePoint_ << 6 | (byte & 0x3F);
        if (--missing_ > 0) continue;
        const bool valid = codePoint_ >= least_ && codePoint_ <= 0x10FFFF &&
                           (codePoint_ < 0xD800 || codePoint_ > 0xDFFF);
        const auto glyph = valid ? unicodeToCp437(codePoint_) : std::nullopt;
        // On this link 0x01-0x1F and 0x7F are controls, not glyphs: a pasted heart is no Ctrl-C.
        const bool control = glyph && (*glyph < 0x20 || *glyph == 0x7F);
        out += glyph && !control ? static_cast<char>(*glyph) : '?';
        continue;
      }
      // The sequence broke off: it counts as one unknown character, and this byte starts anew.
      missing_ = 0;
      out += '?';
    }
    if (byte < 0x80) {
      out += static_cast<char>(byte);
    } else if ((byte & 0xE0) == 0xC0) {
      codePoint_ = byte & 0x1F;
      least_ = 0x80;
      missing_ = 1;
    } else if ((byte & 0xF0) == 0xE0) {
      codePoint_ = byte & 0x0F;
      least_ = 0x800;
      missing_ = 2;
    } else if ((byte & 0xF8) == 0xF0) {
      codePoint_ = byte & 0x07;
      least_ = 0x10000;
      missing_ = 3;
    } else {
      out += '?';  // a continuation byte without its start, or no UTF-8 byte at all
    }
  }
}

}  // namespace kivo::platform::host
