/*
 * Keeps the BIOS tick count, the date and the time, and waits for a delay or for the next tick.
 * Ticks are derived from the monotonic clock through an anchor pairing one instant with its time
 * of day; date() and time() read the wall clock at each call. Both waits call the waiter's
 * beforeBlocking() before they work out when to end.
 */
#include "platform/host/host_clock.h"

#include <sys/time.h>
#include <time.h>

#include <cerrno>

#include "platform/day_ticks.h"

namespace kivo::platform::host {

namespace {

// The seconds and the microseconds come from one reading, so they cannot straddle a change of
// second.
tm localNow(long& microseconds) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  microseconds = now.tv_nsec / 1000;
  return local;
}

// Microseconds since local midnight.
std::uint64_t timeOfDayNow() {
  long microseconds = 0;
  const tm local = localNow(microseconds);
  return (static_cast<std::uint64_t>(local.tm_hour) * 3600 + local.tm_min * 60 + local.tm_sec) *
             1'000'000 +
         static_cast<std::uint64_t>(microseconds);
}

}  // namespace

std::uint64_t TickCache::microsecondsAt(std::int64_t monotonic) const {
  return anchorTimeOfDay_ + static_cast<std::uint64_t>((monotonic - anchorMonotonic_) / 1000);
}

// The inverse of microsecondsAt, giving the first nanosecond of that microsecond. With an anchor
// of 5,000,000 ns at 2,000 us, the instant 5,007,900 is 2,007 us, which maps back to 5,007,000.
std::int64_t TickCache::monotonicAt(std::uint64_t microseconds) const {
  return anchorMonotonic_ + static_cast<std::int64_t>(microseconds - anchorTimeOfDay_) * 1000;
}

std::uint32_t TickCache::ticksAt(std::int64_t monotonic) {
  // Instants must not go backwards between calls: an earlier one would get the later count.
  if (monotonic < nextTickAt_) return ticks_;
  const std::uint64_t now = microsecondsAt(monotonic);
  ticks_ = ticksAtTimeOfDay(now);
  nextTickAt_ = monotonicAt(nextTickAt(now));
  return ticks_;
}

std::int64_t TickCache::nextTickAfter(std::int64_t monotonic) const {
  return monotonicAt(nextTickAt(microsecondsAt(monotonic)));
}

HostClock::HostClock(HostWaiter& waiter)
    : waiter_(waiter), ticks_(HostWaiter::monotonicNanoseconds(), timeOfDayNow()) {}

std::uint32_t HostClock::readTicks() {
  const std::uint32_t ticks = ticks_.ticksAt(HostWaiter::monotonicNanoseconds());
  // The coarse clock trails the precise one, so the limit is moved forward by that lag; otherwise
  // biosTicks() could still answer the old count after it had moved on.
  unchangedUntil_ = ticks_.movesAt() - coarseLag_;
  return ticks;
}

DosDate HostClock::date() {
  long microseconds = 0;
  const tm local = localNow(microseconds);
  DosDate date;
  date.year = static_cast<std::uint16_t>(local.tm_year + 1900);
  date.month = static_cast<std::uint8_t>(local.tm_mon + 1);
  date.day = static_cast<std::uint8_t>(local.tm_mday);
  date.dayOfWeek = static_cast<std::uint8_t>(local.tm_wday);
  return date;
}

DosTime HostClock::time() {
  long microseconds = 0;
  const tm local = localNow(microseconds);
  DosTime time;
  time.hour = static_cast<std::uint8_t>(local.tm_hour);
  time.minute = static_cast<std::uint8_t>(local.tm_min);
  // A leap second can show as 60, which is held at 59.
  time.second = static_cast<std::uint8_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
  time.hundredths = static_cast<std::uint8_t>(microseconds / 10'000);
  return time;
}

void HostClock::delay(std::uint32_t milliseconds) {
  waiter_.beforeBlocking();
  // The deadline is absolute, so a wait resumed after a signal does not grow longer.
  const std::int64_t deadline =
      HostWaiter::monotonicNanoseconds() + static_cast<std::int64_t>(milliseconds) * 1'000'000;
  const timespec until{static_cast<time_t>(deadline / 1'000'000'000),
                       static_cast<long>(deadline % 1'000'000'000)};
  // A signal only sets its flag; the wait goes on to the end.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

void HostClock::releaseTimeSlice() {
  waiter_.beforeBlocking();
  // One reading of the clock gives both the tick to wait for and the time left until it.
  const std::int64_t monotonic = HostWaiter::monotonicNanoseconds();
  waiter_.waitUntil(ticks_.nextTickAfter(monotonic), monotonic);
}

}  // namespace kivo::platform::host
