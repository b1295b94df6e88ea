#pragma once
// Looking at eight or sixteen bytes at once for the few that a byte loop must stop at: nearly
// every byte of ANSI art is plain text, escapes and parameters.

#include <bit>
#include <cstdint>
#include <cstring>

namespace kivo {

inline std::uint64_t eightBytesAt(const std::uint8_t* at) {
  std::uint64_t eight;
  std::memcpy(&eight, at, sizeof eight);
  return eight;
}

// The high bit of each of the eight bytes that is below `n` (n at most 128): the usual
// zero-byte test, as a byte below n sets its high bit in (x - n) & ~x. A borrow runs only
// upwards, so bytes after the first one marked may be marked wrongly; the first never is.
constexpr std::uint64_t bytesBelow(std::uint64_t eight, std::uint8_t n) {
  constexpr std::uint64_t ones = 0x0101010101010101ull;
  constexpr std::uint64_t highs = 0x8080808080808080ull;
  return (eight - ones * n) & ~eight & highs;
}

// The same marks for each of the eight bytes that is `byte`.
constexpr std::uint64_t bytesThatAre(std::uint64_t eight, std::uint8_t byte) {
  return bytesBelow(eight ^ (0x0101010101010101ull * byte), 1);
}

// How many of the eight bytes come before the first one marked (8 when none is).
constexpr int bytesBeforeFirstMarked(std::uint64_t marks) {
  return marks == 0 ? 8 : std::countr_zero(marks) / 8;
}

// Sixteen bytes as one vector: a comparison of it marks each byte 0 or FFh exactly.
using SixteenBytes = std::uint8_t __attribute__((vector_size(16)));

inline SixteenBytes sixteenBytesAt(const std::uint8_t* at) {
  SixteenBytes sixteen;
  std::memcpy(&sixteen, at, sizeof sixteen);
  return sixteen;
}

// How many of sixteen marks (each byte 0 or all ones, as a vector comparison gives them) come
// before the first one set (16 when none is).
template <typename Marks>
int lanesBeforeFirstMarked(Marks marks) {
  static_assert(sizeof(Marks) == 16);
  std::uint64_t halves[2];
  std::memcpy(halves, &marks, sizeof halves);
  if (halves[0] != 0) return std::countr_zero(halves[0]) / 8;
  return halves[1] != 0 ? 8 + std::countr_zero(halves[1]) / 8 : 16;
}

}  // namespace kivo
