#pragma once
#include <cstdint>

// The control bytes of the PC's character set, and the one printable byte the door's own
// codes start with, named once for every layer.
namespace kivo::ascii {

inline constexpr std::uint8_t nul = 0x00;
inline constexpr std::uint8_t ctrlA = 0x01;
inline constexpr std::uint8_t ctrlC = 0x03;
inline constexpr std::uint8_t ctrlF = 0x06;
inline constexpr std::uint8_t bel = 0x07;  // ^G
inline constexpr std::uint8_t bs = 0x08;   // ^H
inline constexpr std::uint8_t tab = 0x09;  // ^I
inline constexpr std::uint8_t lf = 0x0A;   // ^J
inline constexpr std::uint8_t ctrlK = 0x0B;
inline constexpr std::uint8_t ff = 0x0C;  // ^L
inline constexpr std::uint8_t cr = 0x0D;  // ^M
inline constexpr std::uint8_t ctrlQ = 0x11;
inline constexpr std::uint8_t ctrlR = 0x12;
inline constexpr std::uint8_t ctrlS = 0x13;
inline constexpr std::uint8_t ctrlV = 0x16;
inline constexpr std::uint8_t ctrlW = 0x17;
inline constexpr std::uint8_t ctrlX = 0x18;
inline constexpr std::uint8_t ctrlY = 0x19;
inline constexpr std::uint8_t ctrlZ = 0x1A;
// DOS's end of a text file: what follows it (an art file's SAUCE record) is not text.
inline constexpr std::uint8_t endOfFileMark = ctrlZ;
inline constexpr std::uint8_t esc = 0x1B;
inline constexpr std::uint8_t space = 0x20;
inline constexpr std::uint8_t backtick = 0x60;
inline constexpr std::uint8_t del = 0x7F;

}  // namespace kivo::ascii
