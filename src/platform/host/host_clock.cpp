/*
 * Keeps BIOS ticks on the monotonic clock, while date and time read the wall clock afresh at each
 * call. The constructor pairs a local time of day with a monotonic instant; biosTicks and
 * releaseTimeSlice add the time elapsed since to that pair, then turn the next tick boundary back
 * into a monotonic instant. biosTicks keeps that instant to skip work, and releaseTimeSlice waits
 * for it. Both waiting methods call the waiter's beforeBlocking first.
 */
#include "platform/host/host_clock.h"

#include <sys/time.h>
#include <time.h>

#include <cerrno>

namespace kivo::platform::host {

namespace {

constexpr std::uint64_t tickNumerator = 65536ULL * 1'000'000;  // microseconds per tick, scaled
constexpr std::uint64_t tickDenominator = 1193180ULL;

tm localNow(long& microseconds) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  microseconds = now.tv_nsec / 1000;
  return local;
}

}  // namespace

std::uint32_t biosTicksAtTimeOfDay(std::uint64_t microsecondsSinceMidnight) {
  const std::uint64_t ofDay = microsecondsSinceMidnight % microsecondsPerDay;
  // The BIOS resets the count when it reaches a day's worth, in the day's last instant.
  return static_cast<std::uint32_t>(ofDay * tickDenominator / tickNumerator % ticksPerDay);
}

std::uint64_t nextTickBoundary(std::uint64_t microsecondsSinceMidnight) {
  const std::uint64_t tick = microsecondsSinceMidnight * tickDenominator / tickNumerator;
  // Rounds up, so the result is never before the change: from 0, tick 1 falls at 54925.49 and
  // gives 54926. It is not reduced to one day, so callers can subtract the anchor even past
  // midnight.
  return ((tick + 1) * tickNumerator + tickDenominator - 1) / tickDenominator;
}

HostClock::HostClock(HostWaiter& waiter) : waiter_(waiter) {
  long microseconds = 0;
  const tm local = localNow(microseconds);
  anchorMonotonic_ = HostWaiter::monotonicNanoseconds();
  anchorTimeOfDay_ =
      (static_cast<std::uint64_t>(local.tm_hour) * 3600 + local.tm_min * 60 + local.tm_sec) *
          1'000'000 +
      static_cast<std::uint64_t>(microseconds);
}

std::uint32_t HostClock::biosTicks() {
  // The coarse clock may run behind, so its lag is taken off before it can prove the tick
  // unchanged. With nextTickAt_ still 0, the first call goes on to compute.
  if (HostWaiter::coarseMonotonicNanoseconds() < nextTickAt_ - HostWaiter::coarseLagNanoseconds())
    return ticks_;
  const std::int64_t monotonic = HostWaiter::monotonicNanoseconds();
  if (monotonic < nextTickAt_) return ticks_;
  const std::uint64_t now =
      anchorTimeOfDay_ + static_cast<std::uint64_t>((monotonic - anchorMonotonic_) / 1000);
  ticks_ = biosTicksAtTimeOfDay(now);
  nextTickAt_ =
      anchorMonotonic_ + static_cast<std::int64_t>(nextTickBoundary(now) - anchorTimeOfDay_) * 1000;
  return ticks_;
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
  // A leap second can make tm_sec 60, which is held at 59.
  time.second = static_cast<std::uint8_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
  time.hundredths = static_cast<std::uint8_t>(microseconds / 10'000);
  return time;
}

void HostClock::delay(std::uint32_t milliseconds) {
  waiter_.beforeBlocking();
  const std::int64_t deadline =
      HostWaiter::monotonicNanoseconds() + static_cast<std::int64_t>(milliseconds) * 1'000'000;
  // An absolute deadline lets an interrupted sleep restart without lengthening the delay.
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
  const std::uint64_t now =
      anchorTimeOfDay_ + static_cast<std::uint64_t>((monotonic - anchorMonotonic_) / 1000);
  const std::uint64_t boundary = nextTickBoundary(now);
  // Same conversion as in biosTicks, so the wait ends where the count moves on.
  const std::int64_t deadline =
      anchorMonotonic_ + static_cast<std::int64_t>(boundary - anchorTimeOfDay_) * 1000;
  waiter_.waitUntil(deadline, monotonic);
}

}  // namespace kivo::platform::host
