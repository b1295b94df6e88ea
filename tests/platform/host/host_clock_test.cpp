#include "platform/host/host_clock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>

namespace kivo::platform::host {
namespace {

constexpr std::uint64_t second = 1'000'000;

std::uint64_t at(int hour, int minute, int secondOfMinute, std::uint64_t microseconds = 0) {
  return (static_cast<std::uint64_t>(hour) * 3600 + minute * 60 + secondOfMinute) * second +
         microseconds;
}

TEST(HostClockTicks, TimeOfDayGivesBiosTicks) {
  struct Case {
    std::uint64_t timeOfDay;
    std::uint32_t ticks;
  };
  const Case cases[] = {
      {at(0, 0, 0), 0},
      {at(0, 0, 0, 54'925), 0},  // a tick is 54925.4 microseconds
      {at(0, 0, 0, 54'926), 1},
      {at(0, 0, 1), 18},      // 18.2 ticks a second
      {at(1, 0, 0), 65'543},  // floor(3600 * 1193180 / 65536)
      {at(12, 0, 0), 786'520},
      {at(23, 59, 59, 999'999), 0},  // the count reaches a day's worth and resets
      {at(23, 59, 59, 970'000), ticksPerDay - 1},
      {at(24, 0, 0), 0},  // past midnight the count starts again
      {at(24, 0, 1), 18},
  };
  for (const Case& c : cases) EXPECT_EQ(biosTicksAtTimeOfDay(c.timeOfDay), c.ticks) << c.timeOfDay;
}

TEST(HostClockTicks, NextBoundaryIsWhereTheCountMoves) {
  for (std::uint64_t now :
       {at(0, 0, 0), at(0, 0, 0, 54'926), at(8, 30, 15, 123'456), at(12, 0, 0)}) {
    const std::uint64_t boundary = nextTickBoundary(now);
    ASSERT_GT(boundary, now);
    EXPECT_EQ(biosTicksAtTimeOfDay(boundary), biosTicksAtTimeOfDay(now) + 1) << now;
    EXPECT_EQ(biosTicksAtTimeOfDay(boundary - 1), biosTicksAtTimeOfDay(now)) << now;
  }
}

// The count is read between ticks from a cache: a wait for the next tick must find it moved on
// the moment the wait ends, never a tick late.
TEST(HostClockTicks, EachWaitForTheNextTickFindsTheCountOneOn) {
  HostWaiter waiter;
  HostClock clock(waiter);
  std::uint32_t before = clock.biosTicks();
  for (int wait = 0; wait < 3; ++wait) {
    clock.releaseTimeSlice();
    const std::uint32_t after = clock.biosTicks();
    EXPECT_EQ(after, (before + 1) % ticksPerDay) << "wait " << wait;
    EXPECT_EQ(clock.biosTicks(), after);
    before = after;
  }
}

TEST(HostWaiter, AReadableWakeSourceEndsTheWaitAndIsDrained) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  HostWaiter waiter;
  int drained = 0;
  waiter.addWakeSource(fds[0], [&] {
    char byte;
    if (read(fds[0], &byte, 1) == 1) ++drained;
  });
  int shown = 0;
  waiter.addBeforeBlocking(&shown, [&] { ++shown; });
  ASSERT_EQ(write(fds[1], "k", 1), 1);

  HostClock clock(waiter);
  // Far in the future: only the pipe can end this wait.
  waiter.waitUntil(HostWaiter::monotonicNanoseconds() + 3600LL * 1'000'000'000);
  EXPECT_EQ(drained, 1);
  clock.releaseTimeSlice();  // ends by the next tick at the latest
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(drained, 1);

  waiter.removeWakeSource(fds[0]);
  waiter.removeBeforeBlocking(&shown);
  ASSERT_EQ(write(fds[1], "k", 1), 1);
  clock.releaseTimeSlice();
  EXPECT_EQ(drained, 1);
  EXPECT_EQ(shown, 1);
  close(fds[0]);
  close(fds[1]);
}

TEST(HostWaiter, AHungUpSourceIsNotPolledAgain) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[1]);  // the other side is gone: readable forever, with nothing to read
  HostWaiter waiter;
  int calls = 0;
  waiter.addWakeSource(fds[0], [&] { ++calls; });
  HostClock clock(waiter);
  clock.releaseTimeSlice();
  clock.releaseTimeSlice();
  EXPECT_EQ(calls, 1);
  close(fds[0]);
}

}  // namespace
}  // namespace kivo::platform::host
