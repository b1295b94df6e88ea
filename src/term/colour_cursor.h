#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "core/text.h"
#include "term/screen_control.h"

namespace kivo {

// PC colour number to ANSI colour index and back: the table is its own inverse.
inline constexpr std::uint8_t ansiColourMap[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// A saved rectangle of the local screen, with the cursor, attribute and status page of then.
struct ScreenRegion {
  std::uint8_t left = 1;
  std::uint8_t top = 1;
  std::uint8_t cursorX = 1;
  std::uint8_t cursorY = 1;
  std::uint8_t width = 0;
  std::uint8_t height = 0;
  std::uint8_t attr = 7;
  std::uint8_t page = 0;
  std::vector<std::uint8_t> cells;  // row after row: character byte, attribute byte
};

void sendAttribute();
// What clears an ANSI caller's screen in cyan on black with its cursor top left.
Text ansiClearScreen();
void saveScreenRegion(std::unique_ptr<ScreenRegion>& region, std::uint8_t left, std::uint8_t top,
                      std::uint8_t width, std::uint8_t height);
void restoreScreenRegion(std::unique_ptr<ScreenRegion>& region);

// The local screen runtime writes in `currentAttr`: brings its attribute in line.
void applyCurrentAttr();
// The last row the local window may use: 23 while the status line is shown, else 25.
std::uint8_t lastUsableRow();

}  // namespace kivo
