#include "console/input_monitor.h"

#include "comm/fossil_port.h"
#include "comm/text_stream.h"
#include "console/caller_keys.h"
#include "console/cursor_reports.h"
#include "console/status_line.h"
#include "core/program_end.h"
#include "lang/prompt_texts.h"
#include "platform/platform.h"
#include "platform/scan_codes.h"
#include "session/system_log.h"
#include "state/session_state.h"
#include "util/multitasker.h"
#include "util/text_format.h"

namespace kivo {

namespace {

constexpr std::size_t queueLimit = 250;
// Stands first in `stopKeys` once a stop key has been taken: no stop key is 0, as an
// extended key stops nothing.
constexpr std::uint8_t stopMark = 0;
using platform::ticksPerMinute;

void queueExtended(Text& queue, std::uint8_t scanCode) {
  queue += std::uint8_t{0};
  queue += scanCode;
}

// Answers whether it took a key from the keyboard.
bool takeLocalKey() {
  auto& keyboard = platform::current().keyboard();
  if (!keyboard.keyPressed() || state.localKeys.length() >= queueLimit) return false;
  const std::uint8_t key = keyboard.readKey();
  if (key != 0) {
    if (!checkPauseKey(key)) state.localKeys += key;
    return true;
  }
  const std::uint8_t code = keyboard.readKey();
  // F1 to F7 and F10 only show pages of the status line; F8 and F9 may be hot keys, but never
  // reach the queue.
  const bool pageKeyOnly = (code >= scan::f1 && code <= scan::f7) || code == scan::f10;
  if (!pageKeyOnly) {
    const HotKeyHandler handler =
        code < HotKeyTable::slots ? state.hotKeyTable.handlers[code] : nullptr;
    if (state.hotKeysEnabled && handler != nullptr) {
      state.hotKeysEnabled = false;
      const Text keptStopKeys = state.stopKeys;
      state.stopKeys = {};
      handler();
      state.stopKeys = keptStopKeys;
      state.hotKeysEnabled = true;
    } else if (code != scan::f8 && code != scan::f9) {
      queueExtended(state.localKeys, code);
    }
  }
  if (code >= scan::f1 && code <= scan::f10 && !state.statusLocked)
    redrawStatusPage(static_cast<std::uint8_t>(code - scan::f1 + 1));  // F1 .. F10: pages 1 .. 10
  return true;
}

// Answers whether it took a byte from the caller.
bool takeRemoteKey() {
  if (state.localMode || !lineByteWaiting() || state.remoteKeys.length() >= queueLimit)
    return false;
  translateRemote(takeLineByte());
  return true;
}

void countIdleMinute() {
  if (static_cast<std::uint16_t>(state.idleTicks - state.idleTicksAtHook) <= ticksPerMinute) return;
  state.idleTicksAtHook = state.idleTicks;
  const auto idleMinutes = static_cast<std::uint16_t>(state.idleTicks / ticksPerMinute);
  if (state.onIdleMinute != nullptr && state.onIdleMinute(idleMinutes)) {
    logLine("Keyboard inactivity timeout. User disconnected.");
    setDtr(false);
    halt(0);
  }
}

std::uint32_t ticksSince(std::uint32_t start) {
  return platform::ticksBetween(start, platform::current().clock().biosTicks());
}

bool nothingCameSince(const platform::InputMark& mark) {
  return state.nothingSince && *state.nothingSince == mark && state.localKeys.empty() &&
         state.remoteKeys.empty() && state.heldLineBytes.empty();
}

}  // namespace

bool checkPauseKey(std::uint8_t key) {
  if (state.pauseKeys.find(key) == Text::npos) return false;
  const Text keptPauseKeys = state.pauseKeys;
  state.pauseKeys = {};
  while (getKey() == 0) {
  }
  state.pauseKeys = keptPauseKeys;
  return true;
}

bool nothingCameSinceTheLastLook() {
  return nothingCameSince(platform::current().inputMark());
}

bool noKeySinceTheLastLook() {
  return state.nothingSince &&
         nothingCameSince(platform::current().inputMarkWithoutTheTick(*state.nothingSince));
}

bool pollInput() {
  if (!state.started) return platform::current().keyboard().keyPressed();
  // The exit handler's drain comes here: a late hang-up, quit, minute or key must not stop
  // it before the write-back.
  if (state.ending) return !state.localKeys.empty() || !state.remoteKeys.empty();
  const platform::InputMark mark = platform::current().inputMark();
  // Same mark, same tick: monitoring would count nothing and find nothing new.
  if (nothingCameSince(mark)) return false;
  monitorSession();
  // A key or byte taken may have had others behind it, which only another look takes.
  const bool tookLocal = takeLocalKey();
  const bool tookRemote = takeRemoteKey();
  const bool keyQueued = !state.localKeys.empty() || !state.remoteKeys.empty();
  if (keyQueued) {
    state.idleTicks = 0;
    state.idleTicksAtHook = 0;
  }
  countIdleMinute();
  if (keyQueued || tookLocal || tookRemote)
    state.nothingSince.reset();
  else
    state.nothingSince = mark;
  return keyQueued;
}

std::uint8_t getKey() {
  if (!state.started) {
    auto& keyboard = platform::current().keyboard();
    while (!keyboard.keyPressed()) releaseTimeSlice();
    return keyboard.readKey();
  }
  while (!pollInput()) releaseTimeSlice();
  const bool remote =
      (state.remoteScanPending && !state.remoteKeys.empty()) || state.localKeys.empty();
  if (remote) return dequeueRemote();
  const std::uint8_t key = state.localKeys[0];
  state.localKeys.erase(0, 1);
  state.lastKeyLocal = true;
  return key;
}

void flushInput() {
  while (pollInput()) getKey();
}

WholeKey getWholeKey() {
  const std::uint8_t key = getKey();
  if (!state.lastKeyLocal) return wholeCallerKey(key);
  if (key != 0) return {key, 0};
  return {0, getKey()};
}

std::uint8_t waitForKeyIn(const Text& allowed) {
  for (;;) {
    const std::uint8_t key = getKey();
    if (key == 0) getKey();
    if (allowed.find(key) != Text::npos) return key;
  }
}

void setStopKeys(const Text& keys) {
  state.stopKeys = keys;
  if (!state.localMode) waitOutputDrained();
}

bool takeBackStopKey() {
  if (!pollInput()) return false;
  const std::uint8_t key = getKey();
  if (key == 0) {
    getKey();
    return false;
  }
  if (state.stopKeys.find(key) == Text::npos) return false;
  if (state.lastKeyLocal)
    state.localKeys.insert(0, Text::ofChar(key));
  else
    putBackRemoteKey(key);
  return true;
}

bool stopMarked() {
  return !state.stopKeys.empty() && state.stopKeys[0] == stopMark;
}

void markStop() {
  state.stopKeys.insert(0, Text::ofChar(stopMark));
}

bool stopKeyPressed() {
  if (state.stopKeys.empty()) return pollInput();
  if (stopMarked()) return true;
  return takeBackStopKey();
}

std::uint8_t takeStopKey() {
  while (!stopKeyPressed()) releaseTimeSlice();
  const std::uint8_t key = getKey();
  if (!state.localMode) purgeOutput();
  state.stopKeys = {};
  return key;
}

// Not ticksBetween: a reading below the last (the count went back at midnight) and the first
// reading add nothing, so a minute lasts at most one poll's ticks longer across midnight.
void countTicks() {
  const auto now = static_cast<std::int32_t>(platform::current().clock().biosTicks());
  if (now > state.lastTickCount && state.lastTickCount > 0) {
    const auto delta = static_cast<std::uint16_t>(now - state.lastTickCount);
    if (state.countIdle) state.idleTicks = static_cast<std::uint16_t>(state.idleTicks + delta);
    if (!state.timeFrozen)
      state.minuteTicks = static_cast<std::uint16_t>(state.minuteTicks + delta);
  }
  state.lastTickCount = now;
}

void monitorSession() {
  if (state.ending) return;
  countTicks();
  auto& signals = platform::current().signals();
  // The log line may itself go through the output path, which comes back here: the lost
  // carrier and the host's requests are acted on once.
  const bool hungUp = !state.hostEndTaken && signals.hangUpRequested();
  const bool carrierGone = !state.hostEndTaken && !state.localMode && !carrierPresent();
  if (hungUp || carrierGone) {
    state.hostEndTaken = true;
    logLine("Carrier lost.");
    halt(0);
  }
  if (!state.hostEndTaken && signals.quitRequested()) {
    state.hostEndTaken = true;
    halt(0);
  }
  while (state.minuteTicks >= ticksPerMinute) {
    state.minuteTicks = static_cast<std::uint16_t>(state.minuteTicks - ticksPerMinute);
    state.exitInfo.minutesLeft() = static_cast<std::uint16_t>(state.exitInfo.minutesLeft() - 1);
    state.exitInfo.minutesUsedToday() =
        static_cast<std::int16_t>(state.exitInfo.minutesUsedToday() + 1);
    const std::uint16_t left = state.exitInfo.minutesLeft();
    if (state.onMinuteTick != nullptr) state.onMinuteTick(left);
    redrawStatusPage();
    if (left == 0 || left > 60000) halt(0);
  }
  refreshLiveFields();
}

void adjustTime(std::int16_t minutes) {
  int n = minutes;
  while (n != 0) {
    const int step = n < 0 ? 1 : -1;
    state.exitInfo.minutesUsedToday() =
        static_cast<std::int16_t>(state.exitInfo.minutesUsedToday() + step);
    state.exitInfo.minutesLeft() = static_cast<std::uint16_t>(state.exitInfo.minutesLeft() - step);
    n += step;
    monitorSession();
  }
}

void delayMonitored(std::uint16_t milliseconds) {
  if (!state.started) {
    platform::current().clock().delay(milliseconds);
    return;
  }
  // Counted from the start reading, a day's ticks added once the count has gone back at
  // midnight: a wait across midnight still lasts its ticks.
  // The sum is taken whole: cut to 16 bits, 65,509 ms and more would wait no tick at all.
  const std::uint32_t ticks = (std::uint32_t{milliseconds} + 27) / 55;
  const std::uint32_t start = platform::current().clock().biosTicks();
  while (ticksSince(start) < ticks) {
    pollInput();
    releaseTimeSlice();
  }
}

void warnTimeLeft(std::uint16_t minutesLeft) {
  if (minutesLeft >= 1 && minutesLeft <= 3) {
    writeLine(promptText(65) + " " + intToStr(minutesLeft) + " " + promptText(40) + "!\a");
  } else if (minutesLeft == 0) {
    writeLine(promptText(64));
    waitOutputDrained();
  }
}

// At or past the limits, not only on them: a wait without monitoring (the sysop's Alt-S or
// Alt-O dialog) makes the count jump, and the caller must still be warned once and let go.
bool warnIdle(std::uint16_t idleMinutes) {
  if (idleMinutes >= 4) {
    writeLine(promptText(66) + "\a");
    waitOutputDrained();
    return true;
  }
  if (idleMinutes == 3) writeLine(promptText(67) + "\a");
  return false;
}

}  // namespace kivo
