#include "term/ansi_emulator.h"

#include "platform/platform.h"
#include "platform/text_screen.h"

namespace kivo {

// ANSI sequences are not interpreted yet: every byte goes to the local screen runtime.
void ansiEmulate(std::uint8_t ch) {
  platform::current().screen().write(ch);
}

}  // namespace kivo
