#include "term/ansi_emulator.h"

#include <algorithm>
#include <array>

#include "platform/ascii.h"
#include "platform/platform.h"
#include "platform/text_screen.h"
#include "state/session_state.h"
#include "term/avatar_filter.h"
#include "term/colour_cursor.h"

namespace kivo {

namespace {

using ascii::esc;

// The parameter's value, or 1 when no parameter was given (an explicit 0 stays 0).
int countParameter(const AnsiState& ansi) {
  return ansi.paramCount == 0 ? 1 : ansi.params[1];
}

// The attribute after the SGR parameter `p`; `remote` is what the caller's terminal was last
// told, which 25 (blink off) takes the colour from.
constexpr std::uint8_t setAttribute(std::uint8_t attr, std::uint8_t p, std::uint8_t remote) {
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
      return static_cast<std::uint8_t>((attr & 0x70) | (remote & 0x0F));
    default:
      break;
  }
  if (p >= 30 && p <= 37) return static_cast<std::uint8_t>((attr & 0xF8) | ansiColourMap[p - 30]);
  if (p >= 40 && p <= 47)
    return static_cast<std::uint8_t>((attr & 0x8F) | (ansiColourMap[p - 40] << 4));
  return attr;
}

// Each parameter but 25 keeps some bits of the attribute and sets others: (attr & keep) | set,
// read off setAttribute at all bits clear and all bits set.
struct RenditionMask {
  std::uint8_t keep = 0xFF, set = 0;
};
constexpr std::array<RenditionMask, 256> renditionMasks = [] {
  std::array<RenditionMask, 256> masks{};
  for (int p = 0; p < 256; ++p) {
    const auto parameter = static_cast<std::uint8_t>(p);
    masks[p] = {setAttribute(0xFF, parameter, 0), setAttribute(0x00, parameter, 0)};
  }
  return masks;
}();
constexpr std::uint8_t blinkOff = 25;

// The attribute after ESC[...m with these parameters; none is the same as a 0.
std::uint8_t renditionOf(std::uint8_t attr, const std::uint8_t* params, int count) {
  const std::uint8_t remote = state.remoteAttr;
  if (count == 0) return setAttribute(attr, 0, remote);
  const auto apply = [remote](std::uint8_t before, std::uint8_t p) {
    const RenditionMask mask = renditionMasks[p];
    return p == blinkOff ? setAttribute(before, blinkOff, remote)
                         : static_cast<std::uint8_t>((before & mask.keep) | mask.set);
  };
  // Art's colours are one or two parameters: those without the loop's count.
  attr = apply(attr, params[0]);
  if (count == 1) return attr;
  attr = apply(attr, params[1]);
  for (int i = 2; i < count; ++i) attr = apply(attr, params[i]);
  return attr;
}

void selectGraphicRendition(platform::TextScreen& local, std::uint8_t attr) {
  state.currentAttr = attr;
  state.remoteAttr = attr;
  local.textAttr = attr;
}

// Blanks the cells of row `row` (0-based, absolute) from `from` to `to` in the current
// attribute, as the caller's terminal erases.
void eraseCells(platform::TextScreen& local, int row, int from, int to) {
  std::uint8_t* const cells = local.rowCells(row);
  for (int column = from; column <= to; ++column) {
    cells[column * 2] = ' ';
    cells[column * 2 + 1] = state.currentAttr;
  }
}

// ESC[J (to the window's end), ESC[1J (from its start), ESC[2J (all of it, cursor home).
void eraseInDisplay(platform::TextScreen& local, std::uint8_t selector) {
  const int left = local.windowLeft() - 1, right = local.windowRight() - 1;
  const int top = local.windowTop() - 1, bottom = local.windowBottom() - 1;
  const int column = local.cursorColumn(), row = local.cursorRow();
  switch (selector) {
    case 0:
      eraseCells(local, row, column, right);
      for (int r = row + 1; r <= bottom; ++r) eraseCells(local, r, left, right);
      break;
    case 1:
      for (int r = top; r < row; ++r) eraseCells(local, r, left, right);
      eraseCells(local, row, left, column);
      break;
    case 2:
      applyCurrentAttr();
      local.clrScr();
      break;
    default:
      break;  // no part of the screen that the caller's terminal erases
  }
}

// ESC[K (to the line's end), ESC[1K (from its start), ESC[2K (the whole line).
void eraseInLine(platform::TextScreen& local, std::uint8_t selector) {
  const int left = local.windowLeft() - 1, right = local.windowRight() - 1;
  const int column = local.cursorColumn(), row = local.cursorRow();
  switch (selector) {
    case 0:
      eraseCells(local, row, column, right);
      break;
    case 1:
      eraseCells(local, row, left, column);
      break;
    case 2:
      eraseCells(local, row, left, right);
      break;
    default:
      break;
  }
}

// Cursor moves stop at the window's edges, as on the caller's terminal.
void moveTo(platform::TextScreen& local, int x, int y) {
  const int width = local.windowRight() - local.windowLeft() + 1;
  const int height = local.windowBottom() - local.windowTop() + 1;
  local.gotoXY(std::clamp(x, 1, width), std::clamp(y, 1, height));
}

// moveTo along the row, to the right: art's skip over cells it leaves as they are, one
// sequence in five. Inline, as the row and the left edge need no clamp.
void moveRight(platform::TextScreen& local, int n) {
  const int width = local.windowRight() - local.windowLeft() + 1;
  local.gotoXY(std::min(local.whereX() + n, width), local.whereY());
}

void finalByte(platform::TextScreen& local, AnsiState& ansi, std::uint8_t b) {
  const int x = local.whereX();
  const int y = local.whereY();
  switch (b) {
    case 'H':
    case 'f': {
      const int row = ansi.params[1] == 0 ? 1 : ansi.params[1];
      const int column = ansi.params[2] == 0 ? 1 : ansi.params[2];
      moveTo(local, column, row);
      break;
    }
    case 'A':
      moveTo(local, x, y - countParameter(ansi));
      break;
    case 'B':
      moveTo(local, x, y + countParameter(ansi));
      break;
    case 'C':
      moveTo(local, x + countParameter(ansi), y);
      break;
    case 'D':
      moveTo(local, x - countParameter(ansi), y);
      break;
    case 'J':
      eraseInDisplay(local, ansi.params[1]);
      break;
    case 'K':
      eraseInLine(local, ansi.params[1]);
      break;
    case 'L':
    case 'M': {
      applyCurrentAttr();
      const int n = countParameter(ansi);
      for (int i = 0; i < n; ++i) b == 'L' ? local.insLine() : local.delLine();
      break;
    }
    case 'm': {
      const int count = std::min<int>(ansi.paramCount, AnsiState::maxParameters);
      selectGraphicRendition(local, renditionOf(state.currentAttr, &ansi.params[1], count));
      break;
    }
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

using Parse = AnsiState::Parse;

// A digit or ';' at the limits: in the hundredth parameter or past it, or a digit that would
// take the value past its largest. Out of line: it is rare.
[[gnu::noinline]] void parameterAtLimit(AnsiState& ansi, std::uint8_t b) {
  if (ansi.paramCount == 0) ansi.paramCount = 1;
  // Digits and ';' past the hundredth parameter are read and dropped.
  if (ansi.paramCount > AnsiState::maxParameters) return;
  if (b == ';') {
    if (++ansi.paramCount <= AnsiState::maxParameters) ansi.params[ansi.paramCount] = 0;
    return;
  }
  std::uint8_t& p = ansi.params[ansi.paramCount];
  const unsigned value = p * 10u + (b - unsigned{'0'});
  if (value > AnsiState::maxParameterValue) {
    ansi.parse = Parse::text;  // a value past 255 ends the sequence unrecognised
    return;
  }
  p = static_cast<std::uint8_t>(value);
}

// A byte of an escape or control sequence that gathers parameters: answers whether it was a
// digit or ';', and if so takes it. Digits and ';' come in no order a branch could foresee:
// while fewer than a hundred parameters are begun and the value stays in range, either is one
// step that selects instead of branching.
bool parameterByte(AnsiState& ansi, std::uint8_t b) {
  const bool semicolon = b == ';';
  const unsigned digit = b - unsigned{'0'};
  if (!((digit < 10) | semicolon)) return false;
  const unsigned count = ansi.paramCount == 0 ? 1 : ansi.paramCount;
  if (count < AnsiState::maxParameters) [[likely]] {
    const unsigned value = ansi.params[count] * 10u + digit;
    if ((value <= AnsiState::maxParameterValue) | semicolon) [[likely]] {
      ansi.params[count + semicolon] = static_cast<std::uint8_t>(semicolon ? 0 : value);
      ansi.paramCount = static_cast<std::uint8_t>(count + semicolon);
      return true;
    }
  }
  parameterAtLimit(ansi, b);
  return true;
}

// '[': a control sequence begins, its parameters afresh. Only the first two are read before
// they are begun; each later one is cleared as begun.
void beginControlSequence(AnsiState& ansi) {
  ansi.parse = Parse::controlSequence;
  ansi.paramCount = 0;
  ansi.params[1] = 0;
  ansi.params[2] = 0;
}

// A byte of a sequence that is read to its end without effect: a new escape begins again,
// parameter and intermediate bytes go on, a final byte (of a control sequence, or of an escape
// sequence without '[') ends it, and any other byte ends it too.
void ignoredSequenceByte(AnsiState& ansi, std::uint8_t b) {
  if (b == esc) {
    ansi.parse = Parse::escape;
    return;
  }
  const std::uint8_t firstFinal = ansi.parse == Parse::ignoredControlSequence ? 0x40 : 0x30;
  if (b >= 0x20 && b < firstFinal) return;
  ansi.parse = Parse::text;
}

// A byte after ESC, or of a control sequence, that is no digit and no ';': a new escape, '[',
// a byte that makes the sequence one to ignore, or the final byte. Out of line: it calls out.
[[gnu::noinline]] void otherSequenceByte(platform::TextScreen& local, AnsiState& ansi,
                                         std::uint8_t b) {
  const bool control = ansi.parse == Parse::controlSequence;
  if (b == esc) {
    ansi.parse = Parse::escape;  // a sequence begins again, on what was gathered
    return;
  }
  // Intermediate bytes, and after '[' the private markers and ':', make a sequence this
  // screen does not know.
  if (b >= 0x20 && b <= 0x2F) {
    ansi.parse = control ? Parse::ignoredControlSequence : Parse::ignoredEscape;
    return;
  }
  if (control && b >= ':' && b <= '?') {
    ansi.parse = Parse::ignoredControlSequence;
    return;
  }
  if (b == '[') {
    beginControlSequence(ansi);
    return;
  }
  finalByte(local, ansi, b);
  ansi.parse = Parse::text;
}

// One byte on the local screen `local`.
void emulate(platform::TextScreen& local, std::uint8_t b) {
  AnsiState& ansi = state.ansiState;
  switch (ansi.parse) {
    case Parse::text:
      break;
    case Parse::escape:
    case Parse::controlSequence:
      if (!parameterByte(ansi, b)) otherSequenceByte(local, ansi, b);
      return;
    case Parse::ignoredEscape:
    case Parse::ignoredControlSequence:
      ignoredSequenceByte(ansi, b);
      return;
  }
  if (b == esc) {
    ansi.parse = Parse::escape;
    return;
  }
  // NUL shows nothing and leaves the cursor, as on the caller's terminal.
  if (b == ascii::nul) return;
  if (state.avatarInsert && b != ascii::bel && b != ascii::bs && b != ascii::tab &&
      b != ascii::lf && b != ascii::cr)
    insertCell();
  local.textAttr = state.currentAttr;
  local.write(b);
}

// At most two digits from `p` on as a parameter's value; answers the byte after them.
const std::uint8_t* shortParameter(const std::uint8_t* p, unsigned& value) {
  const unsigned first = p[0] - unsigned{'0'};
  if (first >= 10) {
    value = 0;
    return p;
  }
  const unsigned second = p[1] - unsigned{'0'};
  if (second >= 10) {
    value = first;
    return p + 1;
  }
  value = first * 10 + second;
  return p + 2;
}

// The parameters from `p` on when they are at most two of at most two digits each, as the
// loop of commonControlSequence leaves them (the first stored when a ';' ended it, the last
// in `value`): answers the byte after them, or null when they are of another shape or the
// bytes end too soon to tell.
const std::uint8_t* shortParameters(const std::uint8_t* p, const std::uint8_t* end,
                                    std::uint8_t* params, int& ended, unsigned& value) {
  constexpr std::ptrdiff_t longest = 6;  // two digits, ';', two digits, the byte after
  if (end - p < longest) return nullptr;
  p = shortParameter(p, value);
  if (*p == ';') {
    params[0] = static_cast<std::uint8_t>(value);
    ended = 1;
    p = shortParameter(p + 1, value);
  }
  if (*p - unsigned{'0'} < 10 || *p == ';') return nullptr;
  return p;
}

// The control sequences art is made of (at most `most` parameters, each in range, the final
// byte in the same run) with their parameters gathered in registers, and colour, cursor moves
// and erases done at once; they leave the parser as controlSequence would. Answers the byte
// after the sequence, or null for controlSequence to take it.
const std::uint8_t* commonControlSequence(platform::TextScreen& local, AnsiState& ansi,
                                          const std::uint8_t* at, const std::uint8_t* end) {
  constexpr int most = 16;
  // Each parameter ended is stored where controlSequence stores it, with the same value: it
  // stores it too when it takes the sequence instead.
  std::uint8_t* const params = &ansi.params[1];
  int ended = 0;  // parameters ended by ';'
  unsigned value = 0;
  const std::uint8_t* p = at + 2;
  // Nearly every sequence of art has at most two parameters of at most two digits: read so
  // without a loop when the bytes are there, and by the loop below otherwise.
  if (const std::uint8_t* const after = shortParameters(p, end, params, ended, value)) {
    p = after;
  } else {
    ended = 0;
    value = 0;
    for (;; ++p) {
      if (p == end) return nullptr;
      const unsigned digit = *p - unsigned{'0'};
      if (digit < 10) {
        value = value * 10 + digit;
        if (value > AnsiState::maxParameterValue) return nullptr;
      } else if (*p == ';') {
        if (ended == most - 1) return nullptr;
        params[ended++] = static_cast<std::uint8_t>(value);
        value = 0;
      } else {
        break;
      }
    }
  }
  const std::uint8_t b = *p;
  if (b < 0x40 || b > 0x7E || b == '[') return nullptr;
  // '[' cleared the first two; the parameters given are set.
  const int count = p == at + 2 ? 0 : ended + 1;
  if (count < 2) params[1] = 0;
  params[ended] = static_cast<std::uint8_t>(value);
  ansi.parse = Parse::text;
  ansi.paramCount = static_cast<std::uint8_t>(count);
  // Colour first: three sequences in four of art, a test cheaper than the table's jump.
  if (b == 'm') {
    selectGraphicRendition(local, renditionOf(state.currentAttr, params, count));
    return p + 1;
  }
  // As countParameter: 1 when none was given, an explicit 0 stays 0.
  const int n = count == 0 ? 1 : params[0];
  switch (b) {
    case 'H':
    case 'f':
      moveTo(local, params[1] == 0 ? 1 : params[1], params[0] == 0 ? 1 : params[0]);
      break;
    case 'A':
      moveTo(local, local.whereX(), local.whereY() - n);
      break;
    case 'B':
      moveTo(local, local.whereX(), local.whereY() + n);
      break;
    case 'C':
      moveRight(local, n);
      break;
    case 'D':
      moveTo(local, local.whereX() - n, local.whereY());
      break;
    case 'J':
      eraseInDisplay(local, params[0]);
      break;
    case 'K':
      eraseInLine(local, params[0]);
      break;
    default:
      finalByte(local, ansi, b);
      break;
  }
  return p + 1;
}

// ESC '[' with parameters and a final byte: the transitions the bytes one at a time would
// make, without asking for each what the emulator is in. Answers the byte after those taken.
const std::uint8_t* controlSequence(platform::TextScreen& local, AnsiState& ansi,
                                    const std::uint8_t* at, const std::uint8_t* end) {
  beginControlSequence(ansi);
  at += 2;
  while (at != end && parameterByte(ansi, *at)) {
    ++at;
    if (ansi.parse != Parse::controlSequence) return at;  // a value too large ended it
  }
  if (at == end) return at;
  const std::uint8_t b = *at++;
  if (b >= 0x40 && b <= 0x7E && b != '[') {
    finalByte(local, ansi, b);
    ansi.parse = Parse::text;
  } else {
    otherSequenceByte(local, ansi, b);
  }
  return at;
}

// Text, and the common control sequences between its stretches, while they last: nothing in
// a stretch changes the attribute, and nothing here turns insert mode on or leaves the parser
// outside text. A NUL or an escape that opens no control sequence is emulate's, and ends it,
// as does a sequence controlSequence takes. Answers the byte after those taken.
const std::uint8_t* textAndCommonSequences(platform::TextScreen& local, AnsiState& ansi,
                                           const std::uint8_t* at, const std::uint8_t* end) {
  // Each sequence taken here that changes the attribute hands it to the screen as well.
  local.textAttr = state.currentAttr;
  for (;;) {
    while (at != end && *at != esc && *at != ascii::nul) {
      // A line's CR and LF need no glyph run before them.
      if (*at > 13) at = local.writeGlyphs(at, end, esc);
      if (at != end && *at != esc && *at != ascii::nul) local.write(*at++);
    }
    if (at == end) return at;
    // Only an escape opens a sequence: the '[' after a NUL is text.
    if (*at != esc || end - at < 2 || at[1] != '[') {
      emulate(local, *at);
      return at + 1;
    }
    const std::uint8_t* const after = commonControlSequence(local, ansi, at, end);
    if (after == nullptr) return controlSequence(local, ansi, at, end);
    at = after;
  }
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
    if (ansi.parse == Parse::text && !state.avatarInsert)
      at = textAndCommonSequences(local, ansi, at, end);
    else
      emulate(local, *at++);
  }
}

}  // namespace kivo
