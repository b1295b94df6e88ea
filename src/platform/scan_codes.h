#pragma once
#include <cstdint>

// The scan codes the BIOS keyboard reports after a 0 for an extended key, as the PC's
// keyboard numbers them.
namespace kivo::scan {

inline constexpr std::uint8_t ctrlAt = 3;  // Ctrl-@, the one key whose character is 0

// Alt and a key of the main block.
inline constexpr std::uint8_t altBackspace = 14;
inline constexpr std::uint8_t backTab = 15;  // Shift-Tab
inline constexpr std::uint8_t altQ = 16, altW = 17, altE = 18, altR = 19, altT = 20, altY = 21,
                              altU = 22, altI = 23, altO = 24, altP = 25;
inline constexpr std::uint8_t altLeftBracket = 26, altRightBracket = 27, altEnter = 28;
inline constexpr std::uint8_t altA = 30, altS = 31, altD = 32, altF = 33, altG = 34, altH = 35,
                              altJ = 36, altK = 37, altL = 38;
inline constexpr std::uint8_t altSemicolon = 39, altQuote = 40, altBacktick = 41, altBackslash = 43;
inline constexpr std::uint8_t altZ = 44, altX = 45, altC = 46, altV = 47, altB = 48, altN = 49,
                              altM = 50;
inline constexpr std::uint8_t altComma = 51, altPeriod = 52, altSlash = 53;
inline constexpr std::uint8_t alt1 = 120;  // Alt-1 .. Alt-9 follow on
inline constexpr std::uint8_t alt0 = 129, altMinus = 130, altEquals = 131;
inline constexpr std::uint8_t altTab = 165;

// Function keys: F1 .. F10 and each shifted block run on from its first.
inline constexpr std::uint8_t f1 = 59, f2 = 60, f3 = 61, f4 = 62, f5 = 63, f6 = 64, f7 = 65,
                              f8 = 66, f9 = 67, f10 = 68;
inline constexpr std::uint8_t shiftF1 = 84, ctrlF1 = 94, altF1 = 104;
inline constexpr std::uint8_t altF2 = 105, altF3 = 106, altF4 = 107, altF5 = 108, altF6 = 109,
                              altF7 = 110, altF8 = 111, altF9 = 112, altF10 = 113;
inline constexpr std::uint8_t f11 = 133, f12 = 134, shiftF11 = 135, shiftF12 = 136, ctrlF11 = 137,
                              ctrlF12 = 138, altF11 = 139, altF12 = 140;

// The cursor block, plain (Shift gives the same), with Ctrl and with Alt.
inline constexpr std::uint8_t home = 71, up = 72, pageUp = 73, left = 75, center = 76, right = 77,
                              end = 79, down = 80, pageDown = 81, insert = 82, del = 83;
inline constexpr std::uint8_t ctrlLeft = 115, ctrlRight = 116, ctrlEnd = 117, ctrlPageDown = 118,
                              ctrlHome = 119, ctrlPageUp = 132, ctrlUp = 141, ctrlCenter = 143,
                              ctrlDown = 145, ctrlInsert = 146, ctrlDel = 147;
inline constexpr std::uint8_t altHome = 151, altUp = 152, altPageUp = 153, altLeft = 155,
                              altRight = 157, altEnd = 159, altDown = 160, altPageDown = 161,
                              altInsert = 162, altDel = 163;

}  // namespace kivo::scan
