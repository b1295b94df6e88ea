#pragma once
// A caller on a simulated FOSSIL driver: answers the driver calls the kit makes, keeps what
// was sent, and lets a test play the caller (type keys, hang up, stall the line).

#include <cstdint>
#include <deque>
#include <map>
#include <string>

#include "platform/sim/sim_platform.h"

namespace kivo::platform::sim {

class SimModem {
 public:
  // Becomes the driver's answering side for `port` (DX); calls for other ports go unanswered.
  void attach(SimFossilDriver& driver, std::uint16_t port = 0);

  // The caller's side.
  void type(const std::string& keys);
  void dropCarrier() { carrier_ = false; }
  void raiseCarrier() { carrier_ = true; }
  // While stalled, transmitted bytes stay in the driver's output buffer and the status shows
  // it not empty; releasing the stall puts them on the line.
  void stallOutput(bool stalled);

  // Everything the caller has received, in order.
  const std::string& received() const { return received_; }
  void clearReceived() { received_.clear(); }
  std::size_t bufferedOutput() const { return pending_.size(); }
  bool dtr() const { return dtr_; }
  bool initialised() const { return initialised_; }
  // Driver calls by function number (AH).
  int callsOf(std::uint8_t function) const;

  void answer(FossilRegisters& registers);

 private:
  std::uint16_t port_ = 0;
  bool carrier_ = true;
  bool stalled_ = false;
  bool dtr_ = true;
  bool initialised_ = false;
  std::deque<std::uint8_t> keys_;
  std::string pending_;
  std::string received_;
  std::map<std::uint8_t, int> calls_;
};

}  // namespace kivo::platform::sim
