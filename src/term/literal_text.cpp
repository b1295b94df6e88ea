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
    if (ch == backtick) {
      if (shown.length() + 2 > Text::maxLength) break;
      shown += backtick;
    } else if (shown.length() == Text::maxLength) {
      break;
    }
    shown += ch;
  }
  return shown;
}

}  // namespace kivo
