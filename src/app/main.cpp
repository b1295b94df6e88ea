#include <kivo/kivo.h>

#include "app/door.h"

int main() {
  auto host = kivo::platform::host::HostPlatform::create();
  kivo::platform::install(host.get());
  // The kit learns the node number from USERON.BBS as the session starts; the link follows it.
  host->nameWatchedNode([] { return kivo::state.started ? int{kivo::state.nodeNumber} : 0; });
  const int exitCode = vexlum::runDoor();
  host->shutdown();
  return exitCode;
}
