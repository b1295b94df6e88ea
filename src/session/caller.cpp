/*
 * Answers a door's questions about the caller straight from the shared session state, so a Caller
 * holds no data and cannot go stale. Changes to level and time go through the kit's own routines
 * instead of being stored in the record here.
 */
#include "session/caller.h"

#include <algorithm>

#include "console/input_monitor.h"
#include "core/program_end.h"
#include "session/ra_config.h"
#include "state/session_state.h"

namespace kivo {

Text Caller::name() const {
  return state.exitInfo.userName();
}
Text Caller::handle() const {
  return state.exitInfo.handle();
}
Text Caller::location() const {
  return state.exitInfo.location();
}
std::uint16_t Caller::securityLevel() const {
  return state.exitInfo.securityLevel();
}
void Caller::setSecurityLevel(std::uint16_t level) const {
  // The qualifier is needed: a bare setSecurityLevel would find this member and call itself
  // without end.
  kivo::setSecurityLevel(level);
}
std::uint16_t Caller::minutesLeft() const {
  return state.exitInfo.minutesLeft();
}
void Caller::setMinutesLeft(std::uint16_t minutes) const {
  std::int32_t change = std::int32_t{minutes} - state.exitInfo.minutesLeft();
  // adjustTime moves at most a short's worth at a time.
  while (change != 0) {
    // Going from 100 to 40000 minutes is a change of 39900, made as 32767 and then 7133.
    const std::int32_t step = std::clamp<std::int32_t>(change, -32768, 32767);
    adjustTime(static_cast<std::int16_t>(step));
    change -= step;
  }
  // The minute countdown would take a minute more from none.
  if (minutes == 0) halt(0);
}
Terminal Caller::terminal() const {
  // The order matters: the first match wins, so a caller with both AVATAR and ANSI set is reported
  // as AVATAR.
  if (state.exitInfo.ripGraphics() != 0) return Terminal::rip;
  if (state.avatar) return Terminal::avatar;
  if (state.ansi) return Terminal::ansi;
  return Terminal::plain;
}
std::uint16_t Caller::screenLength() const {
  return state.exitInfo.screenLength();
}
int Caller::node() const {
  return state.nodeNumber;
}
std::uint16_t Caller::baudRate() const {
  return state.exitInfo.baudRate();
}
bool Caller::local() const {
  return state.localMode;
}
int Caller::port() const {
  return state.localMode || state.comPort == CommState::noPort ? -1 : state.comPort;
}
bool Caller::wantsChat() const {
  return state.exitInfo.wantsChat() != 0;
}
std::uint32_t Caller::idleSeconds() const {
  // Scaled to stay in whole numbers: 1820 ticks give 18200 / 182 = 100 seconds.
  return state.idleTicks * 10u / 182u;  // 18.2 ticks a second
}
bool Caller::inSession() const {
  return state.started;
}

void lockStatusPage(bool locked) {
  state.statusLocked = locked;
}
void enableSysopHotKeys(bool enabled) {
  state.hotKeysEnabled = enabled;
}

}  // namespace kivo
