#include <kivo/kivo.h>

#include "app/door.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr const char* about =
    "The VEX LUM security-level gauge, a door: it shows the caller's level by VEX_LUM.CFG.\n"
    "Every setting: share/doc/kivo/reference.md. A door not on the kit runs from another\n"
    "BBS's drop file through kivo-run.\n"
    "Exit codes: 0 every stop of its own; 1 a bad option; a DOS error number when a file\n"
    "that must be read or written fails.\n";

}  // namespace

int main(int argc, char** argv) {
  // Answered before the platform starts: asking touches no file and starts no session.
  if (const auto answered = kivo::answerCommandLine(argc, argv, {.name = "vexlum", .about = about}))
    return *answered;
  auto host = kivo::platform::host::HostPlatform::create();
  kivo::platform::install(host.get());
  // The kit learns the node number from USERON.BBS as the session starts; the link follows it.
  host->nameWatchedNode([] {
    const kivo::Caller caller = kivo::caller();
    return caller.inSession() ? caller.node() : 0;
  });
  // What the sysop's board shows of this node.
  host->describeWatchedSession([] {
    const kivo::Caller caller = kivo::caller();
    kivo::platform::host::WatchedSession session;
    session.started = caller.inSession();
    if (!session.started) return session;
    session.userName = caller.name().str();
    session.handle = caller.handle().str();
    session.minutesLeft = caller.minutesLeft();
    session.idleSeconds =
        static_cast<std::uint16_t>(std::min<std::uint32_t>(caller.idleSeconds(), 65535));
    session.wantsChat = caller.wantsChat();
    session.port = caller.port();
    return session;
  });
  const int exitCode = vexlum::runDoor();
  host->shutdown();
  return exitCode;
}
