#include "term/avatar_filter.h"

#include <algorithm>
#include <span>

#include "platform/platform.h"
#include "platform/text_screen.h"
#include "state/session_state.h"
#include "term/avatar_commands.h"
#include "term/colour_cursor.h"
#include "term/console_actions.h"

namespace kivo {

namespace {

// ^V^Y header (^V, ^Y, n) and count byte around the pattern: the pending text holds 255.
constexpr std::size_t patternOverhead = 4;
constexpr std::size_t maxPatternLength = Text::maxLength - patternOverhead;
// A ^V^Y inside the expansion of another expands too, one level deep; one deeper is read to
// its end and vanishes whole, on both screens. The bound holds a pattern whose expansion forms
// the same command again (16 19 03 16 19 03 n) from writing for ever.
constexpr std::uint8_t maxPatternDepth = 2;

using platform::TextScreen;

TextScreen& screen() {
  return platform::current().screen();
}

void localWrite(std::uint8_t ch) {
  applyCurrentAttr();
  screen().write(ch);
}

// How many bytes the pending command needs; 0 while that is not known yet.
std::size_t commandLength(const Text& pending) {
  using enum AvatarCommand;
  switch (pending[0]) {
    case avatarClearScreen:
      return 1;
    case avatarRepeat:
      return 3;
    default:
      break;
  }
  if (pending.length() < 2) return 0;
  switch (static_cast<AvatarCommand>(pending[1])) {
    case setAttribute:
      return 3;
    case position:
      return 4;
    case scrollUp:
    case scrollDown:
      return 7;
    case clearArea:
      return 5;
    case fillArea:
      return 6;
    case repeatPattern:
      // The length byte must be there before the total is known: with n = 3 the command is ^V, ^Y,
      // 3, three pattern bytes and the count, 7 in all.
      return pending.length() < 3 ? 0 : pending[2] + patternOverhead;
    default:
      return 2;
  }
}

void moveBy(int dx, int dy) {
  auto& local = screen();
  local.gotoXY(local.whereX() + dx, local.whereY() + dy);
}

// Executes a complete command on the local screen.
void execute(const Text& command) {
  using enum AvatarCommand;
  auto& local = screen();
  if (command[0] == avatarClearScreen) {
    // Cyan on black on both screens, as the kit's own clear: AVATAR takes the attribute before
    // the form feed; an ANSI caller gets the kit's ANSI clear instead; a plain one the form feed.
    if (state.avatar) {
      console::sendToCaller(
          avatarCommand(AvatarCommand::setAttribute, {3}));  // the form feed follows
    } else if (state.ansi) {
      console::sendToCaller(ansiClearScreen());
      state.avatarPending = {};
    }
    state.currentAttr = 3;
    state.remoteAttr = 3;
    applyCurrentAttr();
    local.clrScr();
    state.avatarInsert = false;
    return;
  }
  if (command[0] == avatarRepeat) {
    for (int i = 0; i < command[2]; ++i) {
      if (state.avatarInsert) insertCell();
      localWrite(command[1]);
    }
    return;
  }
  const auto code = static_cast<AvatarCommand>(command[1]);
  if (code != insertOn && code != repeatPattern) state.avatarInsert = false;
  switch (code) {
    case setAttribute:
      state.currentAttr = static_cast<std::uint8_t>(command[2] & 0x7F);
      state.remoteAttr = state.currentAttr;
      applyCurrentAttr();
      break;
    case blinkOn:
      state.currentAttr = static_cast<std::uint8_t>(state.currentAttr | 0x80);
      state.remoteAttr = state.currentAttr;
      applyCurrentAttr();
      break;
    case cursorUp:
      moveBy(0, -1);
      break;
    case cursorDown:
      moveBy(0, 1);
      break;
    case cursorLeft:
      moveBy(-1, 0);
      break;
    case cursorRight:
      moveBy(1, 0);
      break;
    case clearToEol:
      applyCurrentAttr();
      local.clrEol();
      break;
    case position:
      local.gotoXY(command[3], command[2]);
      break;
    case insertOn:
      state.avatarInsert = true;
      break;
    case scrollUp:
    case scrollDown:
      scrollArea(command, code == scrollUp);
      break;
    case clearArea:
      kivo::clearArea(command[2], command[3], command[4]);
      break;
    case fillArea:
      kivo::fillArea(command[2], command[3], command[4], command[5]);
      break;
    case deleteChar:
      deleteCell();
      break;
    case repeatPattern:
      kivo::repeatPattern(command);
      break;
    default:
      break;
  }
}

bool knownCommand(std::uint8_t code) {
  using enum AvatarCommand;
  return (code >= byteOf(setAttribute) && code <= byteOf(deleteChar)) ||
         code == byteOf(repeatPattern);
}

}  // namespace

bool AvatarCommandScan::takes(std::uint8_t ch) {
  if (command_.empty()) {
    if (!opensCommandForCaller(ch)) return false;
  } else if (command_.length() == 1 && command_[0] == avatarLeadIn && !knownCommand(ch)) {
    command_ = {};
    return false;
  }
  command_ += ch;
  // A pattern too long to hold ends at its header, which the filter drops.
  const bool droppedHeader = command_.length() == 3 && command_[0] == avatarLeadIn &&
                             command_[1] == byteOf(AvatarCommand::repeatPattern) &&
                             command_[2] > maxPatternLength;
  const std::size_t needed = commandLength(command_);
  if (droppedHeader || (needed != 0 && command_.length() >= needed)) command_ = {};
  return true;
}

Text avatarFilter(std::uint8_t ch) {
  Text& pending = state.avatarPending;
  if (pending.empty() && !opensCommandForCaller(ch)) return Text::ofChar(ch);
  pending += ch;
  if (pending.length() == 2 && pending[0] == avatarLeadIn && !knownCommand(ch)) {
    Text text = pending;
    pending = {};
    return text;
  }
  if (pending.length() == 3 && pending[0] == avatarLeadIn &&
      pending[1] == byteOf(AvatarCommand::repeatPattern) && pending[2] > maxPatternLength) {
    // A pattern too long to hold: the header goes, and what follows is ordinary output.
    pending = {};
    return {};
  }
  const std::size_t needed = commandLength(pending);
  if (needed == 0 || pending.length() < needed) return {};
  const Text command = pending;
  execute(command);
  // A ^V^Y, and a form feed to an ANSI caller, have emptied the pending text themselves and
  // sent what stands for it instead.
  if (!pending.empty()) {
    console::sendToCaller(pending);
    pending = {};
  }
  return {};
}

void scrollArea(const Text& command, bool upwards) {
  auto& local = screen();
  const int lines = command[2];
  // An edge of 0 counts as 1 and one past the limit is pulled back: a bottom of 30 becomes 23
  // while the status line is shown.
  const auto edge = [](std::uint8_t value, int limit) {
    return std::min<int>(value == 0 ? 1 : value, limit);
  };
  const int top = edge(command[3], lastUsableRow());
  const int left = edge(command[4], TextScreen::columns);
  const int bottom = edge(command[5], lastUsableRow());
  const int right = edge(command[6], TextScreen::columns);
  if (left > right || top > bottom) return;  // no rectangle to scroll
  const int oldLeft = local.windowLeft(), oldTop = local.windowTop();
  const int oldRight = local.windowRight(), oldBottom = local.windowBottom();
  const int cursorColumn = local.cursorColumn(), cursorRow = local.cursorRow();
  applyCurrentAttr();
  local.window(left, top, right, bottom);
  const int height = bottom - top + 1;
  // Scrolling by the whole height or more leaves the same blank rectangle.
  const int steps = lines == 0 ? height : std::min(lines, height);
  if (lines == 0 || upwards) {
    local.gotoXY(1, height);
    for (int i = 0; i < steps; ++i) local.write('\n');
  } else {
    local.gotoXY(1, 1);
    for (int i = 0; i < steps; ++i) local.insLine();
  }
  local.window(oldLeft, oldTop, oldRight, oldBottom);
  // cursorColumn is absolute and counts from 0, while gotoXY counts from 1 inside the window:
  // column 10 with a left edge of 5 becomes 7.
  local.gotoXY(cursorColumn - oldLeft + 2, cursorRow - oldTop + 2);
}

void fillArea(std::uint8_t attr, std::uint8_t ch, std::uint8_t rows, std::uint8_t cols) {
  auto& local = screen();
  state.remoteAttr = attr;
  state.currentAttr = attr;
  applyCurrentAttr();
  const int x = local.cursorColumn() + 1;
  const int y = local.cursorRow() + 1;
  int width = cols;
  int height = rows;
  if (x + width > TextScreen::columns + 1) width = TextScreen::columns - x;
  const int last = lastUsableRow();
  if (y + height > last + 1) height = last - y;
  for (int row = y; row < y + height; ++row) {
    std::uint8_t* const cells = local.rowCells(row - 1);
    for (int column = x; column < x + width; ++column) {
      cells[(column - 1) * 2] = ch;
      cells[(column - 1) * 2 + 1] = attr;
    }
  }
}

// Unlike a fill, a clear drops bit 7, so 0x87 leaves 0x07 in force.
void clearArea(std::uint8_t attr, std::uint8_t rows, std::uint8_t cols) {
  fillArea(static_cast<std::uint8_t>(attr & 0x7F), ' ', rows, cols);
}

namespace {
// The cells of the cursor's row from the cursor's cell on.
std::span<std::uint8_t> rowFromCursor() {
  auto& local = screen();
  std::uint8_t* const row = local.rowCells(local.cursorRow());
  return {row + local.cursorColumn() * 2, row + TextScreen::bytesPerRow};
}
}  // namespace

void deleteCell() {
  const std::span<std::uint8_t> cells = rowFromCursor();
  std::copy(cells.begin() + 2, cells.end(), cells.begin());
  cells[cells.size() - 2] = ' ';
  cells[cells.size() - 1] = state.remoteAttr;
}

void insertCell() {
  const std::span<std::uint8_t> cells = rowFromCursor();
  std::copy_backward(cells.begin(), cells.end() - 2, cells.end());
}

void repeatPattern(const Text& command) {
  state.avatarPending = {};
  if (state.patternDepth >= maxPatternDepth) return;
  const Text pattern = command.mid(3, command[2]);
  const std::uint8_t count = command[command.length() - 1];
  ++state.patternDepth;
  for (int i = 0; i < count; ++i) console::write(pattern);
  --state.patternDepth;
}

}  // namespace kivo
