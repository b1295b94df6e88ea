/*
 * Turns signals into flags the door polls when it is ready. A handler gets no object pointer, so
 * the flags and bell descriptors live at file scope, filled in by the constructor; the destructor
 * gives the previous handlers back.
 */
#include "platform/host/host_signals.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace kivo::platform::host {

namespace {

volatile std::sig_atomic_t hangUpFlag = 0;
volatile std::sig_atomic_t quitFlag = 0;
volatile std::sig_atomic_t wakeWriteFd = -1;
volatile std::sig_atomic_t endWriteFd = -1;

extern "C" void onRequestSignal(int signal) {
  // The interrupted code may be about to read errno, and write can change it.
  const int savedErrno = errno;
  if (signal == SIGHUP)
    hangUpFlag = 1;
  else
    quitFlag = 1;
  HostWaiter::noteInput();
  for (const int fd : {static_cast<int>(wakeWriteFd), static_cast<int>(endWriteFd)}) {
    if (fd < 0) continue;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t ignored = write(fd, &one, sizeof one);
  }
  errno = savedErrno;
}

void install(int signal, void (*handler)(int), struct sigaction& previous) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // reads and writes elsewhere carry on; ppoll still returns
  sigaction(signal, &action, &previous);
}

}  // namespace

HostSignals::HostSignals(HostWaiter* waiter) {
  // Flags and descriptors are set before any handler is installed, so a signal arriving at once is
  // neither erased nor left without a bell.
  hangUpFlag = 0;
  quitFlag = 0;
  wakeWriteFd = waiter != nullptr ? waiter->doorbellFd() : -1;
  endWriteFd = waiter != nullptr ? waiter->endBellFd() : -1;
  install(SIGHUP, onRequestSignal, previousHangUp_);
  install(SIGTERM, onRequestSignal, previousTerminate_);
  install(SIGINT, onRequestSignal, previousInterrupt_);
  install(SIGPIPE, SIG_IGN, previousPipe_);
  install(SIGXFSZ, SIG_IGN, previousFileSize_);
}

HostSignals::~HostSignals() {
  sigaction(SIGHUP, &previousHangUp_, nullptr);
  sigaction(SIGTERM, &previousTerminate_, nullptr);
  sigaction(SIGINT, &previousInterrupt_, nullptr);
  sigaction(SIGPIPE, &previousPipe_, nullptr);
  sigaction(SIGXFSZ, &previousFileSize_, nullptr);
  // The descriptors come from the waiter, so they are forgotten once the handlers are gone.
  wakeWriteFd = -1;
  endWriteFd = -1;
}

bool HostSignals::hangUpRequested() {
  // Stays true once set; only a new HostSignals clears it.
  return hangUpFlag != 0;
}

bool HostSignals::quitRequested() {
  return quitFlag != 0;
}

}  // namespace kivo::platform::host
