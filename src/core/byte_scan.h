#pragma once
// Looking at eight bytes at once for the few that a byte loop must stop at: nearly every byte
// of ANSI art is plain text, escapes and parameters.

#include <cstdint>
#include <cstring>

namespace kivo {

inline std::uint64_t eightBytesAt(const std::uint8_t* at) {
  std::uint64_t eight;
  std::memcpy(&eight, at, sizeof eight);
  return eight;
}

// Whether any of the eight bytes is below `n` (n at most 128): the usual zero-byte test, as a
// byte below n sets its high bit in (x - n) & ~x.
constexpr bool anyByteBelow(std::uint64_t eight, std::uint8_t n) {
  constexpr std::uint64_t ones = 0x0101010101010101ull;
  constexpr std::uint64_t highs = 0x8080808080808080ull;
  return ((eight - ones * n) & ~eight & highs) != 0;
}

// Whether any of the eight bytes is `byte`.
constexpr bool anyByteIs(std::uint64_t eight, std::uint8_t byte) {
  return anyByteBelow(eight ^ (0x0101010101010101ull * byte), 1);
}

}  // namespace kivo
