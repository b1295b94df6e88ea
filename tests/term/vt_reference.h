#pragma once
// Debian's libvterm as the caller's terminal: an independent reading of the bytes the caller
// received, on an 80 x 25 screen, for comparison with the door's local screen.

#include <vterm.h>

#include <cstdint>
#include <string>

#include "platform/ascii.h"
#include "platform/text_screen.h"

namespace kivo::testing {

// Where a VT terminal differs from the caller's ANSI-BBS terminal, which the local screen
// follows. Each class is normalised in the reference's input, and only there; every other
// byte and sequence goes to libvterm as received.
//  - glyphs: a PC screen shows a glyph for every byte but NUL, BEL, BS, LF, CR and ESC; each
//    such byte goes to the reference as a private-use character that stands for it.
//  - immediateWrap: the screen wraps as soon as column 80 is written, not at the next glyph.
//  - clearHomes: ESC[2J also puts the cursor top left.
//  - tabs: TAB stops at 1, 9, ..., 73; from column 73 on it goes to the next line's column 1.
//  - formFeed: FF clears the screen in the current attribute and homes the cursor.
//  - blankForeground: a blank cell shows no foreground, so only its background is compared.
class VtReference {
 public:
  static constexpr std::uint32_t glyphBase = 0xE000;

  VtReference() : vt_(vterm_new(25, 80)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
    state_ = vterm_obtain_state(vt_);
  }
  ~VtReference() { vterm_free(vt_); }
  VtReference(const VtReference&) = delete;
  VtReference& operator=(const VtReference&) = delete;

  // The bytes as received, normalised for the classes above.
  void feed(const std::string& bytes) {
    for (const char c : bytes) feedByte(static_cast<std::uint8_t>(c));
  }
  // The raw bytes alone: what libvterm does with no help (for timing).
  void pushRaw(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

  // The cell's byte (its CP437 code) and its PC attribute; a blank cell has attribute
  // background only.
  std::uint8_t charAt(int column, int row) const {
    VTermScreenCell cell = this->cell(column, row);
    const std::uint32_t cp = cell.chars[0];
    if (cp == 0) return ' ';
    return static_cast<std::uint8_t>(cp >= glyphBase ? cp - glyphBase : cp);
  }
  // The cursor, 1-based.
  int cursorColumn() const { return cursor().col + 1; }
  int cursorRow() const { return cursor().row + 1; }
  std::uint8_t attrAt(int column, int row) const {
    VTermScreenCell cell = this->cell(column, row);
    int fg = VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) ? 7 : cell.fg.indexed.idx & 7;
    int bg = VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) ? 0 : cell.bg.indexed.idx & 7;
    if (cell.attrs.reverse) std::swap(fg, bg);
    int attr = toPc(fg) | toPc(bg) << 4;
    if (cell.attrs.bold) attr |= 0x08;
    if (cell.attrs.blink) attr |= 0x80;
    return static_cast<std::uint8_t>(attr);
  }

 private:
  static int toPc(int ansi) {
    static constexpr int map[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return map[ansi & 7];
  }
  VTermScreenCell cell(int column, int row) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    return cell;
  }
  VTermPos cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(state_, &pos);
    return pos;
  }
  void push(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

  void feedByte(std::uint8_t b) {
    if (inSequence_) {
      sequence_ += static_cast<char>(b);
      if (!sequenceEnds(b)) return;
      inSequence_ = false;
      push(sequence_);
      if (sequence_[1] == '[' && b == 'J' && parameter(0, 0) == 2) push("\x1b[H");  // clearHomes
      return;
    }
    if (b == ascii::esc) {
      inSequence_ = true;
      sequence_ = "\x1b";
      return;
    }
    if (b == ascii::nul || b == ascii::bel || b == ascii::bs || b == ascii::lf || b == ascii::cr) {
      push(std::string(1, static_cast<char>(b)));
      return;
    }
    if (b == ascii::tab) {
      push(cursor().col >= 72 ? "\r\n" : "\t");  // tabs
      return;
    }
    if (b == ascii::ff) {
      push("\x1b[2J\x1b[H");  // formFeed
      return;
    }
    const bool lastColumn = cursor().col == 79;
    if (b >= ascii::space && b < ascii::del) {
      push(std::string(1, static_cast<char>(b)));
    } else {
      const std::uint32_t cp = glyphBase + b;  // three UTF-8 bytes
      std::string utf8;
      utf8 += static_cast<char>(0xE0 | (cp >> 12));
      utf8 += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (cp & 0x3F));
      push(utf8);
    }
    if (lastColumn) push("\r\n");  // immediateWrap
  }

  int parameter(std::size_t index, int absent) const {
    std::size_t at = 2;
    for (std::size_t i = 0; i < index; ++i) {
      at = sequence_.find(';', at);
      if (at == std::string::npos) return absent;
      ++at;
    }
    int value = 0;
    bool any = false;
    while (at < sequence_.size() && sequence_[at] >= '0' && sequence_[at] <= '9') {
      value = value * 10 + (sequence_[at++] - '0');
      any = true;
    }
    return any ? value : absent;
  }

  // The end of an escape sequence (ESC, intermediates 20h-2Fh, a final byte from 30h) or of
  // a control sequence (ESC [, parameter bytes 30h-3Fh, intermediates, a final from 40h).
  bool sequenceEnds(std::uint8_t b) const {
    if (sequence_[1] == '[') return sequence_.size() > 2 && b >= 0x40;
    return b >= 0x30;
  }

  VTerm* vt_;
  VTermScreen* screen_;
  VTermState* state_;
  bool inSequence_ = false;
  std::string sequence_;
};

// Where the caller's screen and the local one first differ in rows 1 to `rows`, or "" where
// they agree cell for cell (a blank cell's foreground is not compared) and in the cursor.
inline std::string firstDifference(const VtReference& caller, const platform::TextScreen& local,
                                   int rows) {
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const std::uint8_t ch = local.charAt(column - 1, row - 1);
      const std::uint8_t attr = local.attrAt(column - 1, row - 1);
      const std::uint8_t theirs = caller.charAt(column, row);
      const bool blank = ch == ' ' || ch == 0;
      const std::uint8_t mask = blank ? 0x70 : 0xFF;
      const bool same = (blank ? theirs == ' ' || theirs == 0 : ch == theirs) &&
                        (attr & mask) == (caller.attrAt(column, row) & mask);
      if (!same)
        return "column " + std::to_string(column) + " row " + std::to_string(row) + ": local '" +
               std::string(1, static_cast<char>(ch)) + "'/" + std::to_string(attr) + ", caller '" +
               std::string(1, static_cast<char>(theirs)) + "'/" +
               std::to_string(caller.attrAt(column, row));
    }
  }
  if (caller.cursorColumn() != local.whereX() || caller.cursorRow() != local.whereY())
    return "the cursor: local " + std::to_string(local.whereX()) + "," +
           std::to_string(local.whereY()) + ", caller " + std::to_string(caller.cursorColumn()) +
           "," + std::to_string(caller.cursorRow());
  return "";
}

}  // namespace kivo::testing
