#pragma once
// Another program, or the command interpreter, run from inside the door while the caller
// stays on line. The session is handed over around the child and taken back afterwards.

#include <vector>

#include "core/text.h"

namespace kivo {

// Expands the command's codes (*B *C *F *L *G *N *P *R *T, and the switches *H *M *#), runs
// the child and returns when it has ended. A child that cannot be started is not reported.
void runCommand(const Text& command);

// The argument text as the words a child's argument vector holds: split at blanks, nothing
// else taken as syntax.
std::vector<Text> argumentWords(const Text& arguments);

}  // namespace kivo
