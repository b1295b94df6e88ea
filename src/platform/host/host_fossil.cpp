#include "platform/host/host_fossil.h"

#include <cstdlib>

namespace kivo::platform::host {

namespace {
constexpr std::uint16_t driverInfo = 0x051B;  // revision 5, functions up to 1Bh
constexpr std::uint16_t timedOut = 0x8000;

std::string settingName(std::size_t port) {
  return "KIVO_COM" + std::to_string(port + 1);
}
}  // namespace

HostFossilDriver::HostFossilDriver(HostWaiter* waiter, Setting setting)
    : waiter_(waiter), setting_(std::move(setting)) {
  if (!setting_) setting_ = [](const char* name) { return std::getenv(name); };
}

HostFossilDriver::~HostFossilDriver() {
  for (auto& link : links_) {
    if (link && waiter_ != nullptr) waiter_->removeBeforeBlocking(link.get());
    link.reset();
  }
}

bool HostFossilDriver::callerOnStdio() const {
  for (std::size_t port = 0; port < ports; ++port) {
    const char* value = setting_(settingName(port).c_str());
    if (value == nullptr) continue;
    const auto parsed = parseLinkSetting(value);
    if (parsed && parsed->kind == LinkSetting::Kind::stdio) return true;
  }
  return false;
}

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
    waiter_->addBeforeBlocking(link, [link] { link->doorWaits(); });
    link->sendBeforeWaits();
  }
  return link;
}

void HostFossilDriver::call(FossilRegisters& registers) {
  // A status read and a transmit are the calls of every byte sent: they come first, and
  // everything else is out of their way.
  const std::size_t port = registers.dx;
  const auto function = static_cast<std::uint8_t>(registers.ax >> 8);
  CallerLink* link = port < ports ? links_[port].get() : nullptr;
  if (link != nullptr) [[likely]] {
    if (function == 0x03) {
      link->startWhenOverdue();
      registers.ax = link->status();
      return;
    }
    if (function == 0x01) {
      const auto byte = static_cast<std::uint8_t>(registers.ax & 0xFF);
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
  if (recording_ != nullptr) [[unlikely]]
    recording_->sent(bytes.first(taken));
  return taken;
}

void HostFossilDriver::otherCall(FossilRegisters& registers, std::size_t port,
                                 std::uint8_t function, CallerLink* link) {
  const auto al = static_cast<std::uint8_t>(registers.ax & 0xFF);
  if (function == 0x04) {
    CallerLink* opened = openPort(port);
    if (opened == nullptr) return;  // nobody answers: AX stays as it was
    // A door that waits through the waiter makes the link's thread at its first wait.
    if (waiter_ != nullptr)
      opened->startAtFirstWait();
    else
      opened->start();
    registers.ax = fossilSignature;
    registers.bx = driverInfo;
    return;
  }
  if (link == nullptr) return;
  switch (function) {
    case 0x02:
      if (const auto byte = link->receive())
        registers.ax = *byte;
      else
        registers.ax = timedOut;
      break;
    case 0x05:
      link->stop();
      break;
    case 0x06:
      link->setDtr(al != 0);
      break;
    case 0x09:
      link->purgeOutput();
      break;
    case 0x1A:
      link->setBreak(al != 0);
      break;
    default:
      break;
  }
}

}  // namespace kivo::platform::host
