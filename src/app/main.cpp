#include "app/door.h"
#include "platform/host/host_platform.h"

int main() {
  auto host = kivo::platform::host::HostPlatform::create();
  kivo::platform::install(host.get());
  const int exitCode = vexlum::runDoor();
  host->shutdown();
  return exitCode;
}
