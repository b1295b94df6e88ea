#pragma once
#include <cstdint>

#include "core/text.h"

namespace kivo {

Text promptText(std::uint16_t number);
// A "MM-DD-YY" date in one of the four date formats.
Text formatDate(const Text& date, std::uint8_t format);

}  // namespace kivo
