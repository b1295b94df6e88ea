#pragma once
// The BIOS clock on Linux: the day's ticks (platform/day_ticks.h) since local midnight,
// counted on CLOCK_MONOTONIC from the local time of day read once at construction, so the
// count never jumps when the wall clock is set or changes for summer time; it wraps to 0 every
// 24 hours of monotonic time after that midnight. Date and time come from the local clock.

#include <cstdint>

#include "platform/host/host_waiter.h"
#include "platform/platform.h"

namespace kivo::platform::host {

// The count between readings of the clock, on monotonic nanoseconds from an anchor (a
// monotonic instant and the time of day then). The output path reads the count before nearly
// every byte: until the instant it moves on, the count read last holds, with no division.
class TickCache {
 public:
  TickCache(std::int64_t anchorMonotonic, std::uint64_t anchorTimeOfDay)
      : anchorMonotonic_(anchorMonotonic), anchorTimeOfDay_(anchorTimeOfDay) {}

  // The count at `monotonic` (not before the anchor).
  std::uint32_t ticksAt(std::int64_t monotonic);
  std::uint32_t last() const { return ticks_; }
  // The instant the count read last moves on.
  std::int64_t movesAt() const { return nextTickAt_; }
  // The instant the count moves past the one at `monotonic`.
  std::int64_t nextTickAfter(std::int64_t monotonic) const;

 private:
  // Microseconds since the midnight before the anchor, counting on past the days.
  std::uint64_t microsecondsAt(std::int64_t monotonic) const;
  std::int64_t monotonicAt(std::uint64_t microseconds) const;

  std::int64_t anchorMonotonic_;   // nanoseconds
  std::uint64_t anchorTimeOfDay_;  // microseconds since local midnight then
  std::uint32_t ticks_ = 0;
  std::int64_t nextTickAt_ = 0;  // nanoseconds; before any reading, at once
};

class HostClock : public Clock {
 public:
  explicit HostClock(HostWaiter& waiter);

  // Inline: a look for input reads it several times a block of output. Well before the count
  // moves on, a coarse reading (no hardware clock) proves it unchanged.
  std::uint32_t biosTicks() final {
    if (HostWaiter::coarseMonotonicNanoseconds() < unchangedUntil_) return ticks_.last();
    return readTicks();
  }
  DosDate date() override;
  DosTime time() override;
  void delay(std::uint32_t milliseconds) override;
  void releaseTimeSlice() override;

 private:
  std::uint32_t readTicks();

  HostWaiter& waiter_;
  TickCache ticks_;
  std::int64_t coarseLag_ = HostWaiter::coarseLagNanoseconds();
  std::int64_t unchangedUntil_ = 0;  // coarse nanoseconds; before any reading, at once
};

}  // namespace kivo::platform::host
