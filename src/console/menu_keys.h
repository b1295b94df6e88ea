#pragma once
// The hot-key menu: one key chooses, in either case, and the choice is echoed.

#include <cstdint>

#include "core/text.h"

namespace kivo {

// Waits, from either keyboard, for one of `keys` (letters in either case) and answers it as
// it stands in `keys`; the choice is echoed with a line end. Enter chooses `onEnter` when it
// is one of the keys; other keys are ignored.
std::uint8_t menuKey(const Text& keys, std::uint8_t onEnter = 0);

}  // namespace kivo
