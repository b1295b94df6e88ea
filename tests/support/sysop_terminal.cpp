/*
 * Drains a descriptor without blocking, and replays terminal output through an emulator to compare
 * it cell by cell with a PC text screen. The two functions share no state: the bytes gathered by
 * the first can be handed to the second, which builds and frees its own 25 by 80 terminal on each
 * call.
 */
#include "support/sysop_terminal.h"

#include <poll.h>
#include <unistd.h>

#include <vterm.h>

#include "platform/cp437.h"

namespace kivo::testing {

std::string waitingBytes(int fd) {
  std::string bytes;
  char chunk[4096];
  for (;;) {
    pollfd polled{fd, POLLIN, 0};
    // A zero timeout makes poll only look, so an idle descriptor ends the loop instead of blocking
    // the read.
    if (poll(&polled, 1, 0) <= 0 || (polled.revents & POLLIN) == 0) return bytes;
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got <= 0) return bytes;
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
}

std::vector<std::string> cellsShownOtherwise(const std::string& bytes,
                                             const platform::host::watch::ScreenImage& screen) {
  // The PC keeps blue in bit 0 and red in bit 2, the terminal the reverse. Attribute 0x1E gives
  // foreground 6, mapped to 3 and raised by 8 to 11, on background 1, mapped to 4.
  static constexpr int terminalColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  VTerm* vt = vterm_new(25, 80);
  vterm_set_utf8(vt, 1);
  VTermScreen* terminal = vterm_obtain_screen(vt);
  vterm_screen_enable_altscreen(terminal, 1);
  vterm_screen_reset(terminal, 1);
  vterm_input_write(vt, bytes.data(), bytes.size());
  std::vector<std::string> wrong;
  for (int row = 0; row < 25; ++row) {
    for (int column = 0; column < 80; ++column) {
      const std::size_t at = static_cast<std::size_t>(row * 160 + column * 2);
      const std::uint8_t attribute = screen.cells[at + 1];
      VTermScreenCell cell;
      vterm_screen_get_cell(terminal, {row, column}, &cell);
      const char32_t glyph = platform::cp437ToUnicode(screen.cells[at]);
      // The emulator reports a cell nothing was written to as 0, which looks the same as a space.
      const char32_t shown = cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
      const int foreground = terminalColour[attribute & 7] + ((attribute & 8) != 0 ? 8 : 0);
      const int background = terminalColour[(attribute >> 4) & 7];
      const bool coloursRight =
          VTERM_COLOR_IS_INDEXED(&cell.fg) && VTERM_COLOR_IS_INDEXED(&cell.bg) &&
          cell.fg.indexed.idx == foreground && cell.bg.indexed.idx == background;
      if (shown != glyph || !coloursRight || (cell.attrs.blink != 0) != ((attribute & 0x80) != 0))
        wrong.push_back("row " + std::to_string(row + 1) + " column " + std::to_string(column + 1));
    }
  }
  vterm_free(vt);
  return wrong;
}

}  // namespace kivo::testing
