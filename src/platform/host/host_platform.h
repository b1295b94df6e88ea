#pragma once
// The Linux platform: files through the drive map, the BIOS clock, the sysop's terminal, the
// caller's links. Configured by KIVO_* environment variables.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace kivo::platform::host {

// The session as a board of every node shows it (the door's texts, CP437).
struct WatchedSession {
  bool started = false;
  std::string userName, handle;
  std::uint16_t minutesLeft = 0, idleSeconds = 0;
  bool wantsChat = false;
  int port = -1;  // the caller's FOSSIL port (0 for COM1); -1 for a local session
};

class HostPlatform : public Platform {
 public:
  static std::unique_ptr<HostPlatform> create();
  // The very last step before the process exits: the terminal restored, the screen dumped.
  virtual void shutdown() = 0;
  // Under KIVO_WATCH the door's watch socket is also named after its node, and under
  // KIVO_RECORD its recording: `nodeNumber` gives the number once the door knows it (0
  // before), and is asked before each wait.
  virtual void nameWatchedNode(std::function<int()> nodeNumber) = 0;
  // Under KIVO_WATCH, what a watcher that asks for the session's status is sent; asked only
  // while one does, before a wait.
  virtual void describeWatchedSession(std::function<WatchedSession()> session) = 0;
};

}  // namespace kivo::platform::host
