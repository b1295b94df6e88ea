#include "platform/host/host_clock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "platform/day_ticks.h"

namespace kivo::platform::host {
namespace {

constexpr std::uint64_t second = 1'000'000;

std::uint64_t at(int hour, int minute, int secondOfMinute, std::uint64_t microseconds = 0) {
  return (static_cast<std::uint64_t>(hour) * 3600 + minute * 60 + secondOfMinute) * second +
         microseconds;
}

bool oneOn(std::uint32_t before, std::uint32_t after) {
  return after == before + 1 || (before == ticksPerDay - 1 && after == 0);
}

// The cache driven with readings a microsecond apart around the first midnight after its
// anchor and the one three days on: every reading gives the day's own count, the count steps
// by one, wraps to 0 at midnight itself, and each tick lasts its share of the day.
TEST(HostClockTicks, TheCachedCountStepsByOneAndWrapsAtEveryMidnight) {
  constexpr std::int64_t anchorMonotonic = 7'000'000'123;
  const std::uint64_t anchorTimeOfDay = at(23, 59, 58, 123'456);
  const auto monotonicAt = [&](std::uint64_t microseconds) {
    return anchorMonotonic + static_cast<std::int64_t>(microseconds - anchorTimeOfDay) * 1000;
  };
  TickCache cache(anchorMonotonic, anchorTimeOfDay);
  std::vector<std::uint64_t> tickLengths;
  int wraps = 0;
  for (const std::uint64_t day : {0, 3}) {
    const std::uint64_t from = day * microsecondsPerDay + at(23, 59, 59);
    const std::uint64_t to = (day + 1) * microsecondsPerDay + at(0, 0, 1);
    std::uint32_t count = cache.ticksAt(monotonicAt(from));
    std::uint64_t lastStep = 0;  // none seen yet
    for (std::uint64_t now = from + 1; now < to; ++now) {
      const std::uint32_t ticks = cache.ticksAt(monotonicAt(now));
      ASSERT_EQ(ticks, ticksAtTimeOfDay(now)) << "day " << day << ", " << now % microsecondsPerDay;
      if (ticks == count) continue;
      ASSERT_TRUE(oneOn(count, ticks)) << count << " then " << ticks;
      if (ticks == 0) {
        EXPECT_EQ(now % microsecondsPerDay, 0u) << "the count wraps at midnight, day " << day;
        ++wraps;
      }
      if (lastStep != 0) {
        tickLengths.push_back(now - lastStep);
        EXPECT_EQ(cache.nextTickAfter(monotonicAt(lastStep)), monotonicAt(now))
            << "a wait for the next tick ends as the count moves";
      }
      lastStep = now;
      count = ticks;
    }
  }
  EXPECT_EQ(wraps, 2);
  ASSERT_GT(tickLengths.size(), 60u);
  for (std::uint64_t length : tickLengths)
    EXPECT_TRUE(length == 54'925 || length == 54'926) << length << " microseconds";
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
