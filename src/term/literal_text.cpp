#include "term/literal_text.h"

#include "platform/ascii.h"

namespace kivo {

namespace {
using ascii::backtick;
constexpr std::uint8_t firstPrintable = ascii::space;
}  // namespace

Text literalText(const Text& text) {
  Text shown;
  for (std::size_t i = 0; i < text.length(); ++i) {
    const std::uint8_t ch = text[i];
    // Macros (Ctrl-A, F, G, K, W, X), AVATAR (Ctrl-L, V, Y), ESC and cursor moves all sit here.
    if (ch < firstPrintable) continue;
    const Text literal = literalChar(ch);
    if (shown.length() + literal.length() > Text::maxLength) break;
    shown += literal;
  }
  return shown;
}

Text literalChar(std::uint8_t ch) {
  Text literal = Text::ofChar(ch);
  if (ch == backtick) literal += ch;
  return literal;
}

}  // namespace kivo
