#pragma once
#include <cstdint>

#include "util/text.h"

namespace kivo {

// Shows a display file chosen by the caller's terminal; answers 1 when there is no such file.
std::uint8_t showDisplayFile(const Text& name, const Text& stopKeys, std::uint8_t paging);

}  // namespace kivo
