#include "term/text_macros.h"

namespace kivo {

// Control-character macros are not interpreted yet: every character is shown as it is.
Text expandControlChar(std::uint8_t ch) {
  return Text::ofChar(ch);
}

}  // namespace kivo
