#include "term/markup_expander.h"

namespace kivo {

// Mark-up is not interpreted yet: every character is shown as it is.
Text expandChar(std::uint8_t ch) {
  return Text::ofChar(ch);
}

}  // namespace kivo
