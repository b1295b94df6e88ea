#include "platform/sim/sim_modem.h"

namespace kivo::platform::sim {

namespace {
constexpr std::uint16_t signature = 0x1954;
constexpr std::uint16_t carrierBit = 0x0080;
constexpr std::uint16_t dataWaitingBit = 0x0100;
constexpr std::uint16_t roomBit = 0x2000;
constexpr std::uint16_t outputEmptyBit = 0x4000;
constexpr std::uint16_t alwaysSet = 0x0008;
}  // namespace

void SimModem::attach(SimFossilDriver& driver, std::uint16_t port) {
  port_ = port;
  driver.respond = [this](FossilRegisters& registers) { answer(registers); };
}

void SimModem::type(const std::string& keys) {
  for (char key : keys) keys_.push_back(static_cast<std::uint8_t>(key));
}

void SimModem::stallOutput(bool stalled) {
  stalled_ = stalled;
  if (!stalled_) {
    received_ += pending_;
    pending_.clear();
  }
}

int SimModem::callsOf(std::uint8_t function) const {
  const auto found = calls_.find(function);
  return found == calls_.end() ? 0 : found->second;
}

void SimModem::answer(FossilRegisters& registers) {
  if (registers.dx != port_) return;
  const auto function = static_cast<std::uint8_t>(registers.ax >> 8);
  const auto al = static_cast<std::uint8_t>(registers.ax & 0xFF);
  ++calls_[function];
  auto status = [this] {
    std::uint16_t bits = alwaysSet | roomBit;
    if (carrier_) bits |= carrierBit;
    if (!keys_.empty()) bits |= dataWaitingBit;
    if (pending_.empty()) bits |= outputEmptyBit;
    return bits;
  };
  switch (function) {
    case 0x01:
      if (carrier_) {
        if (stalled_)
          pending_ += static_cast<char>(al);
        else
          received_ += static_cast<char>(al);
      }
      registers.ax = status();
      break;
    case 0x02:
      if (keys_.empty()) {
        registers.ax = 0x8000;  // nothing came: the driver's time-out answer
      } else {
        registers.ax = keys_.front();
        keys_.pop_front();
      }
      break;
    case 0x03:
      registers.ax = status();
      break;
    case 0x04:
      initialised_ = true;
      registers.ax = signature;
      registers.bx = 0x051B;
      break;
    case 0x05:
      initialised_ = false;
      break;
    case 0x06:
      dtr_ = al != 0;
      break;
    case 0x09:
      pending_.clear();
      break;
    default:
      break;
  }
}

}  // namespace kivo::platform::sim
