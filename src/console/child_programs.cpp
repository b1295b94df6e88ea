#include "console/child_programs.h"

namespace kivo {

// Child programs are not started yet: the command is ignored.
void runCommand(const Text&) {}

}  // namespace kivo
