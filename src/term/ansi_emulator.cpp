#include "term/ansi_emulator.h"

#include <algorithm>

#include "platform/platform.h"
#include "platform/text_screen.h"
#include "session/session_state.h"
#include "term/avatar_filter.h"
#include "term/colour_cursor.h"

namespace kivo {

namespace {

constexpr std::uint8_t escape = 0x1B;

// The parameter's value, or 1 when no parameter was given (an explicit 0 stays 0).
int countParameter(const AnsiState& ansi) {
  return ansi.paramCount == 0 ? 1 : ansi.params[1];
}

std::uint8_t setAttribute(std::uint8_t attr, std::uint8_t p) {
  switch (p) {
    case 0:
    case 27:
      return 0x07;
    case 1:
      return static_cast<std::uint8_t>(attr | 0x08);
    case 2:
    case 22:
      return static_cast<std::uint8_t>(attr & ~0x08);
    case 4:
      return static_cast<std::uint8_t>((attr & 0x70) | 0x01);
    case 5:
      return static_cast<std::uint8_t>(attr | 0x80);
    case 7:
      return 0x70;
    case 8:
      return 0x00;
    case 24:
      return static_cast<std::uint8_t>((attr & 0x70) | 0x07);
    case 25:
      return static_cast<std::uint8_t>((attr & 0x70) | (state.remoteAttr & 0x0F));
    default:
      break;
  }
  if (p >= 30 && p <= 37) return static_cast<std::uint8_t>((attr & 0xF8) | ansiColourMap[p - 30]);
  if (p >= 40 && p <= 47)
    return static_cast<std::uint8_t>((attr & 0x8F) | (ansiColourMap[p - 40] << 4));
  return attr;
}

void selectGraphicRendition(const AnsiState& ansi) {
  const int count = std::min<int>(ansi.paramCount, AnsiState::maxParameters);
  std::uint8_t attr = state.currentAttr;
  if (count == 0) attr = setAttribute(attr, 0);
  for (int i = 1; i <= count; ++i) attr = setAttribute(attr, ansi.params[i]);
  state.currentAttr = attr;
  state.remoteAttr = attr;
  applyCurrentAttr();
}

void finalByte(platform::TextScreen& local, AnsiState& ansi, std::uint8_t b) {
  const int x = local.whereX();
  const int y = local.whereY();
  switch (b) {
    case 'H':
    case 'f': {
      const int row = ansi.params[1] == 0 ? 1 : ansi.params[1];
      const int column = ansi.params[2] == 0 ? 1 : ansi.params[2];
      local.gotoXY(column, row);
      break;
    }
    case 'A': {
      const int n = countParameter(ansi);
      if (n < y) local.gotoXY(x, y - n);
      break;
    }
    case 'B':
      local.gotoXY(x, y + countParameter(ansi));
      break;
    case 'C':
      local.gotoXY(x + countParameter(ansi), y);
      break;
    case 'D': {
      const int n = countParameter(ansi);
      if (n < x) local.gotoXY(x - n, y);
      break;
    }
    case 'J':
      if (ansi.params[1] == 2) {
        applyCurrentAttr();
        local.clrScr();
      }
      break;
    case 'K':
      applyCurrentAttr();
      local.clrEol();
      break;
    case 'L':
    case 'M': {
      applyCurrentAttr();
      const int n = countParameter(ansi);
      for (int i = 0; i < n; ++i) b == 'L' ? local.insLine() : local.delLine();
      break;
    }
    case 'm':
      selectGraphicRendition(ansi);
      break;
    case 's':
      ansi.savedX = static_cast<std::uint8_t>(x);
      ansi.savedY = static_cast<std::uint8_t>(y);
      break;
    case 'u':
      local.gotoXY(ansi.savedX, ansi.savedY);
      break;
    default:
      break;
  }
}

// Digits and ';' come in no order a branch could foresee: while fewer than a hundred
// parameters are begun and the value stays in range, either is one step that selects instead
// of branching. Answers whether it took the byte; otherSequenceByte does every other case.
bool parameterStep(AnsiState& ansi, std::uint8_t b) {
  const bool semicolon = b == ';';
  const unsigned digit = b - unsigned{'0'};
  if (!((digit < 10) | semicolon)) return false;
  const unsigned count = ansi.paramCount == 0 ? 1 : ansi.paramCount;
  if (count >= AnsiState::maxParameters) return false;
  const unsigned value = ansi.params[count] * 10u + digit;
  if (!((value <= AnsiState::maxParameterValue) | semicolon)) return false;
  ansi.params[count + semicolon] = static_cast<std::uint8_t>(semicolon ? 0 : value);
  ansi.paramCount = static_cast<std::uint8_t>(count + semicolon);
  return true;
}

// A byte inside a sequence that parameterStep did not take: a new escape, '[', a digit or ';'
// at the limits, or the final byte. Out of line: it is the rare case, and it calls out.
[[gnu::noinline]] void otherSequenceByte(platform::TextScreen& local, AnsiState& ansi,
                                         std::uint8_t b) {
  const unsigned digit = b - unsigned{'0'};
  if (b == escape) return;  // a sequence begins again, on what was gathered
  if (b == '[') {
    // Only the first two are read before they are begun; each later one is cleared as begun.
    ansi.paramCount = 0;
    ansi.params[1] = 0;
    ansi.params[2] = 0;
    return;
  }
  if (b >= '0' && b <= '9') {
    if (ansi.paramCount == 0) ansi.paramCount = 1;
    // Digits of a parameter past the hundredth are read and dropped.
    if (ansi.paramCount > AnsiState::maxParameters) return;
    std::uint8_t& p = ansi.params[ansi.paramCount];
    if (p * 10u + digit > AnsiState::maxParameterValue) {
      ansi.inSequence = false;  // a value past 255 ends the sequence unrecognised
      return;
    }
    p = static_cast<std::uint8_t>(p * 10 + digit);
    return;
  }
  if (b == ';') {
    if (ansi.paramCount == 0) ansi.paramCount = 1;
    if (ansi.paramCount <= AnsiState::maxParameters) ++ansi.paramCount;
    if (ansi.paramCount <= AnsiState::maxParameters) ansi.params[ansi.paramCount] = 0;
    return;
  }
  finalByte(local, ansi, b);
  ansi.inSequence = false;
}

void sequenceByte(platform::TextScreen& local, AnsiState& ansi, std::uint8_t b) {
  if (!parameterStep(ansi, b)) otherSequenceByte(local, ansi, b);
}

// One byte on the local screen `local`.
void emulate(platform::TextScreen& local, std::uint8_t b) {
  AnsiState& ansi = state.ansiState;
  if (ansi.inSequence) {
    sequenceByte(local, ansi, b);
    return;
  }
  if (b == escape) {
    ansi.inSequence = true;
    return;
  }
  if (state.avatarInsert && b != 7 && b != 8 && b != 9 && b != 10 && b != 13) insertCell();
  local.textAttr = state.currentAttr;
  local.write(b);
}

}  // namespace

void ansiEmulate(std::uint8_t b) {
  emulate(platform::current().screen(), b);
}

void ansiEmulate(std::span<const std::uint8_t> bytes) {
  platform::TextScreen& local = platform::current().screen();
  AnsiState& ansi = state.ansiState;
  const std::uint8_t* at = bytes.data();
  const std::uint8_t* const end = at + bytes.size();
  while (at != end) {
    if (ansi.inSequence) {
      sequenceByte(local, ansi, *at++);
      continue;
    }
    // Text up to the next escape goes on in one stretch: nothing in it changes the attribute.
    if (!state.avatarInsert) {
      local.textAttr = state.currentAttr;
      while (at != end && *at != escape) local.write(*at++);
      if (at == end) break;
    }
    emulate(local, *at++);
  }
}

}  // namespace kivo
