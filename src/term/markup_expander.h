#pragma once
#include <cstdint>

#include "util/text.h"

namespace kivo {

// Backtick mark-up and the control-character macros: one character in, what to show out.
Text expandChar(std::uint8_t ch);
// True when expandChar(ch) would answer the character itself and change nothing.
bool expandsToItself(std::uint8_t ch);

}  // namespace kivo
