#pragma once
// The ",utf8" stage of a caller's link, for a terminal that knows nothing of code page 437:
// the door's CP437 bytes go to the wire as UTF-8 and the caller's UTF-8 comes in as CP437, so
// that the kit, the local screen and every count of the driver deal in CP437 bytes alone.

#include <cstddef>
#include <cstdint>
#include <string>

namespace kivo::platform::host {

// Appends the CP437 bytes as UTF-8: 0x00-0x1F and 0x7F as they are, since the caller's
// terminal acts on them (ESC, CR, LF, BS, BEL), 0x20-0x7E as ASCII, 0x80-0xFF as their glyph.
void appendCp437AsUtf8(std::string& out, const char* bytes, std::size_t count);

// The caller's UTF-8 as CP437, one character at a time, with a sequence split across reads
// kept until its last byte comes. ASCII stays itself; a character the code page lacks, the
// glyph of a control byte, a malformed or overlong sequence, or a stray byte becomes '?'.
class Utf8ToCp437 {
 public:
  void decode(const char* bytes, std::size_t count, std::string& out);

 private:
  char32_t codePoint_ = 0;
  char32_t least_ = 0;  // the smallest code point the sequence may encode
  int missing_ = 0;     // continuation bytes still to come
};

}  // namespace kivo::platform::host
