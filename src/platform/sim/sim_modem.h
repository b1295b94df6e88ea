#pragma once
// A caller on a simulated FOSSIL driver: answers the driver calls the kit makes, keeps every
// byte that reached the caller with the BIOS tick it arrived at, and lets a test play the
// caller (keys arriving at chosen virtual ticks, hang up, stall the line).

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/sim/sim_platform.h"

namespace kivo::platform::sim {

class SimModem {
 public:
  SimModem() = default;
  explicit SimModem(SimPlatform& sim, std::optional<std::uint16_t> port = std::nullopt) {
    attach(sim, port);
  }
  ~SimModem() { detach(); }
  SimModem(const SimModem&) = delete;
  SimModem& operator=(const SimModem&) = delete;

  // Becomes the answering side of `sim`'s driver for `port` (DX), other ports going unanswered;
  // without a port it answers on every port.
  void attach(SimPlatform& sim, std::optional<std::uint16_t> port = std::nullopt);

  // The caller's side.
  void type(const std::string& keys) { arrive(keys, 0); }
  // The caller's bytes, readable from `atTick` (elapsed ticks of the simulation) on.
  void arrive(const std::string& bytes, std::uint64_t atTick);
  std::size_t waiting() const { return keys_.size(); }
  void dropCarrier() { carrier_ = false; }
  void raiseCarrier() { carrier_ = true; }
  // While stalled, transmitted bytes stay in the driver's output buffer and the status shows
  // it not empty; releasing the stall puts them on the line.
  void stallOutput(bool stalled);
  // The caller's terminal answers: whenever what it received ends with `request`, `reply`
  // arrives `afterTicks` later. The first rule that fits answers.
  void reply(const std::string& request, const std::string& reply, std::uint64_t afterTicks = 1);
  // The window size the caller's program reports over telnet, as the driver hands it on.
  void reportWindow(WindowSize size) { window_ = size; }

  // Everything the caller has received, in order.
  const std::string& received() const { return received_; }
  // BIOS ticks after the driver was initialised at which the last byte of the first `text`
  // received later than `after` arrived, or -1.
  std::int64_t tickWhenSent(const std::string& text, std::int64_t after = -1) const;
  std::uint32_t initTick() const { return initTick_; }
  std::size_t bufferedOutput() const { return pending_.size(); }
  bool dtr() const { return dtr_; }
  // Lowering DTR hangs the modem up; this stays true once it happened.
  bool dtrLowered() const { return dtrLowered_; }
  bool initialised() const { return initialised_; }
  int purges() const { return callsOf(fossilFunction::purgeOutput); }
  // Driver calls by function number (AH).
  int callsOf(std::uint8_t function) const;

  void answer(FossilRegisters& registers);

 private:
  void detach();
  bool keyReady() const;
  void deliver(const std::string& bytes);

  SimPlatform* sim_ = nullptr;
  std::optional<std::uint16_t> port_;
  bool carrier_ = true;
  bool stalled_ = false;
  bool dtr_ = true;
  bool dtrLowered_ = false;
  bool initialised_ = false;
  std::uint32_t initTick_ = 0;
  std::deque<std::pair<std::uint64_t, std::uint8_t>> keys_;  // (readable from tick, byte)
  std::string pending_;
  std::string received_;
  std::vector<std::uint32_t> receivedAt_;  // BIOS tick of each received byte
  std::map<std::uint8_t, int> calls_;
  struct Reply {
    std::string request, reply;
    std::uint64_t afterTicks;
  };
  std::vector<Reply> replies_;
  std::optional<WindowSize> window_;
};

}  // namespace kivo::platform::sim
