#pragma once
// The BIOS tick count as the time of day gives it, for every clock that stands in for the
// BIOS: the day cut into ticksPerDay equal ticks, each 1.4 ns longer than 65536/1193180 s.
// The count steps by one each tick and goes from ticksPerDay - 1 to 0 at midnight, as a BIOS
// count does; it never shows a day's worth, and no tick lasts longer than the others.

#include <cstdint>

#include "platform/platform.h"

namespace kivo::platform {

inline constexpr std::uint64_t microsecondsPerDay = 86'400'000'000ULL;

// The count at `microseconds` after a midnight; from a day on, the count of that day.
constexpr std::uint32_t ticksAtTimeOfDay(std::uint64_t microseconds) {
  return static_cast<std::uint32_t>(microseconds % microsecondsPerDay * ticksPerDay /
                                    microsecondsPerDay);
}

// The first microsecond after `microseconds`, on the same scale (days included), at which the
// count has moved on: the next midnight for the day's last tick.
constexpr std::uint64_t nextTickAt(std::uint64_t microseconds) {
  const std::uint64_t midnight = microseconds - microseconds % microsecondsPerDay;
  const std::uint64_t next = std::uint64_t{ticksAtTimeOfDay(microseconds)} + 1;
  return midnight + (next * microsecondsPerDay + ticksPerDay - 1) / ticksPerDay;
}

}  // namespace kivo::platform
