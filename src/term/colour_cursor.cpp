#include "term/colour_cursor.h"

#include <algorithm>

#include "platform/platform.h"
#include "platform/text_screen.h"
#include "state/session_state.h"
#include "term/avatar_commands.h"
#include "term/console_actions.h"
#include "util/text_format.h"

namespace kivo {

namespace {

platform::TextScreen& screen() {
  return platform::current().screen();
}

bool statusLineShown() {
  return state.exitInfo.statusPage() != ExitInfoRecord::hiddenStatusPage;
}

bool remoteColours() {
  return state.started && (state.ansi || state.avatar);
}

// n is the new attribute and o the one in force. They must differ, because the last character of
// params is cut off unconditionally. 0x03 to 0x0B gives ESC[1m, while 0x0B to 0x03 needs the reset
// and gives ESC[0;36m.
Text ansiAttributeChange(std::uint8_t n, std::uint8_t o) {
  const std::uint8_t fg = ansiColourMap[n & 7];
  const std::uint8_t bg = ansiColourMap[(n & 0x70) >> 4];
  bool fgChanged = (o & 7) != (n & 7);
  bool bgChanged = (o & 0x70) != (n & 0x70);
  const bool bold = (n & 0x08) != 0;
  bool boldChanged = ((o ^ n) & 0x08) != 0;
  const bool blink = (n & 0x80) != 0;
  bool blinkChanged = ((o ^ n) & 0x80) != 0;
  Text params;
  // ANSI switches bold and blink off only by a reset, after which all else is sent again.
  if ((boldChanged && !bold) || (blinkChanged && !blink)) {
    params = "0;";
    fgChanged = fg != 7;
    bgChanged = bg != 0;
    boldChanged = bold;
    blinkChanged = blink;
  }
  if (boldChanged && bold) params += "1;";
  if (blinkChanged && blink) params += "5;";
  if (fgChanged) {
    params += '3';
    params += static_cast<std::uint8_t>('0' + fg);
    params += ';';
  }
  if (bgChanged) {
    params += '4';
    params += static_cast<std::uint8_t>('0' + bg);
    params += ';';
  }
  params.resize(params.length() - 1);
  return Text("\x1b[") + params + "m";
}

// From column 10 to column 1 of row 5, ESC[5;1H loses to ESC[5H, and ESC[9D is not taken because
// it is no shorter than that.
Text ansiMove(int fromX, int fromY, int x, int y) {
  // The shortest of the sequences that reach the place; the first of equal length wins.
  Text best = Text("\x1b[") + intToStr(y) + ";" + intToStr(x) + "H";
  auto consider = [&best](const Text& candidate) {
    if (candidate.length() < best.length()) best = candidate;
  };
  if (x == 1) consider(Text("\x1b[") + intToStr(y) + "H");
  if (y == 1) consider(Text("\x1b[;") + intToStr(x) + "H");
  if (x == 1 && y == 1) consider("\x1b[H");
  if (x == fromX) {
    if (y < fromY) consider(Text("\x1b[") + intToStr(fromY - y) + "A");
    if (y > fromY) consider(Text("\x1b[") + intToStr(y - fromY) + "B");
  }
  if (y == fromY) {
    if (x < fromX) consider(Text("\x1b[") + intToStr(fromX - x) + "D");
    if (x > fromX) consider(Text("\x1b[") + intToStr(x - fromX) + "C");
  }
  return best;
}

}  // namespace

void applyCurrentAttr() {
  screen().textAttr = state.currentAttr;
}

std::uint8_t lastUsableRow() {
  return statusLineShown() ? 23 : 25;
}

void sendAttribute() {
  applyCurrentAttr();
  if (state.remoteAttr == state.currentAttr) return;
  const std::uint8_t n = state.currentAttr;
  const std::uint8_t o = state.remoteAttr;
  if (state.avatar) {
    state.avatarInsert = false;
    if ((n ^ o) == 0x80 && (n & 0x80) != 0) {
      console::sendToCaller(avatarCommand(AvatarCommand::blinkOn));
    } else {
      console::sendToCaller(
          avatarCommand(AvatarCommand::setAttribute, {static_cast<std::uint8_t>(n & 0x7F)}));
      if ((n & 0x80) != 0) console::sendToCaller(avatarCommand(AvatarCommand::blinkOn));
    }
  } else if (state.ansi) {
    console::sendToCaller(ansiAttributeChange(n, o));
  }
  if (state.ansi || state.avatar) state.remoteAttr = state.currentAttr;
}

void setForeground(std::uint8_t colour) {
  // Colours from 16 up blink: 20 becomes 0x84. The old intensity and blink are not kept, so 0x9E
  // with colour 2 becomes 0x12.
  if (colour >= 16) colour = static_cast<std::uint8_t>((colour & 0x0F) | 0x80);
  state.currentAttr = static_cast<std::uint8_t>((state.currentAttr & 0x70) | colour);
  applyCurrentAttr();
  if (remoteColours()) sendAttribute();
}

// Only the low three bits of the colour count, and the blink bit is kept: 0x8E with colour 9
// becomes 0x9E.
void setBackground(std::uint8_t colour) {
  state.currentAttr =
      static_cast<std::uint8_t>((state.currentAttr & 0x8F) | ((colour & 0x07) << 4));
  applyCurrentAttr();
  if (remoteColours()) sendAttribute();
}

void lowIntensity() {
  state.currentAttr = static_cast<std::uint8_t>(state.currentAttr & 0xF7);
  applyCurrentAttr();
  if (remoteColours()) sendAttribute();
}

void highIntensity() {
  state.currentAttr = static_cast<std::uint8_t>(state.currentAttr | 0x08);
  applyCurrentAttr();
  if (remoteColours()) sendAttribute();
}

void moveCursor(std::uint8_t column, std::uint8_t row) {
  auto& local = screen();
  if (!state.started) {
    local.gotoXY(column, row);
    return;
  }
  const int x = std::min<int>(column, platform::TextScreen::columns);
  const int y = std::min<int>(row, lastUsableRow());
  const int fromX = local.whereX();
  const int fromY = local.whereY();
  if (fromX == x && fromY == y) return;
  if (state.avatar) {
    state.avatarInsert = false;
    if (x == fromX && y == fromY + 1)
      console::sendToCaller(avatarCommand(AvatarCommand::cursorDown));
    else if (x == fromX && y == fromY - 1)
      console::sendToCaller(avatarCommand(AvatarCommand::cursorUp));
    else if (y == fromY && x == fromX + 1)
      console::sendToCaller(avatarCommand(AvatarCommand::cursorRight));
    else if (y == fromY && x == fromX - 1)
      console::sendToCaller(avatarCommand(AvatarCommand::cursorLeft));
    else
      console::sendToCaller(avatarCommand(
          AvatarCommand::position, {static_cast<std::uint8_t>(y), static_cast<std::uint8_t>(x)}));
    local.gotoXY(x, y);
  } else if (state.ansi) {
    console::sendToCaller(ansiMove(fromX, fromY, x, y));
    local.gotoXY(x, y);
  } else {
    // A plain terminal only goes down, right and back. Column 0 counts as column 1, so the
    // backspaces end at the left edge.
    const int target = std::max(x, 1);
    Text walk;
    int at = fromX;
    for (int r = fromY; r < y; ++r) {
      walk += "\r\n";
      at = 1;
    }
    for (; at < target; ++at) walk += ' ';
    for (; at > target; --at) walk += '\b';
    if (!walk.empty()) console::write(walk);
  }
}

Text ansiClearScreen() {
  return "\x1b[0;36m\x1b[2J\x1b[H";
}

void clearScreen() {
  auto& local = screen();
  if (!state.started) {
    applyCurrentAttr();
    local.clrScr();
    return;
  }
  console::flushOutput();
  console::write(":\b \b");
  state.currentAttr = 3;
  state.remoteAttr = 3;
  applyCurrentAttr();
  local.clrScr();
  if (state.ansi && !state.avatar) {
    console::sendToCaller(ansiClearScreen());
  } else {
    state.avatarInsert = false;
    console::sendToCaller(avatarCommand(AvatarCommand::setAttribute, {3}) +
                          Text::ofChar(avatarClearScreen));
  }
  console::showNodeMessages();
}

void clearToEol() {
  auto& local = screen();
  applyCurrentAttr();
  local.clrEol();
  if (!state.started) return;
  if (state.avatar) {
    state.avatarInsert = false;
    console::sendToCaller(avatarCommand(AvatarCommand::clearToEol));
  } else if (state.ansi) {
    console::sendToCaller("\x1b[K");
  } else {
    const int spaces = platform::TextScreen::columns - local.whereX();
    if (spaces > 0) console::write(replicate(' ', static_cast<std::size_t>(spaces)));
  }
}

void sendRepeated(std::uint8_t ch, std::uint8_t count) {
  if (state.avatar && count >= 3) {
    Text repeat;
    repeat += avatarRepeat;
    repeat += ch;
    repeat += count;
    console::write(repeat);
    return;
  }
  if (count > 0) console::write(replicate(ch, count));
}

void saveScreenRegion(std::unique_ptr<ScreenRegion>& region, std::uint8_t left, std::uint8_t top,
                      std::uint8_t width, std::uint8_t height) {
  auto& local = screen();
  region = std::make_unique<ScreenRegion>();
  region->left = left;
  region->top = top;
  region->cursorX = static_cast<std::uint8_t>(local.whereX());
  region->cursorY = static_cast<std::uint8_t>(local.whereY());
  region->width = width;
  region->height = height;
  region->attr = state.remoteAttr;
  region->page = state.exitInfo.statusPage();
  region->cells.assign(static_cast<std::size_t>(width) * height * 2, 0);
  if (width + height == 0) return;
  const auto& memory = local.memory();
  for (int i = 0; i < height; ++i) {
    for (int j = 0; j < width; ++j) {
      const int column = left + j - 1;
      const int rowIndex = top + i - 1;
      if (column < 0 || column >= platform::TextScreen::columns || rowIndex < 0 ||
          rowIndex >= platform::TextScreen::rows)
        continue;  // a rectangle reaching past the screen keeps blanks there
      const std::size_t from = platform::TextScreen::offset(column, rowIndex);
      // Indexed by the place in the rectangle, so skipped cells keep their slots and restoring
      // finds each cell again: with width 10, row 2, column 3 starts at byte 46.
      const std::size_t to = static_cast<std::size_t>((i * width + j) * 2);
      region->cells[to] = memory[from];
      region->cells[to + 1] = memory[from + 1];
    }
  }
}

void restoreScreenRegion(std::unique_ptr<ScreenRegion>& region) {
  if (!region) return;
  auto& local = screen();
  local.gotoXY(region->cursorX, region->cursorY);
  state.currentAttr = region->attr;
  state.remoteAttr = region->attr;
  applyCurrentAttr();
  auto& memory = local.memory();
  for (int i = 0; i < region->height; ++i) {
    for (int j = 0; j < region->width; ++j) {
      const int column = region->left + j - 1;
      const int rowIndex = region->top + i - 1;
      if (column < 0 || column >= platform::TextScreen::columns || rowIndex < 0 ||
          rowIndex >= platform::TextScreen::rows)
        continue;
      const std::size_t to = platform::TextScreen::offset(column, rowIndex);
      const std::size_t from = static_cast<std::size_t>((i * region->width + j) * 2);
      memory[to] = region->cells[from];
      memory[to + 1] = region->cells[from + 1];
    }
  }
  if (region->width + region->height == platform::TextScreen::columns + platform::TextScreen::rows)
    console::redrawStatusPage(region->page);
  region.reset();
}

std::uint8_t whereX() {
  return static_cast<std::uint8_t>(screen().whereX());
}

std::uint8_t whereY() {
  return static_cast<std::uint8_t>(screen().whereY());
}

}  // namespace kivo
