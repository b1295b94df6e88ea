#pragma once
// The door's call that shows a display file. It belongs to the console, not to the output
// stages: it reads the file, pages it and drains it while it watches the keys.
#include <cstdint>

#include "core/text.h"

namespace kivo {

// Shows a display file chosen by the caller's terminal. Answers 0 when it was shown to its end,
// 1 when there is no such file, 2 when the caller stopped it at the page prompt, or else the
// stop key that ended it (with no stop keys: a key typed meanwhile).
std::uint8_t showDisplayFile(const Text& name, const Text& stopKeys, std::uint8_t paging);

}  // namespace kivo
