/*
 * Plays both the caller and the driver the program talks to. Attaching hooks callbacks into a
 * platform; driver calls then reach one dispatcher, which updates the line state and fills in the
 * registers. Transmitted bytes go to the caller's log, or into a buffer while output is stalled,
 * and receive calls drain a queue of timed keys. Scripted replies close the loop, as text reaching
 * the caller can queue new keys. Timing comes from the attached platform's clock.
 */
#include "platform/sim/sim_modem.h"

namespace kivo::platform::sim {

void SimModem::attach(SimPlatform& sim, std::optional<std::uint16_t> port) {
  // The hooks capture this object, so a platform attached earlier must drop them before another
  // takes over.
  detach();
  sim_ = &sim;
  port_ = port;
  sim.fossilDriver.respond = [this](FossilRegisters& registers) { answer(registers); };
  sim.fossilDriver.reportWindow = [this](std::uint16_t asked) -> std::optional<WindowSize> {
    if (port_ && asked != *port_) return std::nullopt;
    return window_;
  };
}

void SimModem::detach() {
  if (sim_ != nullptr) {
    sim_->fossilDriver.respond = nullptr;
    sim_->fossilDriver.reportWindow = nullptr;
  }
  sim_ = nullptr;
}

void SimModem::reply(const std::string& request, const std::string& reply,
                     std::uint64_t afterTicks) {
  replies_.push_back({request, reply, afterTicks});
}

void SimModem::arrive(const std::string& bytes, std::uint64_t atTick) {
  for (const char ch : bytes) keys_.emplace_back(atTick, static_cast<std::uint8_t>(ch));
}

// Only the front byte is tested, so bytes leave in the order they were queued: one due at tick 50
// holds back one queued behind it for tick 10.
bool SimModem::keyReady() const {
  return !keys_.empty() && keys_.front().first <= sim_->simClock.elapsedTicks();
}

void SimModem::deliver(const std::string& bytes) {
  if (replies_.empty()) {
    received_ += bytes;
    receivedAt_.insert(receivedAt_.end(), bytes.size(), sim_->simClock.biosTicks());
    return;
  }
  // Rules are tried after each byte, so a request in the middle of a released backlog still gets
  // its reply.
  for (const char byte : bytes) {
    received_ += byte;
    receivedAt_.push_back(sim_->simClock.biosTicks());
    for (const Reply& rule : replies_) {
      if (!received_.ends_with(rule.request)) continue;
      arrive(rule.reply, sim_->simClock.elapsedTicks() + rule.afterTicks);
      break;
    }
  }
}

void SimModem::stallOutput(bool stalled) {
  stalled_ = stalled;
  if (!stalled_) {
    // Held bytes are stamped with the tick of the release, not of their transmit call.
    deliver(pending_);
    pending_.clear();
  }
}

std::int64_t SimModem::tickWhenSent(const std::string& text, std::int64_t after) const {
  if (text.empty()) return -1;
  for (std::size_t at = received_.find(text); at != std::string::npos;
       at = received_.find(text, at + 1)) {
    // With "OK" found at offset 10, the tick of byte 11 counts: 500 there and 480 at
    // initialisation give 20.
    const auto tick = static_cast<std::int64_t>(receivedAt_[at + text.size() - 1]) -
                      static_cast<std::int64_t>(initTick_);
    if (tick > after) return tick;
  }
  return -1;
}

int SimModem::callsOf(std::uint8_t function) const {
  const auto found = calls_.find(function);
  return found == calls_.end() ? 0 : found->second;
}

void SimModem::answer(FossilRegisters& registers) {
  if (port_ && registers.dx != *port_) return;
  const std::uint8_t function = registers.ah();
  const std::uint8_t al = registers.al();
  ++calls_[function];
  auto status = [this] {
    std::uint16_t bits = fossilStatus::alwaysSet | fossilStatus::outputRoom;
    if (carrier_) bits |= fossilStatus::carrierDetect;
    if (keyReady()) bits |= fossilStatus::dataWaiting;
    if (pending_.empty()) bits |= fossilStatus::outputEmpty;
    return bits;
  };
  switch (function) {
    case fossilFunction::transmit:
      // Without a carrier the byte is dropped, yet the call still returns the status.
      if (carrier_) {
        if (stalled_)
          pending_ += static_cast<char>(al);
        else
          deliver(std::string(1, static_cast<char>(al)));
      }
      registers.ax = status();
      break;
    case fossilFunction::receive:
      if (!keyReady()) {
        registers.ax = fossilReceiveTimedOut;
      } else {
        registers.ax = keys_.front().second;
        keys_.pop_front();
      }
      break;
    case fossilFunction::status:
      registers.ax = status();
      break;
    case fossilFunction::initialise:
      initialised_ = true;
      initTick_ = sim_->simClock.biosTicks();
      registers.ax = fossilSignature;
      registers.bx = fossilDriverInfo;
      break;
    case fossilFunction::deinitialise:
      initialised_ = false;
      break;
    case fossilFunction::setDtr:
      dtr_ = al != 0;
      if (!dtr_) {
        dtrLowered_ = true;
        // Stays down until the test raises it again; raising DTR does not restore it.
        carrier_ = false;  // the modem hangs up
      }
      break;
    case fossilFunction::purgeOutput:
      pending_.clear();
      break;
    default:
      break;
  }
}

}  // namespace kivo::platform::sim
