#include "platform/host/host_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace kivo::platform::host {

namespace {

volatile std::sig_atomic_t hangUpFlag = 0;
volatile std::sig_atomic_t quitFlag = 0;
volatile std::sig_atomic_t wakeWriteFd = -1;

extern "C" void onRequestSignal(int signal) {
  const int savedErrno = errno;
  if (signal == SIGHUP)
    hangUpFlag = 1;
  else
    quitFlag = 1;
  const int fd = wakeWriteFd;
  if (fd >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = write(fd, &byte, 1);  // full pipe: already awake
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

HostSignals::HostSignals(HostWaiter* waiter) : waiter_(waiter) {
  hangUpFlag = 0;
  quitFlag = 0;
  if (pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) == 0) {
    wakeWriteFd = pipe_[1];
    if (waiter_ != nullptr) waiter_->addWakeSource(pipe_[0], [this] { drain(); });
  } else {
    pipe_[0] = pipe_[1] = -1;
  }
  install(SIGHUP, onRequestSignal, previousHangUp_);
  install(SIGTERM, onRequestSignal, previousTerminate_);
  install(SIGINT, onRequestSignal, previousInterrupt_);
  install(SIGPIPE, SIG_IGN, previousPipe_);
}

HostSignals::~HostSignals() {
  sigaction(SIGHUP, &previousHangUp_, nullptr);
  sigaction(SIGTERM, &previousTerminate_, nullptr);
  sigaction(SIGINT, &previousInterrupt_, nullptr);
  sigaction(SIGPIPE, &previousPipe_, nullptr);
  wakeWriteFd = -1;
  if (waiter_ != nullptr) waiter_->removeWakeSource(pipe_[0]);
  for (int fd : pipe_)
    if (fd >= 0) close(fd);
}

void HostSignals::drain() {
  char bytes[64];
  while (read(pipe_[0], bytes, sizeof bytes) > 0) {
  }
}

bool HostSignals::hangUpRequested() {
  return hangUpFlag != 0;
}

bool HostSignals::quitRequested() {
  return quitFlag != 0;
}

}  // namespace kivo::platform::host
