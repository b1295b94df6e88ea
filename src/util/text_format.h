#pragma once
// Text, number and date operations used all over the kit. None keeps state.

#include <cstdint>

#include "core/text.h"

namespace kivo {

inline constexpr char hexDigits[] = "0123456789ABCDEF";

Text intToStr(std::int32_t value);
Text replicate(std::uint8_t ch, std::size_t count);
Text padLeft(const Text& text, std::size_t width, std::uint8_t pad);
Text padLeftSpaces(const Text& text, std::size_t width);
Text padRight(const Text& text, std::size_t width, std::uint8_t pad);
Text padRightSpaces(const Text& text, std::size_t width);
// Writes straight into the local screen memory in `currentAttr`; the cursor does not move.
void writeVideoAt(int column, int row, const Text& text);
Text dateText();
Text timeText(bool withSeconds, bool withHundredths);
std::uint8_t lastChar(const Text& text);
bool isBlankChar(std::uint8_t ch);
Text trimLeft(const Text& text);
Text trimRight(const Text& text);
Text trim(const Text& text);
Text addBackslash(const Text& directory);
std::uint8_t toUpperChar(std::uint8_t ch);
Text upperCase(const Text& text);
std::int32_t strToInt(const Text& text);
Text hexByte(std::uint8_t value);
std::uint8_t hexToByte(const Text& text);

}  // namespace kivo
