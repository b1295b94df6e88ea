// A caller's bytes as they come off the wire: through the caller link (the first byte says
// whether it speaks telnet) on a socket pair, then what the link hands over through the kit's
// remote key translation on the simulated platform until the line drops, read as getKey gives
// them or, by the first byte's second bit, as whole keys. Also the same bytes as a terminal's
// input through the local key translation. No crash, no hang, no read outside.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>

#include "comm/console_device.h"
#include "comm/fossil_port.h"
#include "console/input_monitor.h"
#include "core/program_end.h"
#include "platform/host/caller_link.h"
#include "platform/host/key_translation.h"
#include "platform/sim/sim_platform.h"
#include "state/session_state.h"

namespace {

using namespace kivo;

std::string throughLink(const std::uint8_t* data, std::size_t size, bool telnet) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) std::abort();
  platform::host::LinkSetting setting;
  setting.kind = platform::host::LinkSetting::Kind::fd;
  setting.fd = pair[1];
  setting.telnet = telnet;
  auto link = platform::host::CallerLink::open(setting);
  close(pair[1]);
  if (!link) std::abort();
  link->start();
  // Fuzz inputs are far smaller than the socket's buffer: written at once, then the line ends.
  for (std::size_t at = 0; at < size;) {
    const ssize_t n = write(pair[0], data + at, size - at);
    if (n <= 0) std::abort();
    at += static_cast<std::size_t>(n);
  }
  shutdown(pair[0], SHUT_WR);
  std::string received;
  while (const auto byte = link->receive()) received += static_cast<char>(*byte);
  link->stop();
  link.reset();
  close(pair[0]);
  return received;
}

std::deque<std::uint8_t> remoteBytes;
bool readWhole = false;  // as menuKey and editLine read keys, escape sequences to their end

void readKeys() {
  for (;;) {
    if (readWhole)
      getWholeKey();
    else
      getKey();
  }
}

void throughKeyTranslation(const std::string& bytes) {
  platform::sim::SimPlatform sim;
  resetSessionState();
  platform::install(&sim);
  remoteBytes.assign(bytes.begin(), bytes.end());
  // Carrier stays while the caller's bytes last; then the line drops and the session ends.
  sim.fossilDriver.respond = [](platform::FossilRegisters& r) {
    switch (r.ah()) {
      case fossilFunction::receive:
        if (!remoteBytes.empty()) {
          r.ax = remoteBytes.front();
          remoteBytes.pop_front();
        }
        break;
      case fossilFunction::transmit:
      case fossilFunction::status:
        r.ax = fossilStatus::outputEmpty;
        if (!remoteBytes.empty()) r.ax |= fossilStatus::carrierDetect | fossilStatus::dataWaiting;
        break;
      default:
        break;
    }
  };
  state.started = true;
  state.localMode = false;
  state.comPort = 0;
  state.exitInfo.minutesLeft() = 60;
  bindLocalConsoleStreams();
  installConsoleDevice();
  runProgram(readKeys);
  if (state.remoteKeys.length() > 255) std::abort();
  if (state.remoteKeyArrivals.length() != state.remoteKeys.length()) std::abort();
  platform::install(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string received = throughLink(data + 1, size - 1, (data[0] & 1) != 0);
  readWhole = (data[0] & 2) != 0;
  throughKeyTranslation(received);
  const std::string raw(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto batch = platform::host::typedInputOf(raw);
  platform::host::translateKeys(batch);
  return 0;
}
