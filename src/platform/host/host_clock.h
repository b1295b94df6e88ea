#pragma once
// The BIOS clock on Linux: ticks at 1193180/65536 per second since local midnight, counted
// on CLOCK_MONOTONIC from the local time of day read once at construction, so the count
// never jumps when the wall clock is set or changes for summer time; it wraps to 0 every
// 24 hours of monotonic time after that midnight. Date and time come from the local clock.

#include <cstdint>

#include "platform/host/host_waiter.h"
#include "platform/platform.h"

namespace kivo::platform::host {

inline constexpr std::uint64_t microsecondsPerDay = 86'400'000'000ULL;

// The tick count at a time of day (microseconds since midnight; a day or more wraps).
std::uint32_t biosTicksAtTimeOfDay(std::uint64_t microsecondsSinceMidnight);
// The first microsecond of the day at which the tick count has moved past the one at
// `microsecondsSinceMidnight`.
std::uint64_t nextTickBoundary(std::uint64_t microsecondsSinceMidnight);

class HostClock : public Clock {
 public:
  explicit HostClock(HostWaiter& waiter);

  std::uint32_t biosTicks() override;
  DosDate date() override;
  DosTime time() override;
  void delay(std::uint32_t milliseconds) override;
  void releaseTimeSlice() override;

 private:
  HostWaiter& waiter_;
  std::int64_t anchorMonotonic_ = 0;   // nanoseconds
  std::uint64_t anchorTimeOfDay_ = 0;  // microseconds since local midnight then
  // The count read last and the monotonic instant it moves on: the output path reads the
  // count before nearly every byte, and between two ticks a coarse reading (no hardware
  // clock, no division) proves the count unchanged.
  std::uint32_t ticks_ = 0;
  std::int64_t nextTickAt_ = 0;  // nanoseconds
};

}  // namespace kivo::platform::host
