#pragma once
// The Linux platform: files through the drive map, the BIOS clock, the sysop's terminal, the
// caller's links. Configured by KIVO_* environment variables.

#include <functional>
#include <memory>

#include "platform/platform.h"

namespace kivo::platform::host {

class HostPlatform : public Platform {
 public:
  static std::unique_ptr<HostPlatform> create();
  // The very last step before the process exits: the terminal restored, the screen dumped.
  virtual void shutdown() = 0;
  // Under KIVO_WATCH the door's watch socket is also named after its node, and under
  // KIVO_RECORD its recording: `nodeNumber` gives the number once the door knows it (0
  // before), and is asked before each wait.
  virtual void nameWatchedNode(std::function<int()> nodeNumber) = 0;
};

}  // namespace kivo::platform::host
