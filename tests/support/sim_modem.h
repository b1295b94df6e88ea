#pragma once
// A caller's modem behind the simulated FOSSIL driver: bytes from the caller arrive at chosen
// virtual ticks, every byte sent to the caller is recorded with the tick it left at.

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "comm/fossil_port.h"
#include "platform/sim/sim_platform.h"

namespace kivo::testing {

class SimModem {
 public:
  explicit SimModem(platform::sim::SimPlatform& sim) : sim_(sim) {
    sim.fossilDriver.respond = [this](platform::FossilRegisters& r) { answer(r); };
  }
  ~SimModem() { sim_.fossilDriver.respond = nullptr; }
  SimModem(const SimModem&) = delete;
  SimModem& operator=(const SimModem&) = delete;

  // The caller's bytes, readable from `atTick` (elapsed ticks of the simulation) on.
  void arrive(const std::string& bytes, std::uint64_t atTick = 0) {
    for (const char ch : bytes) inbound_.emplace_back(atTick, static_cast<std::uint8_t>(ch));
  }
  std::string sent() const {
    std::string bytes;
    for (const auto& [tick, ch] : sentAt) bytes += static_cast<char>(ch);
    return bytes;
  }
  // BIOS ticks after the driver was initialised at which the last byte of the first `text` sent
  // later than `after` left, or -1.
  std::int64_t tickWhenSent(const std::string& text, std::int64_t after = -1) const {
    const std::string bytes = sent();
    for (std::size_t at = bytes.find(text); at != std::string::npos;
         at = bytes.find(text, at + 1)) {
      const auto tick = static_cast<std::int64_t>(sentAt[at + text.size() - 1].first - initTick);
      if (tick > after) return tick;
    }
    return -1;
  }
  std::uint64_t initTick = 0;
  std::size_t waiting() const { return inbound_.size(); }

  bool carrier = true;
  bool dtrLowered = false;
  int purges = 0;
  std::vector<std::pair<std::uint64_t, std::uint8_t>> sentAt;

 private:
  bool byteReady() const {
    return !inbound_.empty() && inbound_.front().first <= sim_.simClock.elapsedTicks();
  }
  std::uint16_t status() const {
    std::uint16_t s = fossilStatus::outputEmpty;
    if (carrier) s |= fossilStatus::carrierDetect;
    if (byteReady()) s |= fossilStatus::dataWaiting;
    return s;
  }
  void answer(platform::FossilRegisters& r) {
    switch (r.ax >> 8) {
      case 0x04:
        initTick = sim_.simClock.biosTicks();
        r.ax = fossilSignature;
        break;
      case 0x01:
        sentAt.emplace_back(sim_.simClock.biosTicks(), static_cast<std::uint8_t>(r.ax));
        r.ax = status();
        break;
      case 0x02:
        if (byteReady()) {
          r.ax = inbound_.front().second;
          inbound_.pop_front();
        }
        break;
      case 0x03:
        r.ax = status();
        break;
      case 0x06:
        if ((r.ax & 0xFF) == 0) {
          dtrLowered = true;
          carrier = false;  // the modem hangs up
        }
        break;
      case 0x09:
        ++purges;
        break;
      default:
        break;
    }
  }
  platform::sim::SimPlatform& sim_;
  std::deque<std::pair<std::uint64_t, std::uint8_t>> inbound_;
};

}  // namespace kivo::testing
