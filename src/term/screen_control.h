#pragma once
// Colour, cursor and clear operations on both screens, the caller's and the local one.

#include <cstdint>

namespace kivo {

void setForeground(std::uint8_t colour);  // 0 to 15
void setBackground(std::uint8_t colour);  // 0 to 7
void lowIntensity();
void highIntensity();
void moveCursor(std::uint8_t column, std::uint8_t row);  // 1-based
void clearScreen();
void clearToEol();
void sendRepeated(std::uint8_t ch, std::uint8_t count);
std::uint8_t whereX();
std::uint8_t whereY();

}  // namespace kivo
