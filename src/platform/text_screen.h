#pragma once
// The local 80 x 25 PC text screen: the cell memory that `videoSegment` names, and the screen
// runtime that writes into it (a window, the cursor, the current attribute, write with wrap
// and scroll, clears, line insert and delete). Both platforms share it; the host's presenter
// mirrors the memory on the sysop's terminal.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>

#include "core/byte_scan.h"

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

  // Cursor relative to the window, 1-based; a move outside the window is ignored. Inline:
  // art moves the cursor every few glyphs.
  void gotoXY(int x, int y) {
    const int column = left_ + x - 1;
    const int row = top_ + y - 1;
    if (x < 1 || y < 1 || column > right_ || row > bottom_) return;
    cursorColumn_ = column;
    cursorRow_ = row;
  }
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
    // Eight at a time while eight fit: the run's length read off the eight bytes at once, its
    // cells written in one store that keeps the cells after it. Art's runs are short, so a
    // byte at a time would pay a test and a branch for nearly every glyph.
    const GlyphVector attrs = GlyphVector{} + attr;
    while (limit - at >= 8) {
      const std::uint64_t eight = eightBytesAt(at);
      const int glyphs = bytesBeforeFirstMarked(bytesBelow(eight, 14) | bytesThatAre(eight, stop));
      writeCells(cell, eight, attrs, glyphs);
      at += glyphs;
      cell += glyphs * 2;
      if (glyphs < 8) {
        cursorColumn_ += static_cast<int>(at - from);
        return at;
      }
    }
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
  // Eight cells, character then attribute, as one vector; eight characters or attributes.
  using CellVector = std::uint8_t __attribute__((vector_size(16)));
  using GlyphVector = std::uint8_t __attribute__((vector_size(8)));
  // The first `count` of the eight bytes as cells in `attrs`, the cells after them kept.
  static void writeCells(std::uint8_t* cell, std::uint64_t eight, GlyphVector attrs, int count) {
    GlyphVector glyphs;
    std::memcpy(&glyphs, &eight, sizeof glyphs);
    const CellVector written = __builtin_shufflevector(glyphs, attrs, 0, 8, 1, 9, 2, 10, 3, 11, 4,
                                                       12, 5, 13, 6, 14, 7, 15);
    CellVector kept;
    std::memcpy(&kept, cell, sizeof kept);
    CellVector taken;
    std::memcpy(&taken, firstCells[count].data(), sizeof taken);
    const CellVector cells = (written & taken) | (kept & ~taken);
    std::memcpy(cell, &cells, sizeof cells);
  }
  // Masks of the first 0 to 8 cells of eight.
  static constexpr std::array<std::array<std::uint8_t, 16>, 9> firstCells = [] {
    std::array<std::array<std::uint8_t, 16>, 9> masks{};
    for (int count = 0; count <= 8; ++count)
      for (int i = 0; i < count * 2; ++i) masks[count][i] = 0xFF;
    return masks;
  }();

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
