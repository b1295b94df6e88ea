// The NOTES door on Linux: the host platform installed, the door run, the terminal put back.

#include <kivo/kivo.h>

#include "notes_door.h"

int main() {
  auto host = kivo::platform::host::HostPlatform::create();
  kivo::platform::install(host.get());
  const int exitCode = kivo::runProgram(notesDoor);
  host->shutdown();
  return exitCode;
}
