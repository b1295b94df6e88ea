#pragma once
#include <cstdint>

#include "util/text.h"

namespace kivo {

// AVATAR sequences in the output: sent to the caller and executed on the local screen here.
// Answers what goes on down the output path: the byte, nothing, or an unknown ^V command.
Text avatarFilter(std::uint8_t ch);

}  // namespace kivo
