#pragma once
// The console's readings of which output bytes every stage passes unchanged while idle: what
// lets a run of them go to the caller and the local screen at once.

#include <array>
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

// Every byte a stage may act on is below the escape or a backtick, so eight bytes with none
// of those pass at one look; text, escapes and parameters are nearly all of ANSI art.
inline constexpr std::uint8_t firstInert = ascii::esc;
static_assert([] {
  for (int ch = firstInert; ch < 256; ++ch)
    if (ch != ascii::backtick && actedOn(static_cast<std::uint8_t>(ch))) return false;
  return true;
}());

// False only when none of the eight bytes is one some stage may act on.
inline bool mayHoldActedOn(std::uint64_t eight) {
  return anyByteBelow(eight, firstInert) || anyByteIs(eight, ascii::backtick);
}

}  // namespace kivo
