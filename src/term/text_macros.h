#pragma once
#include <cstdint>

#include "util/text.h"

namespace kivo {

// The control-character layer of the mark-up: ^F and ^K data macros, the single control
// characters and the capture sequences. One character in, what to show out.
Text expandControlChar(std::uint8_t ch);
// True when expandControlChar(ch) would answer the character itself and change nothing.
bool controlCharPassesUnchanged(std::uint8_t ch);

}  // namespace kivo
