#pragma once
#include <cstdint>

namespace kivo {

// The local screen's ANSI terminal: shows on the local screen what the caller's terminal shows.
void ansiEmulate(std::uint8_t ch);

}  // namespace kivo
