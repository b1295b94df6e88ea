/*
 * Serves the door's FOSSIL calls through one caller link per port, opened by an initialise call
 * and kept until the driver is destroyed. Status and transmit are answered directly in call(); the
 * rest goes to otherCall(), where initialise alone works on a port that has no link yet. With a
 * waiter, a new link is also registered to run before the door blocks, so the waiter must outlive
 * the driver.
 */
#include "platform/host/host_fossil.h"

#include <cstdlib>

namespace kivo::platform::host {

namespace {
// Ports count from 0 and settings from 1: port 0 reads KIVO_COM1, port 7 reads KIVO_COM8.
std::string settingName(std::size_t port) {
  return "KIVO_COM" + std::to_string(port + 1);
}
}  // namespace

HostFossilDriver::HostFossilDriver(HostWaiter* waiter, Setting setting)
    : waiter_(waiter), setting_(std::move(setting)) {
  // Calling an empty std::function throws, so the environment stands in for one.
  if (!setting_) setting_ = [](const char* name) { return std::getenv(name); };
}

HostFossilDriver::~HostFossilDriver() {
  for (auto& link : links_) {
    // The waiter's callback holds a bare pointer to the link, so it must go before the link does.
    if (link && waiter_ != nullptr) waiter_->removeBeforeBlocking(link.get());
    link.reset();
  }
}

// Reads the settings alone and opens no link, so it can answer before any initialise call.
bool HostFossilDriver::callerOnStdio() const {
  for (std::size_t port = 0; port < ports; ++port) {
    const char* value = setting_(settingName(port).c_str());
    if (value == nullptr) continue;
    const auto parsed = parseLinkSetting(value);
    if (parsed && parsed->kind == LinkSetting::Kind::stdio) return true;
  }
  return false;
}

// An open link is returned without reading its setting again. A failed attempt leaves the slot
// empty, so the next initialise call tries afresh.
CallerLink* HostFossilDriver::openPort(std::size_t port) {
  if (links_[port]) return links_[port].get();
  const char* value = setting_(settingName(port).c_str());
  if (value == nullptr) return nullptr;
  const auto parsed = parseLinkSetting(value);
  if (!parsed) return nullptr;
  links_[port] = waiter_ != nullptr
                     ? CallerLink::open(*parsed, waiter_->doorbellFd(), waiter_->endBellFd())
                     : CallerLink::open(*parsed);
  CallerLink* link = links_[port].get();
  if (link != nullptr && waiter_ != nullptr) {
    waiter_->addBeforeBlocking(
        link, [link] { link->doorWaits(); }, true);
    link->sendBeforeWaits();
  }
  return link;
}

void HostFossilDriver::call(FossilRegisters& registers) {
  // A status read and a transmit are the calls of every byte sent: they come first, and
  // everything else is out of their way.
  const std::size_t port = registers.dx;
  const std::uint8_t function = registers.ah();
  CallerLink* link = port < ports ? links_[port].get() : nullptr;
  if (link != nullptr) [[likely]] {
    if (function == fossilFunction::status) {
      link->startWhenOverdue();
      registers.ax = link->status();
      return;
    }
    if (function == fossilFunction::transmit) {
      const std::uint8_t byte = registers.al();
      link->transmit(byte, registers.ax);
      if (recording_ != nullptr) [[unlikely]]
        recording_->sent(byte);
      return;
    }
  }
  if (port < ports) otherCall(registers, port, function, link);
}

std::size_t HostFossilDriver::transmitRun(std::uint16_t port, std::span<const std::uint8_t> bytes) {
  CallerLink* link = port < ports ? links_[port].get() : nullptr;
  if (link == nullptr) return 0;
  const std::size_t taken = link->transmitRun(bytes);
  // Records just what the link took: if it takes 6 of 10 bytes, those 6 are recorded and 6 is
  // returned.
  if (recording_ != nullptr) [[unlikely]]
    recording_->sent(bytes.first(taken));
  return taken;
}

void HostFossilDriver::otherCall(FossilRegisters& registers, std::size_t port,
                                 std::uint8_t function, CallerLink* link) {
  const std::uint8_t al = registers.al();
  if (function == fossilFunction::initialise) {
    CallerLink* opened = openPort(port);
    if (opened == nullptr) return;  // nobody answers: AX stays as it was
    // A door that waits through the waiter makes the link's thread at its first wait.
    if (waiter_ != nullptr)
      opened->startAtFirstWait();
    else
      opened->start();
    registers.ax = fossilSignature;
    registers.bx = fossilDriverInfo;
    return;
  }
  if (link == nullptr) return;
  switch (function) {
    case fossilFunction::receive:
      // The test is on the optional, not its value, so a received zero byte still counts.
      if (const auto byte = link->receive())
        registers.ax = *byte;
      else
        registers.ax = fossilReceiveTimedOut;
      break;
    case fossilFunction::deinitialise:
      // The link stays in its slot, so a later initialise starts the same one again.
      link->stop();
      break;
    case fossilFunction::setDtr:
      link->setDtr(al != 0);
      break;
    case fossilFunction::purgeOutput:
      link->purgeOutput();
      break;
    case fossilFunction::sendBreak:
      link->setBreak(al != 0);
      break;
    default:
      break;
  }
}

}  // namespace kivo::platform::host
