#pragma once
// What the operating system asks of the door: SIGHUP is the line hung up, SIGTERM and SIGINT
// an orderly end. The handlers only set a flag and ring the waiter's doorbell and its end
// bell (which frees a door waiting for room on a full line); the next monitoring pass acts. SIGPIPE
// is ignored so a lost caller shows as an error on the write, not as death, and SIGXFSZ so a file
// past the size limit fails its write as on a full disk. One instance at a time (the handlers are
// process-wide).

#include <csignal>

#include "platform/host/host_waiter.h"
#include "platform/platform.h"

namespace kivo::platform::host {

class HostSignals : public ProcessSignals {
 public:
  // With a waiter, a signal ends its wait at once.
  explicit HostSignals(HostWaiter* waiter = nullptr);
  ~HostSignals() override;
  HostSignals(const HostSignals&) = delete;
  HostSignals& operator=(const HostSignals&) = delete;

  bool hangUpRequested() override;
  bool quitRequested() override;

 private:
  struct sigaction previousHangUp_ {
  }, previousTerminate_{}, previousInterrupt_{}, previousPipe_{}, previousFileSize_{};
};

}  // namespace kivo::platform::host
