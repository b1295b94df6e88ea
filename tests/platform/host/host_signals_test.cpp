/*
 * Raises real signals in the test process and checks what HostSignals makes of them: the flag that
 * is set, the wake-up of a HostWaiter given to it, and the return of the former handler when the
 * object goes.
 */
#include "platform/host/host_signals.h"

#include <poll.h>

#include <gtest/gtest.h>

#include <csignal>

namespace kivo::platform::host {
namespace {

struct SignalCase {
  int signal;
  bool hangUp;
  bool quit;
};

// A timeout of 0 makes poll answer at once, and it reads nothing, so the look leaves the bell as
// it was.
bool readableNow(int fd) {
  pollfd polled{fd, POLLIN, 0};
  return poll(&polled, 1, 0) == 1;
}

TEST(HostSignals, RaisedSignalsSetTheirFlagsAndWakeTheWaiter) {
  for (const SignalCase c : {SignalCase{SIGHUP, true, false}, SignalCase{SIGTERM, false, true},
                             SignalCase{SIGINT, false, true}}) {
    // Declared before signals, so it is destroyed after the object that was given its address.
    HostWaiter waiter;
    HostSignals signals(&waiter);
    EXPECT_FALSE(signals.hangUpRequested());
    EXPECT_FALSE(signals.quitRequested());
    EXPECT_FALSE(readableNow(waiter.endBellFd()));
    ASSERT_EQ(raise(c.signal), 0);
    EXPECT_EQ(signals.hangUpRequested(), c.hangUp) << c.signal;
    EXPECT_EQ(signals.quitRequested(), c.quit) << c.signal;
    // Only the signal's pipe can end this wait before an hour has passed.
    waiter.waitUntil(HostWaiter::monotonicNanoseconds() + 3600LL * 1'000'000'000);
    // The end bell stays rung for every wait outside the waiter.
    EXPECT_TRUE(readableNow(waiter.endBellFd())) << c.signal;
  }
}

TEST(HostSignals, BrokenPipeDoesNotKill) {
  HostSignals signals;
  ASSERT_EQ(raise(SIGPIPE), 0);
  EXPECT_FALSE(signals.hangUpRequested());
  EXPECT_FALSE(signals.quitRequested());
}

TEST(HostSignals, PreviousHandlersComeBack) {
  struct sigaction before {};
  // A null new action only reads the present handler.
  sigaction(SIGTERM, nullptr, &before);
  { HostSignals signals; }
  struct sigaction after {};
  sigaction(SIGTERM, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

}  // namespace
}  // namespace kivo::platform::host
