// The local text screen keeps its rows by index, so that scrolling moves no cells: whatever is
// done to it, every reader sees what a plain screen that moves its cells shows.

#include "platform/text_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace kivo::platform {
namespace {

// The screen as rows of cells that scrolling copies, one row into the next.
class PlainScreen {
 public:
  struct Cell {
    std::uint8_t ch = ' ', attr = 7;
    bool operator==(const Cell&) const = default;
  };
  std::array<std::array<Cell, TextScreen::columns>, TextScreen::rows> cells{};
  int left = 0, top = 0, right = TextScreen::columns - 1, bottom = TextScreen::rows - 1;
  int column = 0, row = 0;
  std::uint8_t attr = 7;

  void window(int l, int t, int r, int b) {
    if (l < 1 || t < 1 || r > TextScreen::columns || b > TextScreen::rows || l > r || t > b) return;
    left = l - 1, top = t - 1, right = r - 1, bottom = b - 1;
    column = left, row = top;
  }
  void gotoXY(int x, int y) {
    if (x < 1 || y < 1 || left + x - 1 > right || top + y - 1 > bottom) return;
    column = left + x - 1, row = top + y - 1;
  }
  void write(std::uint8_t ch) {
    switch (ch) {
      case 7:
        return;
      case 8:
        if (column > left) --column;
        return;
      case 9: {
        const int next = (column - left) / 8 * 8 + 9;
        if (next <= std::min(73, right - left + 1))
          column = left + next - 1;
        else
          newLine();
        return;
      }
      case 10:
        lineFeed();
        return;
      case 13:
        column = left;
        return;
      default:
        cells[row][column] = {ch, attr};
        if (++column > right) newLine();
    }
  }
  void clrScr() {
    for (int r = top; r <= bottom; ++r) blank(r, left);
    column = left, row = top;
  }
  void clrEol() { blank(row, column); }
  void insLine() {
    for (int r = bottom; r > row; --r) copyRow(r - 1, r);
    blank(row, left);
  }
  void delLine() { scrollUp(row); }

 private:
  void newLine() {
    column = left;
    lineFeed();
  }
  void lineFeed() {
    if (row < bottom)
      ++row;
    else
      scrollUp(top);
  }
  void scrollUp(int from) {
    for (int r = from; r < bottom; ++r) copyRow(r + 1, r);
    blank(bottom, left);
  }
  void copyRow(int from, int to) {
    for (int c = left; c <= right; ++c) cells[to][c] = cells[from][c];
  }
  void blank(int r, int from) {
    for (int c = from; c <= right; ++c) cells[r][c] = {' ', attr};
  }
};

// What differs between the two, as the screen's readers see it: cell by cell, the whole
// memory image, the cursor.
std::string differences(const TextScreen& screen, const PlainScreen& plain) {
  std::string text;
  const auto& memory = screen.memory();
  for (int r = 0; r < TextScreen::rows; ++r) {
    for (int c = 0; c < TextScreen::columns; ++c) {
      const PlainScreen::Cell want = plain.cells[r][c];
      const PlainScreen::Cell read = {screen.charAt(c, r), screen.attrAt(c, r)};
      const PlainScreen::Cell image = {memory[TextScreen::offset(c, r)],
                                       memory[TextScreen::offset(c, r) + 1]};
      if (read == want && image == want) continue;
      text += "cell " + std::to_string(c + 1) + "," + std::to_string(r + 1) + ": " +
              std::to_string(want.ch) + "/" + std::to_string(want.attr) + " wanted, " +
              std::to_string(read.ch) + "/" + std::to_string(read.attr) + " read, " +
              std::to_string(image.ch) + "/" + std::to_string(image.attr) + " in memory\n";
      if (text.size() > 2000) return text;
    }
  }
  if (screen.cursorColumn() != plain.column || screen.cursorRow() != plain.row)
    text += "cursor " + std::to_string(screen.cursorColumn()) + "," +
            std::to_string(screen.cursorRow()) + ", wanted " + std::to_string(plain.column) + "," +
            std::to_string(plain.row) + "\n";
  return text;
}

// Text, line ends and controls in the proportions art and prompts have them.
std::uint8_t someByte(std::mt19937& random) {
  const std::uint8_t kinds[] = {10, 13, 9, 8, 7};
  const unsigned pick = random() % 40;
  if (pick < 5) return kinds[pick];
  return static_cast<std::uint8_t>(14 + random() % 242);
}

// Windows the kit uses (the whole screen, above the status line) and some of any shape.
void someWindow(std::mt19937& random, TextScreen& screen, PlainScreen& plain) {
  int l = 1, t = 1, r = 80, b = 25;
  switch (random() % 4) {
    case 0:
      break;
    case 1:
      b = 23;
      break;
    case 2:
      t = 1 + static_cast<int>(random() % 25);
      b = t + static_cast<int>(random() % (26 - t));
      break;
    default:
      l = 1 + static_cast<int>(random() % 80), r = l + static_cast<int>(random() % (81 - l));
      t = 1 + static_cast<int>(random() % 25), b = t + static_cast<int>(random() % (26 - t));
      break;
  }
  screen.window(l, t, r, b);
  plain.window(l, t, r, b);
}

// Random steps, each done to both, compared after each: writes (byte by byte and as runs),
// moves, windows, clears, line inserts and deletes, scrolls, and cells written straight into
// the memory image and into a row as the kit's other writers do.
TEST(TextScreenRows, EveryReaderSeesWhatAPlainScreenShows) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    TextScreen screen;
    PlainScreen plain;
    for (int step = 0; step < 600; ++step) {
      const unsigned what = random() % 100;
      if (what < 40) {
        const std::uint8_t b = someByte(random);
        screen.write(b);
        plain.write(b);
      } else if (what < 60) {
        std::vector<std::uint8_t> run(1 + random() % 100);
        for (std::uint8_t& b : run) b = someByte(random);
        const std::uint8_t* at = run.data();
        const std::uint8_t* const end = at + run.size();
        while (at != end) {
          const std::uint8_t* const next = screen.writeGlyphs(at, end, 0x1B);
          for (; at != next; ++at) plain.write(*at);
          if (at != end) {
            screen.write(*at);
            plain.write(*at++);
          }
        }
      } else if (what < 66) {
        const int x = 1 + static_cast<int>(random() % 82), y = 1 + static_cast<int>(random() % 27);
        screen.gotoXY(x, y);
        plain.gotoXY(x, y);
      } else if (what < 70) {
        someWindow(random, screen, plain);
      } else if (what < 74) {
        screen.insLine();
        plain.insLine();
      } else if (what < 80) {
        screen.delLine();
        plain.delLine();
      } else if (what < 82) {
        screen.clrScr();
        plain.clrScr();
      } else if (what < 85) {
        screen.clrEol();
        plain.clrEol();
      } else if (what < 90) {
        const auto attr = static_cast<std::uint8_t>(random());
        screen.textAttr = attr;
        plain.attr = attr;
      } else if (what < 93) {
        // As the video segment is written: into the memory image, at the cell's offset.
        const int c = static_cast<int>(random() % 80), r = static_cast<int>(random() % 25);
        const auto ch = static_cast<std::uint8_t>(random());
        screen.memory()[TextScreen::offset(c, r) + 0] = ch;
        screen.memory()[TextScreen::offset(c, r) + 1] = 0x4F;
        plain.cells[r][c] = {ch, 0x4F};
      } else if (what < 96) {
        // As the AVATAR and erase writers do: into the row's cells.
        const int c = static_cast<int>(random() % 80), r = static_cast<int>(random() % 25);
        const auto ch = static_cast<std::uint8_t>(random());
        screen.rowCells(r)[c * 2] = ch;
        screen.rowCells(r)[c * 2 + 1] = 0x1E;
        plain.cells[r][c] = {ch, 0x1E};
      } else if (what < 98) {
        // A copy (a saved screen, the watcher's mirror) reads the same.
        const TextScreen copy = screen;
        const std::string differ = differences(copy, plain);
        ASSERT_TRUE(differ.empty()) << "a copy, step " << step << ":\n" << differ;
      } else {
        // A whole image put back, as after the sysop's shell or from a watcher's frame.
        const std::array<std::uint8_t, TextScreen::memorySize> image = screen.memory();
        TextScreen other;
        other.memory() = image;
        for (int r = 0; r < TextScreen::rows; ++r)
          for (int c = 0; c < TextScreen::columns; ++c)
            ASSERT_EQ(other.charAt(c, r), plain.cells[r][c].ch) << c << "," << r;
      }
      const std::string differ = differences(screen, plain);
      ASSERT_TRUE(differ.empty()) << "step " << step << " (" << what << "):\n" << differ;
    }
  }
}

// A reader holding memory() while the screen scrolls the whole width many times over, the
// screen dump's and the watcher's case: each reading shows the rows in screen order.
TEST(TextScreenRows, ScrolledRowsReadInScreenOrder) {
  TextScreen screen;
  for (int line = 0; line < 60; ++line) {
    const std::string text = "line " + std::to_string(line) + "\r\n";
    for (const char ch : text) screen.write(static_cast<std::uint8_t>(ch));
    const auto& memory = screen.memory();
    const int scrolled = std::max(0, line + 1 - (TextScreen::rows - 1));
    for (int shown = scrolled; shown <= line; ++shown) {
      const std::string want = "line " + std::to_string(shown) + " ";
      const int r = shown - scrolled;
      for (std::size_t i = 0; i < want.size(); ++i)
        ASSERT_EQ(memory[TextScreen::offset(static_cast<int>(i), r)], want[i])
            << "after line " << line << ", row " << r + 1;
    }
  }
}

}  // namespace
}  // namespace kivo::platform
