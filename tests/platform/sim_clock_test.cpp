// The simulated clock's count over midnight, in virtual time.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/sim/sim_platform.h"

namespace kivo::platform::sim {
namespace {

constexpr std::uint32_t lastTickOfDay = ticksPerDay - 1;  // 0x1800AF

bool oneOn(std::uint32_t before, std::uint32_t after) {
  return after == before + 1 || (before == lastTickOfDay && after == 0);
}

// Read every millisecond across two midnights: the count steps by one, wraps from the day's
// last tick to 0 as the date moves on, and every tick, the last included, lasts its share.
TEST(SimClockTicks, TheCountStepsByOneAndWrapsAtMidnightWithTheDate) {
  SimClock clock;
  std::vector<int> tickLengths;  // in milliseconds, of every tick seen whole
  int wraps = 0;
  for (const int day : {5, 6}) {
    clock.set(2024, 3, day, 23, 59, 58);
    std::uint32_t count = clock.biosTicks();
    int lastStep = -1;  // the tick the readings begin in is not seen whole
    for (int millisecond = 0; millisecond < 2000; ++millisecond) {
      clock.delay(1);
      const std::uint32_t now = clock.biosTicks();
      ASSERT_LT(now, ticksPerDay) << "day " << day << ", ms " << millisecond;
      EXPECT_EQ(clock.date().day, now < ticksPerDay / 2 ? day + 1 : day)
          << "the date moves on with the count's wrap, ms " << millisecond;
      if (now == count) continue;
      ASSERT_TRUE(oneOn(count, now)) << count << " then " << now << ", ms " << millisecond;
      if (now == 0) ++wraps;
      if (lastStep >= 0) tickLengths.push_back(millisecond - lastStep);
      lastStep = millisecond;
      count = now;
    }
  }
  EXPECT_EQ(wraps, 2);
  ASSERT_GT(tickLengths.size(), 60u);
  for (int length : tickLengths) EXPECT_TRUE(length == 54 || length == 55) << length << " ms";
}

// The door's way of waiting for the next tick: each wait finds the count one on, over
// midnight too, and the day's last tick gives way to 0 and the next date at once.
TEST(SimClockTicks, EachWaitForTheNextTickOverMidnightFindsTheCountOneOn) {
  SimClock clock;
  clock.set(2024, 12, 31, 23, 59, 59);
  std::uint32_t count = clock.biosTicks();
  for (int wait = 0; wait < 40; ++wait) {
    clock.releaseTimeSlice();
    const std::uint32_t now = clock.biosTicks();
    ASSERT_TRUE(oneOn(count, now)) << count << " then " << now << ", wait " << wait;
    EXPECT_EQ(clock.date().year, now < ticksPerDay / 2 ? 2025 : 2024) << "wait " << wait;
    count = now;
  }
  EXPECT_LT(count, 40u);
}

}  // namespace
}  // namespace kivo::platform::sim
