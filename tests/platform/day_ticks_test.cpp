// The BIOS tick count as the time of day gives it, shared by the host and simulated clocks.

#include "platform/day_ticks.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace kivo::platform {
namespace {

constexpr std::uint64_t second = 1'000'000;

std::uint64_t at(int hour, int minute, int secondOfMinute, std::uint64_t microseconds = 0) {
  return (static_cast<std::uint64_t>(hour) * 3600 + minute * 60 + secondOfMinute) * second +
         microseconds;
}

TEST(DayTicks, TimeOfDayGivesTheCount) {
  struct Case {
    std::uint64_t timeOfDay;
    std::uint32_t ticks;
  };
  const Case cases[] = {
      {at(0, 0, 0), 0},
      {at(0, 0, 0, 54'925), 0},  // a tick is 54925.49 microseconds
      {at(0, 0, 0, 54'926), 1},
      {at(0, 0, 1), 18},      // 18.2 ticks a second
      {at(1, 0, 0), 65'543},  // 1573040 / 24
      {at(12, 0, 0), 786'520},
      {at(23, 59, 59, 970'000), ticksPerDay - 1},
      {at(23, 59, 59, 999'999), ticksPerDay - 1},  // the day's last tick lasts to midnight
      {at(24, 0, 0), 0},                           // past midnight the count starts again
      {at(24, 0, 1), 18},
      {at(24 * 5, 0, 0, 54'926), 1},  // days on, the same
  };
  for (const Case& c : cases) EXPECT_EQ(ticksAtTimeOfDay(c.timeOfDay), c.ticks) << c.timeOfDay;
}

TEST(DayTicks, TheNextTickIsWhereTheCountMoves) {
  for (std::uint64_t now : {at(0, 0, 0), at(0, 0, 0, 54'926), at(8, 30, 15, 123'456), at(12, 0, 0),
                            at(23, 59, 59, 999'999), at(24 * 3 + 23, 59, 59)}) {
    const std::uint64_t next = nextTickAt(now);
    ASSERT_GT(next, now);
    EXPECT_EQ(ticksAtTimeOfDay(next), (ticksAtTimeOfDay(now) + 1) % ticksPerDay) << now;
    EXPECT_EQ(ticksAtTimeOfDay(next - 1), ticksAtTimeOfDay(now)) << now;
  }
  EXPECT_EQ(nextTickAt(at(23, 59, 59, 999'999)), at(24, 0, 0));
}

}  // namespace
}  // namespace kivo::platform
