#include "platform/host/host_waiter.h"

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <vector>

namespace kivo::platform::host {
namespace {

// A connected pair: bytes written to `far` make `near` readable.
struct Pair {
  Pair() {
    int ends[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends), 0);
    near = ends[0];
    far = ends[1];
  }
  ~Pair() {
    for (int fd : {near, far})
      if (fd >= 0) close(fd);
  }
  Pair(const Pair&) = delete;
  Pair& operator=(const Pair&) = delete;
  void send() const { ASSERT_EQ(::write(far, "x", 1), 1); }
  void drain() const {
    char bytes[64];
    while (read(near, bytes, sizeof bytes) > 0) {
    }
  }
  int near = -1, far = -1;
};

// A wait that returns at once with what is ready now.
void lookOnce(HostWaiter& waiter) {
  waiter.waitUntil(HostWaiter::monotonicNanoseconds());
}

TEST(HostWaiter, EverySourceReadyIsTakenInOneWait) {
  HostWaiter waiter;
  std::array<Pair, 12> pairs;
  std::vector<int> taken(pairs.size(), 0);
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    waiter.addWakeSource(pairs[i].near, [&, i] {
      ++taken[i];
      pairs[i].drain();
    });
  }
  for (const Pair& pair : pairs) pair.send();
  const std::uint64_t waits = waiter.waitCount();
  lookOnce(waiter);
  EXPECT_EQ(waiter.waitCount(), waits + 1);
  EXPECT_EQ(taken, std::vector<int>(pairs.size(), 1));
  lookOnce(waiter);
  EXPECT_EQ(taken, std::vector<int>(pairs.size(), 1)) << "drained: nothing more to take";
}

TEST(HostWaiter, AHungUpSourceAddedAnewIsTakenAgainAndRemovedIsNot) {
  HostWaiter waiter;
  Pair pair;
  int taken = 0;
  const auto take = [&taken] { ++taken; };  // takes nothing: the hang-up stays
  waiter.addWakeSource(pair.near, take);
  close(pair.far);
  pair.far = -1;
  for (int wait = 0; wait < 3; ++wait) lookOnce(waiter);
  EXPECT_EQ(taken, 1);
  waiter.addWakeSource(pair.near, take);
  lookOnce(waiter);
  EXPECT_EQ(taken, 2);
  waiter.removeWakeSource(pair.near);
  lookOnce(waiter);
  EXPECT_EQ(taken, 2);
}

TEST(HostWaiter, ASourceRemovedByAnothersCallbackIsNotRun) {
  HostWaiter waiter;
  Pair first, second;
  int runs = 0;
  waiter.addWakeSource(first.near, [&] {
    ++runs;
    waiter.removeWakeSource(second.near);
  });
  waiter.addWakeSource(second.near, [&] {
    ++runs;
    waiter.removeWakeSource(first.near);
  });
  first.send();
  second.send();
  lookOnce(waiter);
  EXPECT_EQ(runs, 1);
}

// A descriptor removed and closed whose open file lives on elsewhere (a copy), its number
// then given to a new source: what the old file does is nothing of the new source's.
TEST(HostWaiter, AReusedDescriptorNumberIsTheNewSourceAlone) {
  HostWaiter waiter;
  Pair old;
  int oldRuns = 0, newRuns = 0;
  waiter.addWakeSource(old.near, [&oldRuns] { ++oldRuns; });
  const int copy = dup(old.near);
  ASSERT_GE(copy, 0);
  const int number = old.near;
  waiter.removeWakeSource(number);
  close(number);
  old.near = copy;
  Pair fresh;
  if (fresh.near != number) std::swap(fresh.near, fresh.far);
  ASSERT_EQ(fresh.near, number) << "the lowest free number is given out again";
  waiter.addWakeSource(fresh.near, [&] {
    ++newRuns;
    fresh.drain();
  });
  old.send();
  lookOnce(waiter);
  EXPECT_EQ(oldRuns, 0);
  EXPECT_EQ(newRuns, 0);
  fresh.send();
  lookOnce(waiter);
  EXPECT_EQ(newRuns, 1);
}

TEST(HostWaiter, TheDoorbellEndsTheWaitAndIsDrainedThere) {
  HostWaiter waiter;
  const std::uint64_t ring = 1;
  ASSERT_EQ(::write(waiter.doorbellFd(), &ring, sizeof ring), static_cast<ssize_t>(sizeof ring));
  // Only the doorbell can end this wait before an hour has passed.
  waiter.waitUntil(HostWaiter::monotonicNanoseconds() + 3600LL * 1'000'000'000);
  std::uint64_t rings = 0;
  EXPECT_EQ(read(waiter.doorbellFd(), &rings, sizeof rings), -1);
  EXPECT_EQ(errno, EAGAIN);
}

}  // namespace
}  // namespace kivo::platform::host
