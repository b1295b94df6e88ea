#include "console/input_monitor.h"

#include <optional>
#include <string_view>

#include "comm/fossil_port.h"
#include "comm/text_stream.h"
#include "console/cursor_reports.h"
#include "console/status_line.h"
#include "core/program_end.h"
#include "lang/prompt_texts.h"
#include "platform/ascii.h"
#include "platform/platform.h"
#include "platform/scan_codes.h"
#include "session/system_log.h"
#include "state/session_state.h"
#include "util/multitasker.h"
#include "util/text_format.h"

namespace kivo {

namespace {

constexpr std::size_t queueLimit = 250;
using platform::ticksPerMinute;
// How long the translation looks for the byte after a remote 0 (status checks) and after a
// remote ESC (checks, 10 ms apart).
constexpr int scanCodeChecks = 256;
constexpr int escapeChecks = 10;
constexpr std::uint32_t escapeCheckDelayMs = 10;

// The caller's control codes that stand for PC extended keys.
struct RemoteKey {
  std::uint8_t received;
  std::uint8_t scanCode;
};
// clang-format off
constexpr RemoteKey controlKeys[] = {
    {ascii::ctrlA, scan::ctrlLeft},
    {ascii::ctrlC, scan::pageDown},
    {ascii::ctrlF, scan::ctrlRight},
    {ascii::bel,   scan::del},       // Ctrl-G
    {ascii::ctrlR, scan::pageUp},
    {ascii::ctrlV, scan::insert},
    {ascii::del,   scan::del},
};
// The final byte of ESC [ x cursor sequences.
constexpr RemoteKey cursorKeys[] = {
    {'A', scan::up},   {'B', scan::down}, {'C', scan::right},
    {'D', scan::left}, {'H', scan::home}, {'K', scan::end},
};
// clang-format on

void queueExtended(Text& queue, std::uint8_t scanCode) {
  queue += std::uint8_t{0};
  queue += scanCode;
}

// How a byte of the caller's queue came (state.remoteKeyArrivals).
namespace remoteArrival {
constexpr std::uint8_t alone = 0;
constexpr std::uint8_t withTheLast = 1;  // in one translation with the byte before it
// The scan code of the Del that the caller's DEL byte became: their Backspace key.
constexpr std::uint8_t fromDelByte = 2;
}  // namespace remoteArrival

void queueRemote(std::uint8_t byte, std::uint8_t arrival = remoteArrival::alone) {
  state.remoteKeys += byte;
  state.remoteKeyArrivals += arrival;
}

void queueRemoteExtended(std::uint8_t scanCode, std::uint8_t arrival = remoteArrival::withTheLast) {
  queueRemote(0);
  queueRemote(scanCode, arrival);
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
    showStatusPage(
        static_cast<std::uint8_t>(code - scan::f1 + 11));  // F1 .. F10 redraw pages 1 .. 10
  return true;
}

void translateEscape() {
  auto& clock = platform::current().clock();
  bool found = false;
  for (int check = 0; check < escapeChecks; ++check) {
    if (lineByteWaiting()) {
      found = true;
      break;
    }
    clock.delay(escapeCheckDelayMs);
  }
  if (!found) {
    queueRemote(ascii::esc);
    return;
  }
  const std::uint8_t second = takeLineByte();
  if (second != '[') {
    queueRemote(ascii::esc);
    queueRemote(second, remoteArrival::withTheLast);
    return;
  }
  // No time limit for the third byte, but the session stays watched; the time slice goes
  // back between checks so that the wait does not spin.
  while (!lineByteWaiting()) {
    monitorSession();
    if (!lineByteWaiting()) clock.releaseTimeSlice();
  }
  const std::uint8_t final = takeLineByte();
  for (const RemoteKey& key : cursorKeys) {
    if (key.received == final) return queueRemoteExtended(key.scanCode);
  }
  queueRemote(ascii::esc);
  queueRemote('[', remoteArrival::withTheLast);
  queueRemote(final, remoteArrival::withTheLast);
}

// The caller's sequences for the PC's editing and cursor keys that the translation leaves as
// bytes, by what follows their ESC: VT220 (ESC [ n ~), xterm (ESC [ F, and ESC O x while a
// program has switched its cursor keys to their application form), SyncTERM's Ins (ESC [ @).
struct SequenceKey {
  std::string_view tail;
  std::uint8_t scanCode;
};
// clang-format off
constexpr SequenceKey sequenceKeys[] = {
    {"[1~", scan::home}, {"[2~", scan::insert}, {"[3~", scan::del}, {"[4~", scan::end},
    {"[F",  scan::end},  {"OH",  scan::home},   {"OF",  scan::end}, {"[@", scan::insert},
    {"OA",  scan::up},   {"OB",  scan::down},   {"OC",  scan::right}, {"OD", scan::left},
};
// clang-format on

// The bytes of a control sequence (ECMA-48): parameters and intermediates, then one final.
bool continuesSequence(std::uint8_t byte) {
  return byte >= 0x20 && byte <= 0x3F;
}
bool endsSequence(std::uint8_t byte) {
  return byte >= 0x40 && byte <= 0x7E;
}

// A key of the caller's taken by the door, as the platform is told of it: a password's
// characters as its mask; an extended key not at all but the Del a DEL byte became, as DEL.
void tellTyped(std::uint8_t key, bool scanCode, bool extendedFollows, std::uint8_t arrival) {
  if (scanCode) {
    if (arrival == remoteArrival::fromDelByte) platform::current().callerTyped(ascii::del);
    return;
  }
  if (key == 0 && extendedFollows) return;
  const std::uint8_t mask = state.typingMask;
  platform::current().callerTyped(mask != 0 && key >= 0x20 ? mask : key);
}

// Takes the first key of the caller's queue, which is not empty.
std::uint8_t dequeueRemote() {
  const bool scanCode = state.remoteScanPending;
  state.remoteScanPending = false;
  const std::uint8_t key = state.remoteKeys[0];
  tellTyped(key, scanCode, key == 0 && state.remoteKeys.length() > 1,
            state.remoteKeyArrivals.empty() ? remoteArrival::alone : state.remoteKeyArrivals[0]);
  if (key == 0 && state.remoteKeys.length() > 1) state.remoteScanPending = true;
  state.remoteKeys.erase(0, 1);
  state.remoteKeyArrivals.erase(0, 1);
  state.lastKeyLocal = false;
  return key;
}

// The caller's next byte, local keys left waiting: the rest of a sequence.
std::uint8_t takeRemoteByte() {
  while (state.remoteKeys.empty()) {
    pollInput();
    if (state.remoteKeys.empty()) releaseTimeSlice();
  }
  return dequeueRemote();
}

// What follows a caller's ESC when the line delivered a byte with it: the sequence read to its
// end (its bytes after the ESC), or, where a byte that no sequence holds cuts it, that byte.
struct SequenceRead {
  Text tail;
  std::optional<std::uint8_t> cutBy;
};

SequenceRead readSequence() {
  SequenceRead read;
  std::uint8_t byte = takeRemoteByte();
  read.tail += byte;
  if (byte == '[') {
    byte = takeRemoteByte();
    if (byte == '[') {  // the Linux console's F1 to F5: ESC [ [ A to E
      read.tail += byte;
      byte = takeRemoteByte();
    } else {
      while (continuesSequence(byte)) {
        read.tail += byte;
        byte = takeRemoteByte();
      }
    }
    if (!endsSequence(byte)) return {read.tail, byte};
    read.tail += byte;
  } else if (byte == 'O') {
    byte = takeRemoteByte();
    if (byte < 0x20 || byte > 0x7E) return {read.tail, byte};
    read.tail += byte;
  } else if (byte < 0x20 || byte > 0x7E) {
    return {read.tail, byte};
  }
  // Any other byte: ESC and one character, the Alt key of a terminal whose Meta sends ESC.
  return read;
}

WholeKey sequenceKey(const Text& tail) {
  for (const SequenceKey& key : sequenceKeys) {
    if (tail.view() == key.tail) return {0, key.scanCode};
  }
  return {};
}

// How the caller's byte next in the queue came.
std::uint8_t nextRemoteArrival() {
  const bool known =
      !state.remoteKeys.empty() && state.remoteKeyArrivals.length() == state.remoteKeys.length();
  return known ? state.remoteKeyArrivals[0] : remoteArrival::alone;
}

void translateRemote(std::uint8_t received) {
  if (received == 0) {
    for (int check = 0; check < scanCodeChecks; ++check) {
      if (lineByteWaiting()) return queueRemoteExtended(takeLineByte());
    }
    return;  // a lone 0 is line noise
  }
  if (received == ascii::esc) {
    // The terminal's answer to the kit's cursor position request is none of the caller's keys.
    if (cursorReportExpected() && takeCursorReport()) return;
    return translateEscape();
  }
  for (const RemoteKey& key : controlKeys) {
    if (key.received != received) continue;
    return queueRemoteExtended(key.scanCode, received == ascii::del ? remoteArrival::fromDelByte
                                                                    : remoteArrival::withTheLast);
  }
  if (!checkPauseKey(received)) queueRemote(received);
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
  std::uint8_t key = getKey();
  for (;;) {
    if (key == 0) {
      // PuTTY, xterm, the Linux console and telnet send DEL for Backspace; their Delete key
      // sends ESC [ 3 ~. A caller's Ctrl-G stays the Del it stands for.
      const bool fromDelByte =
          !state.lastKeyLocal && nextRemoteArrival() == remoteArrival::fromDelByte;
      const std::uint8_t code = getKey();
      if (fromDelByte) return {ascii::bs, 0};
      return {0, code};
    }
    // A lone ESC is the Esc key: what came after it came later, and is a key of its own.
    const bool startsSequence =
        key == ascii::esc && !state.lastKeyLocal && nextRemoteArrival() != remoteArrival::alone;
    if (!startsSequence) return {key, 0};
    const SequenceRead read = readSequence();
    if (!read.cutBy) return sequenceKey(read.tail);
    key = *read.cutBy;
  }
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
  if (state.lastKeyLocal) {
    state.localKeys.insert(0, Text::ofChar(key));
  } else {
    state.remoteKeys.insert(0, Text::ofChar(key));
    state.remoteKeyArrivals.insert(0, Text::ofChar(remoteArrival::alone));
  }
  return true;
}

bool stopMarked() {
  return !state.stopKeys.empty() && state.stopKeys[0] == 0;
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
