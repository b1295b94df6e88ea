// A door for the host tests that leaves the sysop console alone: it opens the session, shows
// status page 1 (then the display file its argument names, if any) and reads keys until Enter
// or Esc, so every page key and hot key stays live.
// Watched, it names its node, and a watcher asking for the session's status is told its idle
// seconds.

#include <kivo/kivo.h>

namespace {

const char* displayName = nullptr;

void statusDoor() {
  kivo::startProgram();
  kivo::startSession();
  // Page 1 drawn even when the node's record already names it.
  kivo::showStatusPage(11);
  if (displayName != nullptr) kivo::showDisplayFile(kivo::Text(displayName), kivo::Text(), 0);
  for (;;) {
    const std::uint8_t key = kivo::getKey();
    if (key == 13 || key == 27) break;
    // The scan code of an extended key is not a key of its own.
    if (key == 0) kivo::getKey();
  }
  kivo::halt(0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) displayName = argv[1];
  auto host = kivo::platform::host::HostPlatform::create();
  kivo::platform::install(host.get());
  host->nameWatchedNode([] {
    const kivo::Caller caller = kivo::caller();
    return caller.inSession() ? caller.node() : 0;
  });
  host->describeWatchedSession([] {
    const kivo::Caller caller = kivo::caller();
    kivo::platform::host::WatchedSession session;
    session.started = caller.inSession();
    if (session.started) session.idleSeconds = static_cast<std::uint16_t>(caller.idleSeconds());
    return session;
  });
  const int exitCode = kivo::runProgram(statusDoor);
  host->shutdown();
  return exitCode;
}
