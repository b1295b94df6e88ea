#pragma once
#include "core/text.h"

namespace kivo {

// Appends one line to the BBS's system log; never fails for the caller.
void logLine(const Text& text);

}  // namespace kivo
