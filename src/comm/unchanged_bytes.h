#pragma once
// The console's readings of which output bytes every stage passes unchanged while idle: what
// lets a run of them go to the caller and the local screen at once.

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/byte_scan.h"
#include "platform/ascii.h"
#include "term/avatar_filter.h"
#include "term/markup_expander.h"

namespace kivo {

// The bytes some stage may act on while it is idle, one bit each: a table, because an escape
// among text would be a branch mispredicted at every sequence.
inline constexpr std::array<std::uint64_t, 4> actedOnWhileIdle = [] {
  std::array<std::uint64_t, 4> bits{};
  for (int ch = 0; ch < 256; ++ch) {
    const auto byte = static_cast<std::uint8_t>(ch);
    if (opensAvatarCommand(byte) || markupMayActOn(byte)) bits[ch >> 6] |= 1ull << (ch & 63);
  }
  return bits;
}();

constexpr bool actedOn(std::uint8_t ch) {
  return ((actedOnWhileIdle[ch >> 6] >> (ch & 63)) & 1) != 0;
}

// Every byte a stage may act on is below the escape or a backtick, so sixteen bytes with none
// of those pass at one look; text, escapes and parameters are nearly all of ANSI art.
inline constexpr std::uint8_t firstInert = ascii::esc;
static_assert([] {
  for (int ch = firstInert; ch < 256; ++ch)
    if (ch != ascii::backtick && actedOn(static_cast<std::uint8_t>(ch))) return false;
  return true;
}());

constexpr bool mayBeActedOn(std::uint8_t ch) {
  return ch < firstInert || ch == ascii::backtick;
}

// Where the first byte from `from` on that some stage may act on lies in bytes[0, count), or
// `count` when none does: sixteen at a look, the last look taking the last sixteen bytes again.
inline std::size_t nextMayBeActedOn(const std::uint8_t* bytes, std::size_t from,
                                    std::size_t count) {
  const auto marksAt = [bytes](std::size_t at) {
    const SixteenBytes sixteen = sixteenBytesAt(bytes + at);
    return (sixteen < firstInert) | (sixteen == ascii::backtick);
  };
  for (; from + 16 <= count; from += 16)
    if (const int passing = lanesBeforeFirstMarked(marksAt(from)); passing < 16)
      return from + static_cast<std::size_t>(passing);
  if (from == count) return count;
  if (count >= 16) {
    const std::size_t last = count - 16;
    constexpr SixteenBytes lane = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    const SixteenBytes unseen = SixteenBytes{} + static_cast<std::uint8_t>(from - last);
    return last +
           static_cast<std::size_t>(lanesBeforeFirstMarked(marksAt(last) & (lane >= unseen)));
  }
  while (from < count && !mayBeActedOn(bytes[from])) ++from;
  return from;
}

}  // namespace kivo
