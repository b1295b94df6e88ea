#pragma once
// The caller as a door sees it, read from the session the BBS handed over. The kit owns most of
// it; a door may change the caller's security level and minutes left, and EXITINFO.BBS carries
// them back to the BBS when the door ends.

#include <cstdint>

#include "core/text.h"

namespace kivo {

enum class Terminal : std::uint8_t { plain, ansi, avatar, rip };

class Caller {
 public:
  Text name() const;
  Text handle() const;  // the caller's alias, as the BBS holds it (empty: none)
  Text location() const;
  std::uint16_t securityLevel() const;
  // The level and, when the system has a LIMITS.RA, that level's time for today, as the
  // sysop's change of level does.
  void setSecurityLevel(std::uint16_t level) const;
  std::uint16_t minutesLeft() const;
  // Charged or given back a minute at a time, as the sysop's time keys do. At 0 the caller's
  // time is up and the session ends, as when it runs out.
  void setMinutesLeft(std::uint16_t minutes) const;
  // What the caller's terminal takes: RIP and AVATAR callers take ANSI as well.
  Terminal terminal() const;
  std::uint16_t screenLength() const;
  int node() const;
  std::uint16_t baudRate() const;  // 0 for the sysop at the local keyboard
  bool local() const;
  // The FOSSIL port the caller is on (0 for COM1); -1 in a local session.
  int port() const;
  // Whether the caller has asked the sysop for a chat, and how long no key has come.
  bool wantsChat() const;
  std::uint32_t idleSeconds() const;
  // The session has started: until then the values above are those of no caller.
  bool inSession() const;
};

// A view, cheap to take, of the kit's own values: always up to date.
inline Caller caller() {
  return {};
}

// The sysop's keys while the door runs: the status-line pages (F1 to F10 and the keys that
// redraw them) and the hot keys (chat, shell, time, level ...). Both are on when a session
// starts.
void lockStatusPage(bool locked);
void enableSysopHotKeys(bool enabled);

}  // namespace kivo
