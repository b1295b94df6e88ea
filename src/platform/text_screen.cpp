#include "platform/text_screen.h"

#include <cstring>

#include "platform/ascii.h"

namespace kivo::platform {

TextScreen::TextScreen() {
  for (int row = 0; row < rows; ++row) fillRow(row, 0, columns - 1);
}

void TextScreen::window(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || right > columns || bottom > rows || left > right || top > bottom)
    return;
  left_ = left - 1;
  top_ = top - 1;
  right_ = right - 1;
  bottom_ = bottom - 1;
  cursorColumn_ = left_;
  cursorRow_ = top_;
}

void TextScreen::gotoXY(int x, int y) {
  const int column = left_ + x - 1;
  const int row = top_ + y - 1;
  if (x < 1 || y < 1 || column > right_ || row > bottom_) return;
  cursorColumn_ = column;
  cursorRow_ = row;
}

// A control byte, or a glyph in the window's last column.
void TextScreen::writeSlowly(std::uint8_t ch) {
  switch (ch) {
    case ascii::bel:
      if (onBell) onBell();
      return;
    case ascii::bs:
      if (cursorColumn_ > left_) --cursorColumn_;
      return;
    case ascii::tab:
      tab();
      return;
    case ascii::lf:
      lineFeed();
      return;
    case ascii::cr:
      cursorColumn_ = left_;
      return;
    default:
      break;
  }
  const std::size_t at = offset(cursorColumn_, cursorRow_);
  memory_[at] = ch;
  memory_[at + 1] = textAttr;
  if (++cursorColumn_ > right_) wrap();
}

// As the caller's terminal takes TAB, where the PC's own runtime drew a glyph: to the next of
// the stops 1, 9, ..., 73; from the last one on, to the next line's first column. Writes nothing.
void TextScreen::tab() {
  constexpr int tabWidth = 8;
  constexpr int lastStop = 73;
  const int column = cursorColumn_ - left_ + 1;
  const int next = (column - 1) / tabWidth * tabWidth + 1 + tabWidth;
  if (next <= std::min(lastStop, right_ - left_ + 1))
    cursorColumn_ = left_ + next - 1;
  else
    wrap();
}

void TextScreen::wrap() {
  cursorColumn_ = left_;
  lineFeed();
}

void TextScreen::lineFeed() {
  if (cursorRow_ < bottom_)
    ++cursorRow_;
  else
    scrollUp(top_);
}

void TextScreen::fillRow(int row, int fromColumn, int toColumn) {
  std::uint8_t* cell = &memory_[offset(fromColumn, row)];
  for (int column = fromColumn; column <= toColumn; ++column, cell += 2) {
    cell[0] = ' ';
    cell[1] = textAttr;
  }
}

void TextScreen::scrollUp(int fromRow) {
  const int width = (right_ - left_ + 1) * 2;
  if (width == bytesPerRow) {
    // Whole rows lie one after another: one move for them all.
    std::memmove(&memory_[offset(0, fromRow)], &memory_[offset(0, fromRow + 1)],
                 static_cast<std::size_t>((bottom_ - fromRow) * bytesPerRow));
  } else {
    for (int row = fromRow; row < bottom_; ++row)
      std::memmove(&memory_[offset(left_, row)], &memory_[offset(left_, row + 1)], width);
  }
  fillRow(bottom_, left_, right_);
}

void TextScreen::scrollDown(int fromRow) {
  const int width = (right_ - left_ + 1) * 2;
  for (int row = bottom_; row > fromRow; --row)
    std::memmove(&memory_[offset(left_, row)], &memory_[offset(left_, row - 1)], width);
  fillRow(fromRow, left_, right_);
}

void TextScreen::clrScr() {
  for (int row = top_; row <= bottom_; ++row) fillRow(row, left_, right_);
  cursorColumn_ = left_;
  cursorRow_ = top_;
}

void TextScreen::clrEol() {
  fillRow(cursorRow_, cursorColumn_, right_);
}

void TextScreen::insLine() {
  scrollDown(cursorRow_);
}

void TextScreen::delLine() {
  scrollUp(cursorRow_);
}

}  // namespace kivo::platform
