#include <cstdio>
#include <string_view>

#include <kivo/kivo.h>

#include "app/door.h"

namespace {

constexpr const char* usage =
    "usage: vexlum\n"
    "The VEX LUM security-level gauge, a Remote Access door. Started by the BBS in the node\n"
    "directory, it reads the node's files there (EXITINFO.BBS, DORINFO1.DEF, CONFIG.RA ...)\n"
    "and VEX_LUM.CFG, shows the caller's level and writes EXITINFO.BBS back. KIVO_COMn names\n"
    "the caller's line (stdio, stdio,telnet, fd:N, tcp:HOST:PORT, tty:DEVICE[:BAUD]); every\n"
    "setting: share/doc/kivo/reference.md. From another BBS's drop file: kivo-run.\n"
    "  --help     this text\n"
    "  --version  the version\n"
    "Exit codes: 0 every stop of its own; a DOS error number when a file that must be read\n"
    "or written fails.\n";

}  // namespace

int main(int argc, char** argv) {
  // Answered before the platform starts: asking touches no file and starts no session.
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    std::fputs(usage, stdout);
    return 0;
  }
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::fputs("vexlum (kivo) " KIVO_VERSION "\n", stdout);
    return 0;
  }
  auto host = kivo::platform::host::HostPlatform::create();
  kivo::platform::install(host.get());
  // The kit learns the node number from USERON.BBS as the session starts; the link follows it.
  host->nameWatchedNode([] {
    const kivo::Caller caller = kivo::caller();
    return caller.inSession() ? caller.node() : 0;
  });
  const int exitCode = vexlum::runDoor();
  host->shutdown();
  return exitCode;
}
