/*
 * Turns bytes and line operations into changes to character and attribute cells inside a window of
 * the screen. Bytes that the inline write() does not finish come to writeSlowly(), which moves the
 * cursor, or stores a glyph and wraps at the right edge. Wraps and LF end in lineFeed(), which
 * scrolls only on the window's bottom row. Rows are found through rowAt_, so a full-width scroll
 * reorders indexes and clears straight_; straighten() then restores screen order before the memory
 * is handed out.
 */
#include "platform/text_screen.h"

#include <algorithm>
#include <cstring>

#include "platform/ascii.h"

namespace kivo::platform {

TextScreen::TextScreen() {
  for (int row = 0; row < rows; ++row) fillRow(row, 0, columns - 1);
}

void TextScreen::window(int left, int top, int right, int bottom) {
  // Checked before any field changes, so a rejected window leaves the old corners and the cursor
  // as they were.
  if (left < 1 || top < 1 || right > columns || bottom > rows || left > right || top > bottom)
    return;
  left_ = left - 1;
  top_ = top - 1;
  right_ = right - 1;
  bottom_ = bottom - 1;
  cursorColumn_ = left_;
  cursorRow_ = top_;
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
  std::uint8_t* const cell = rowCells(cursorRow_) + cursorColumn_ * 2;
  cell[0] = ch;
  cell[1] = textAttr;
  // Wraps at once, so the cursor is back inside the window before the next byte.
  if (++cursorColumn_ > right_) wrap();
}

// As the caller's terminal takes TAB, where the PC's own runtime drew a glyph: to the next of
// the stops 1, 9, ..., 73; from the last one on, to the next line's first column. Writes nothing.
void TextScreen::tab() {
  constexpr int tabWidth = 8;
  constexpr int lastStop = 73;
  const int column = cursorColumn_ - left_ + 1;
  // Column 10 gives 9 / 8 * 8 + 1 + 8 = 17; column 9, itself a stop, also moves on to 17.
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
  std::uint8_t* cell = rowCells(row) + fromColumn * 2;
  for (int column = fromColumn; column <= toColumn; ++column, cell += 2) {
    cell[0] = ' ';
    cell[1] = textAttr;
  }
}

void TextScreen::scrollUp(int fromRow) {
  if (left_ == 0 && right_ == columns - 1) {
    // Whole rows: the row scrolled off is kept again as the window's last one.
    std::rotate(&rowAt_[fromRow], &rowAt_[fromRow + 1], &rowAt_[bottom_ + 1]);
    straight_ = false;
  } else {
    const std::size_t width = static_cast<std::size_t>(right_ - left_ + 1) * 2;
    for (int row = fromRow; row < bottom_; ++row)
      std::memmove(rowCells(row) + left_ * 2, rowCells(row + 1) + left_ * 2, width);
  }
  // The bottom row still holds old cells, either the row rotated out or the source of the last
  // copy, so it is blanked in the current attribute.
  fillRow(bottom_, left_, right_);
}

void TextScreen::scrollDown(int fromRow) {
  if (left_ == 0 && right_ == columns - 1) {
    std::rotate(&rowAt_[fromRow], &rowAt_[bottom_], &rowAt_[bottom_ + 1]);
    straight_ = false;
  } else {
    const std::size_t width = static_cast<std::size_t>(right_ - left_ + 1) * 2;
    // Bottom first: working down from the top would copy fromRow over each row below it.
    for (int row = bottom_; row > fromRow; --row)
      std::memmove(rowCells(row) + left_ * 2, rowCells(row - 1) + left_ * 2, width);
  }
  fillRow(fromRow, left_, right_);
}

void TextScreen::straighten() const {
  if (straight_) return;
  // The rows are permuted, so copying in place could overwrite one that a later row still needs.
  const std::array<std::uint8_t, memorySize> kept = memory_;
  for (int row = 0; row < rows; ++row) {
    std::memcpy(&memory_[offset(0, row)], &kept[offset(0, rowAt_[row])], bytesPerRow);
    rowAt_[row] = static_cast<std::uint8_t>(row);
  }
  straight_ = true;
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
