#pragma once
#include <cstdint>
#include <span>

namespace kivo {

// The local screen's ANSI terminal: shows on the local screen what the caller's terminal shows.
void ansiEmulate(std::uint8_t ch);
// ansiEmulate for each byte in turn.
void ansiEmulate(std::span<const std::uint8_t> bytes);

}  // namespace kivo
