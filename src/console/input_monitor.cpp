#include "console/input_monitor.h"

#include "comm/fossil_port.h"
#include "platform/platform.h"
#include "session/program_end.h"
#include "session/session_state.h"
#include "session/system_log.h"
#include "util/multitasker.h"

namespace kivo {

namespace {

constexpr std::size_t queueLimit = 250;

std::uint32_t ticksSince(std::uint32_t start) {
  const std::uint32_t now = platform::current().clock().biosTicks();
  return now >= start ? now - start : now + platform::ticksPerDay - start;
}

void takeLocalKey() {
  auto& keyboard = platform::current().keyboard();
  if (!keyboard.keyPressed() || state.localKeys.length() >= queueLimit) return;
  const std::uint8_t key = keyboard.readKey();
  state.localKeys += key;
  if (key == 0) state.localKeys += keyboard.readKey();
}

void takeRemoteKey() {
  if (state.remoteKeys.length() >= queueLimit || !remoteCharWaiting()) return;
  state.remoteKeys += receiveChar();
}

std::uint8_t popKey(Text& queue) {
  const std::uint8_t key = queue[0];
  queue.erase(0, 1);
  return key;
}

}  // namespace

void monitorSession() {
  auto& signals = platform::current().signals();
  if (signals.hangUpRequested() || (!state.localMode && !carrierPresent())) {
    logLine("Carrier lost.");
    halt(0);
  }
  if (signals.quitRequested()) halt(0);
}

bool pollInput() {
  if (!state.started) return platform::current().keyboard().keyPressed();
  monitorSession();
  takeLocalKey();
  takeRemoteKey();
  return !state.localKeys.empty() || !state.remoteKeys.empty();
}

std::uint8_t getKey() {
  if (!state.started) {
    auto& keyboard = platform::current().keyboard();
    while (!keyboard.keyPressed()) releaseTimeSlice();
    return keyboard.readKey();
  }
  while (!pollInput()) releaseTimeSlice();
  state.lastKeyLocal = !state.localKeys.empty();
  return popKey(state.lastKeyLocal ? state.localKeys : state.remoteKeys);
}

void flushInput() {
  state.localKeys = {};
  state.remoteKeys = {};
}

void delayMonitored(std::uint16_t milliseconds) {
  if (!state.started) {
    platform::current().clock().delay(milliseconds);
    return;
  }
  const std::uint32_t ticks = (static_cast<std::uint32_t>(milliseconds) + 27) / 55;
  const std::uint32_t start = platform::current().clock().biosTicks();
  while (ticksSince(start) < ticks) {
    pollInput();
    releaseTimeSlice();
  }
}

}  // namespace kivo

namespace kivo {

// Stop keys, minute counting and the warnings are not served yet.
std::uint8_t waitForKeyIn(const Text& allowed) {
  for (;;) {
    const std::uint8_t key = getKey();
    if (allowed.find(key) != Text::npos) return key;
  }
}
void setStopKeys(const Text& keys) {
  state.stopKeys = keys;
}
bool stopKeyPressed() {
  return !state.stopKeys.empty() && state.stopKeys[0] == 0;
}
std::uint8_t takeStopKey() {
  state.stopKeys = {};
  return getKey();
}
void countTicks() {}
void adjustTime(std::int16_t minutes) {
  state.exitInfo.minutesLeft() = static_cast<std::uint16_t>(state.exitInfo.minutesLeft() + minutes);
}
void warnTimeLeft(std::uint16_t) {}
bool warnIdle(std::uint16_t) {
  return false;
}

}  // namespace kivo
