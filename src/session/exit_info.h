#pragma once
#include <cstdint>

#include "core/text.h"

namespace kivo {

// EXITINFO.BBS in and out of `state.exitInfo`.
void readExitInfo();
void writeExitInfo();

// The bits of one of the caller's flag bytes, bit 0 first, as eight "X" or "-".
Text flagsText(std::uint8_t flags);

}  // namespace kivo
