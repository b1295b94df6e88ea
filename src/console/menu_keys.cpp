#include "console/menu_keys.h"

#include "comm/text_stream.h"
#include "console/input_monitor.h"
#include "platform/ascii.h"
#include "term/literal_text.h"
#include "util/text_format.h"

namespace kivo {

std::uint8_t menuKey(const Text& keys, std::uint8_t onEnter) {
  for (;;) {
    // An extended key, and a caller's function or editing key read whole, choose nothing.
    std::uint8_t key = getWholeKey().ch;
    if (key == 0) continue;
    if (key == ascii::cr) {
      if (onEnter == 0) continue;
      key = onEnter;
    }
    for (std::size_t i = 0; i < keys.length(); ++i) {
      if (toUpperChar(keys[i]) != toUpperChar(key)) continue;
      writeLine(literalChar(keys[i]));
      return keys[i];
    }
  }
}

}  // namespace kivo
