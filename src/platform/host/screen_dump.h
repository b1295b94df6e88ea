#pragma once
// The local screen written to a file for inspection (KIVO_SCREEN_DUMP at exit): 25 lines of
// 80 glyphs as UTF-8 (0x00 a blank), then 25 lines of 160 upper-case hexadecimal digits,
// each row's attribute bytes.

#include <string>

#include "platform/text_screen.h"

namespace kivo::platform::host {

std::string screenDumpOf(const TextScreen& screen);
// False when the file could not be written.
bool writeScreenDump(const TextScreen& screen, const std::string& path);

}  // namespace kivo::platform::host
