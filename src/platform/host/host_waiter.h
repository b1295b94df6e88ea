#pragma once
// The one place the door blocks: until a deadline, until the doorbell rings (a caller's link
// with new bytes or a lost carrier, a signal) or until a wake source (the sysop's terminal, a
// watcher) is readable. Owners drain their own source in its callback, and the waiter drains
// the doorbell, so a readable descriptor never makes the door spin. One doorbell for every
// ringer, and an epoll set that holds every source from its adding to its removal, keep an
// idle door's wait at one descriptor whoever watches: a wait costs no more per source.

#include <sys/epoll.h>
#include <time.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace kivo::platform::host {

class HostWaiter {
 public:
  HostWaiter();
  ~HostWaiter();
  HostWaiter(const HostWaiter&) = delete;
  HostWaiter& operator=(const HostWaiter&) = delete;

  // Writing 8 bytes (a count) to this eventfd ends the wait in progress, or the next one;
  // safe from any thread and from a signal handler.
  int doorbellFd() const { return doorbell_; }
  // Written once a signal asks the door to end, and never drained: a wait outside the
  // waiter (a caller's full line) polls it to end at once too.
  int endBellFd() const { return endBell_; }

  // `onReadable` runs when the descriptor is readable (or hung up) during a wait; it should
  // take what is waiting. A source that hangs up is not polled again until added anew. The
  // descriptor is one epoll takes (a socket, a terminal, a pipe) and is removed before it is
  // closed.
  void addWakeSource(int fd, std::function<void()> onReadable = {});
  void removeWakeSource(int fd);

  // Runs before every block: the terminal's presenter shows the screen then. A hook added
  // `first` runs before every other: the caller's line, whose bytes must not wait on a slow
  // sysop's terminal.
  void addBeforeBlocking(const void* owner, std::function<void()> hook, bool first = false);
  void removeBeforeBlocking(const void* owner);
  void beforeBlocking();

  // Blocks until the CLOCK_MONOTONIC time `deadlineNanoseconds` or until a source is
  // readable, whichever comes first; a signal also ends the wait.
  void waitUntil(std::int64_t deadlineNanoseconds);
  // The same with the clock already read at `nowNanoseconds`: one reading serves the caller's
  // deadline and the wait.
  void waitUntil(std::int64_t deadlineNanoseconds, std::int64_t nowNanoseconds);

  // Waits ended so far: a newer count means every wake source was looked at since.
  std::uint64_t waitCount() const { return waits_; }

  // Counts every arrival of input from any source (a caller's bytes or its carrier going, a
  // request from the host, a key): one reading tells that none came since the last. Safe in a
  // signal handler.
  static void noteInput() { inputEvents_.fetch_add(1, std::memory_order_release); }
  static std::uint64_t inputEvents() { return inputEvents_.load(std::memory_order_acquire); }

  static std::int64_t monotonicNanoseconds();
  // The same clock as the kernel last stepped it: no hardware read, a few milliseconds behind
  // at most (`coarseLagNanoseconds`).
  static std::int64_t coarseMonotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
  }
  static std::int64_t coarseLagNanoseconds();

 private:
  static inline std::atomic<std::uint64_t> inputEvents_{0};
  static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

  struct Source {
    int fd;
    std::uint64_t id;  // what the epoll set reports it by: a reused descriptor is another
    std::function<void()> onReadable;
    bool hungUp = false;
  };
  struct Hook {
    const void* owner;
    std::function<void()> run;
  };
  // The ready sources, `count` room for them, until the timeout.
  int waitForEvents(epoll_event* events, int count, const timespec& timeout);

  static constexpr std::uint64_t doorbellId = 0;
  int doorbell_ = -1;
  int endBell_ = -1;
  int epoll_ = -1;
  std::uint64_t lastId_ = doorbellId;
  // Before 5.11 the kernel waits in milliseconds only.
  bool millisecondWaits_ = false;
  std::uint64_t waits_ = 0;
  std::vector<Source> sources_;
  std::vector<Hook> hooks_;
  // Kept between waits so that a wait allocates nothing.
  std::vector<epoll_event> ready_;
  std::vector<std::pair<std::uint64_t, bool>> readable_;
};

}  // namespace kivo::platform::host
