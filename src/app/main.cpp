#include "app/door.h"
#include "platform/host/host_platform.h"
#include "session/session_state.h"

int main() {
  auto host = kivo::platform::host::HostPlatform::create();
  kivo::platform::install(host.get());
  // The kit learns the node number from USERON.BBS as the session starts; the link follows it.
  host->nameWatchedNode([] { return kivo::state.started ? int{kivo::state.nodeNumber} : 0; });
  const int exitCode = vexlum::runDoor();
  host->shutdown();
  return exitCode;
}
