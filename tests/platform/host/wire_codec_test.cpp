// The ",utf8" stage: CP437 to the caller as UTF-8, the caller's UTF-8 back as CP437.

#include "platform/host/wire_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kivo::platform::host {
namespace {

using namespace std::string_literals;

struct Case {
  std::string in;
  std::string out;
};

std::string toUtf8(const std::string& cp437) {
  std::string out;
  appendCp437AsUtf8(out, cp437.data(), cp437.size());
  return out;
}

TEST(Cp437AsUtf8, ControlsAndAsciiPassGlyphsBecomeUtf8) {
  const Case cases[] = {
      {std::string("\x1b[1;33mHi\a\b\t\r\n\x7f", 16),
       std::string("\x1b[1;33mHi\a\b\t\r\n\x7f", 16)},
      {std::string("\0\x01\x03\x1a", 4), std::string("\0\x01\x03\x1a", 4)},  // never ☺ ♥ →
      {"\xc9\xcd\xbb", "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97"},              // ╔═╗
      {"\xb0\xb1\xb2\xdb", "\xe2\x96\x91\xe2\x96\x92\xe2\x96\x93\xe2\x96\x88"},  // ░▒▓█
      {"\x82\xe1\xff", "\xc3\xa9\xc3\x9f\xc2\xa0"},                              // é ß no-break
  };
  for (const auto& c : cases) EXPECT_EQ(toUtf8(c.in), c.out) << c.in;
}

TEST(Utf8ToCp437, CharactersBecomeTheirBytesAndTheRestAQuestionMark) {
  const Case cases[] = {
      {"\x1b[A\r\x7f", "\x1b[A\r\x7f"},                      // keys as the terminal sends them
      {"\xe2\x95\x94\xc3\xa9\xe2\x96\x88", "\xc9\x82\xdb"},  // ╔ é █
      {"\xe2\x82\xac\xf0\x9f\x98\x80", "??"},                // € and an emoji: not in CP437
      {"\xe2\x99\xa5\xe2\x98\xba", "??"},                    // ♥ ☺: glyphs of controls
      {"\xc0\xaf\xe0\x80\xaf", "??"},                        // overlong slashes
      {"\xed\xa0\x80", "?"},                                 // a surrogate
      {"\x80"s + "a\xff", "?a?"},                            // stray bytes
      {"\xe2\x95"s + "a\xc3", "?a"},                         // broken off; the last one waits
  };
  for (const auto& c : cases) {
    Utf8ToCp437 decoder;
    std::string out;
    decoder.decode(c.in.data(), c.in.size(), out);
    EXPECT_EQ(out, c.out) << c.in;
  }
}

TEST(Utf8ToCp437, ASequenceSplitAcrossReadsDecodesWhole) {
  const std::string text = "a\xe2\x95\x90\xf0\x9f\x98\x80\xc3\xa9";  // a ═ emoji é
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    Utf8ToCp437 decoder;
    std::string out;
    decoder.decode(text.data(), cut, out);
    decoder.decode(text.data() + cut, text.size() - cut, out);
    EXPECT_EQ(out, "a\xcd?\x82") << "cut at " << cut;
  }
}

}  // namespace
}  // namespace kivo::platform::host
