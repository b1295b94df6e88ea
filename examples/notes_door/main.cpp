// The NOTES door on Linux: the host platform installed, the door run, the terminal put back.

#include <kivo/kivo.h>

#include "notes_door.h"

int main(int argc, char** argv) {
  // --help, --version and a bad option are answered before anything starts.
  if (const auto answered = kivo::answerCommandLine(
          argc, argv,
          {.name = "notes", .version = "1.0", .about = "NOTES: a note for the sysop.\n"}))
    return *answered;
  auto host = kivo::platform::host::HostPlatform::create();
  kivo::platform::install(host.get());
  const int exitCode = kivo::runProgram(notesDoor);
  host->shutdown();
  return exitCode;
}
