#pragma once
#include <cstdint>

#include "util/text.h"

namespace kivo {

// Shows a display file chosen by the caller's terminal; answers 0 when none was shown.
std::uint8_t showDisplayFile(const Text& name, const Text& stopKeys, std::uint8_t paging);

}  // namespace kivo
