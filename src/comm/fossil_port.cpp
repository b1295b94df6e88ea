#include "comm/fossil_port.h"

#include "comm/text_stream.h"
#include "core/program_end.h"
#include "platform/platform.h"
#include "state/session_state.h"

namespace kivo {

namespace {

constexpr std::uint32_t drainTimeoutTicks = 30 * platform::ticksPerMinute / 60;  // 30 seconds

bool noPort() {
  return state.comPort == CommState::noPort;
}

platform::FossilRegisters callDriver(platform::FossilDriver& driver, std::uint8_t function,
                                     std::uint8_t al = 0) {
  platform::FossilRegisters registers;
  registers.ax = platform::fossilAx(function, al);
  registers.dx = state.comPort;
  driver.call(registers);
  return registers;
}

platform::FossilRegisters callDriver(std::uint8_t function, std::uint8_t al = 0) {
  return callDriver(platform::current().fossil(), function, al);
}

// Every byte is a status read and a transmit, to the one driver on the session's port.
void sendTo(platform::FossilDriver& driver, std::uint16_t port, std::uint8_t ch) {
  platform::FossilRegisters status{platform::fossilAx(fossilFunction::status), 0, 0, port};
  driver.call(status);
  if ((status.ax & fossilStatus::carrierDetect) == 0 || state.localMode) return;
  platform::FossilRegisters transmit{platform::fossilAx(fossilFunction::transmit, ch), 0, 0, port};
  driver.call(transmit);
}

}  // namespace

std::optional<platform::WindowSize> callerWindowSize() {
  if (noPort() || state.localMode) return std::nullopt;
  return platform::current().fossil().windowSize(state.comPort);
}

void setComPort(std::uint16_t port) {
  state.comPort = port;
}

void fossilInit() {
  if (noPort()) return;
  if (callDriver(fossilFunction::initialise).ax != fossilSignature) {
    writeLine("Unable to initialize fossil driver!!");
    write("\a\a\a");
    halt(0);
  }
}

void fossilDeinit() {
  if (!noPort()) callDriver(fossilFunction::deinitialise);
}

std::uint16_t portStatus() {
  return noPort() ? 0 : callDriver(fossilFunction::status).ax;
}

void sendChar(std::uint8_t ch) {
  if (!noPort()) sendTo(platform::current().fossil(), state.comPort, ch);
}

void sendBytes(std::span<const std::uint8_t> bytes) {
  if (noPort()) return;
  // sendChar per byte, with the driver and the port found once for them all; a driver that
  // takes a run at once takes what it can first (a local session drops every byte).
  platform::FossilDriver& driver = platform::current().fossil();
  const std::uint16_t port = state.comPort;
  const std::size_t taken = state.localMode ? 0 : driver.transmitRun(port, bytes);
  for (const std::uint8_t ch : bytes.subspan(taken)) sendTo(driver, port, ch);
}

void sendString(const Text& text) {
  sendBytes(text.bytes());
}

std::uint8_t receiveChar() {
  if (noPort()) return 0;
  return callDriver(fossilFunction::receive).al();
}

bool remoteCharWaiting() {
  return (portStatus() & fossilStatus::dataWaiting) != 0;
}

bool carrierPresent() {
  return (portStatus() & fossilStatus::carrierDetect) != 0;
}

void waitOutputDrained(bool (*between)()) {
  if (noPort()) return;
  // A door asked to end waits for no line: closing the port gives the output its last chance.
  auto& signals = platform::current().signals();
  if (signals.hangUpRequested() || signals.quitRequested()) return;
  // A stuck line must not keep the door from ending: the wait gives up after
  // `drainTimeoutTicks`, and between status reads it idles instead of spinning.
  auto& clock = platform::current().clock();
  const std::uint32_t start = clock.biosTicks();
  while ((portStatus() & (fossilStatus::outputEmpty | fossilStatus::carrierDetect)) ==
         fossilStatus::carrierDetect) {
    if (platform::ticksBetween(start, clock.biosTicks()) >= drainTimeoutTicks) return;
    if (between != nullptr && between()) return;
    clock.releaseTimeSlice();
  }
}

void purgeOutput() {
  if (noPort()) return;
  callDriver(fossilFunction::purgeOutput);
  if (state.modemConfig.sendBreak() != 0) {
    callDriver(fossilFunction::sendBreak, 1);
    platform::current().clock().delay(250);
    callDriver(fossilFunction::sendBreak, 0);
    platform::current().clock().delay(250);
  }
}

void setDtr(bool raise) {
  if (!noPort()) callDriver(fossilFunction::setDtr, raise ? 1 : 0);
}

}  // namespace kivo
