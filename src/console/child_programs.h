#pragma once
#include "util/text.h"

namespace kivo {

// Runs a program, or the command interpreter, while the caller stays on line.
void runCommand(const Text& command);

}  // namespace kivo
