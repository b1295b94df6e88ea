#pragma once
// The local 80 x 25 PC text screen: the cell memory that `videoSegment` names, and the screen
// runtime that writes into it (a window, the cursor, the current attribute, write with wrap
// and scroll, clears, line insert and delete). Both platforms share it; the host's presenter
// mirrors the memory on the sysop's terminal.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace kivo::platform {

class TextScreen {
 public:
  static constexpr int columns = 80;
  static constexpr int rows = 25;
  static constexpr int bytesPerRow = columns * 2;
  static constexpr int memorySize = rows * bytesPerRow;

  TextScreen();

  // Cell memory: character byte, then attribute byte, row after row. Scrolling moves rows by
  // index, so the rows are put back in screen order here first: a reference taken stays in
  // order until the screen next scrolls.
  std::array<std::uint8_t, memorySize>& memory() {
    straighten();
    return memory_;
  }
  const std::array<std::uint8_t, memorySize>& memory() const {
    straighten();
    return memory_;
  }
  // Where the cell at `column`, `row` (0-based, absolute) starts in memory(): its character,
  // then its attribute.
  static constexpr std::size_t offset(int column, int row) {
    return static_cast<std::size_t>(row * bytesPerRow + column * 2);
  }
  // The cells of row `row` (0-based, absolute), wherever it is kept: valid until the screen
  // next scrolls.
  std::uint8_t* rowCells(int row) { return &memory_[rowAt_[row] * std::size_t{bytesPerRow}]; }
  const std::uint8_t* rowCells(int row) const {
    return &memory_[rowAt_[row] * std::size_t{bytesPerRow}];
  }
  std::uint8_t charAt(int column, int row) const { return rowCells(row)[column * 2]; }
  std::uint8_t attrAt(int column, int row) const { return rowCells(row)[column * 2 + 1]; }

  // Window corners, 1-based and inclusive; an invalid window is ignored.
  void window(int left, int top, int right, int bottom);
  int windowLeft() const { return left_ + 1; }
  int windowTop() const { return top_ + 1; }
  int windowRight() const { return right_ + 1; }
  int windowBottom() const { return bottom_ + 1; }

  // Cursor relative to the window, 1-based; a move outside the window is ignored.
  void gotoXY(int x, int y);
  int whereX() const { return cursorColumn_ - left_ + 1; }
  int whereY() const { return cursorRow_ - top_ + 1; }
  // Absolute cursor cell, 0-based.
  int cursorColumn() const { return cursorColumn_; }
  int cursorRow() const { return cursorRow_; }

  std::uint8_t textAttr = 7;

  // Writes one byte at the cursor: BEL rings, BS moves left, TAB moves to the next tab stop,
  // LF moves down (scrolling the window at its bottom), CR returns to the window's left edge;
  // every other byte is a glyph.
  void write(std::uint8_t ch) {
    // Inline for the byte of text that needs no wrap: no control byte is above 13.
    if (ch > 13 && cursorColumn_ < right_) [[likely]] {
      std::uint8_t* const cell = rowCells(cursorRow_) + cursorColumn_++ * 2;
      cell[0] = ch;
      cell[1] = textAttr;
      return;
    }
    writeSlowly(ch);
  }
  // Writes the glyphs from `at` on (bytes above 13 other than `stop`) while they fit before
  // the window's last column, as write() would; answers the first byte not written.
  const std::uint8_t* writeGlyphs(const std::uint8_t* at, const std::uint8_t* end,
                                  std::uint8_t stop) {
    // Locals: a store to the cell memory could otherwise be the cursor for all the compiler
    // knows.
    const std::uint8_t attr = textAttr;
    const std::ptrdiff_t room = std::max(0, right_ - cursorColumn_);
    const std::uint8_t* const from = at;
    const std::uint8_t* const limit = at + std::min(room, end - at);
    std::uint8_t* cell = rowCells(cursorRow_) + cursorColumn_ * 2;
    for (; at != limit && *at > 13 && *at != stop; ++at, cell += 2) {
      cell[0] = *at;
      cell[1] = attr;
    }
    cursorColumn_ += static_cast<int>(at - from);
    return at;
  }
  void clrScr();
  void clrEol();
  void insLine();
  void delLine();

  // Flags the runtime keeps for the kit.
  bool checkBreak = true;
  bool directVideo = true;
  bool checkSnow = false;

  std::function<void()> onBell;

 private:
  void writeSlowly(std::uint8_t ch);
  void tab();
  [[gnu::noinline]] void lineFeed();
  // Past the window's right edge: the next row's first column. Out of line: it is rare.
  [[gnu::noinline]] void wrap();
  void fillRow(int row, int fromColumn, int toColumn);
  void scrollUp(int fromRow);
  void scrollDown(int fromRow);
  // Puts the rows back in screen order, where scrolling has left them otherwise.
  void straighten() const;

  // The rows in the order they were last put in, which memory() shows.
  mutable std::array<std::uint8_t, memorySize> memory_{};
  // Where each row of the screen is kept in memory_, counted in rows; scrolling the whole
  // width moves these instead of the cells.
  mutable std::array<std::uint8_t, rows> rowAt_ = [] {
    std::array<std::uint8_t, rows> order{};
    for (int row = 0; row < rows; ++row) order[row] = static_cast<std::uint8_t>(row);
    return order;
  }();
  mutable bool straight_ = true;
  int left_ = 0, top_ = 0, right_ = columns - 1, bottom_ = rows - 1;
  int cursorColumn_ = 0, cursorRow_ = 0;
};

}  // namespace kivo::platform
