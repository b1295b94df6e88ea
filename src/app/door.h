#pragma once

namespace vexlum {

// The whole door, from program start to the exit code returned to the BBS.
int runDoor();

}  // namespace vexlum
