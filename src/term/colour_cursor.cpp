#include "term/colour_cursor.h"

#include "platform/platform.h"
#include "platform/text_screen.h"
#include "session/session_state.h"

namespace kivo {

// Local screen only until the caller's terminal is driven.
namespace {
void applyAttr() {
  platform::current().screen().textAttr = state.currentAttr;
}
}  // namespace

void setForeground(std::uint8_t colour) {
  state.currentAttr = static_cast<std::uint8_t>((state.currentAttr & 0xF0) | (colour & 0x0F));
  applyAttr();
}

void setBackground(std::uint8_t colour) {
  state.currentAttr =
      static_cast<std::uint8_t>((state.currentAttr & 0x8F) | ((colour & 0x07) << 4));
  applyAttr();
}

void moveCursor(int column, int row) {
  platform::current().screen().gotoXY(column, row);
}

void clearScreen() {
  applyAttr();
  platform::current().screen().clrScr();
}

}  // namespace kivo
