#pragma once
#include <cstdint>

namespace kivo {

// Colour, cursor and clear operations on both screens.
void setForeground(std::uint8_t colour);
void setBackground(std::uint8_t colour);
void moveCursor(int column, int row);
void clearScreen();

}  // namespace kivo
