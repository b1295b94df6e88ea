#pragma once
// The one place the door blocks: until a deadline or until any wake source (the sysop's
// terminal, a caller's link, the signal pipe) is readable. Owners drain their own source in
// its callback, so a readable descriptor never makes the door spin.

#include <poll.h>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace kivo::platform::host {

class HostWaiter {
 public:
  // `onReadable` runs when the descriptor is readable (or hung up) during a wait; it should
  // take what is waiting. A source that hangs up is not polled again until added anew.
  void addWakeSource(int fd, std::function<void()> onReadable = {});
  void removeWakeSource(int fd);

  // Runs before every block: the terminal's presenter shows the screen then.
  void addBeforeBlocking(const void* owner, std::function<void()> hook);
  void removeBeforeBlocking(const void* owner);
  void beforeBlocking();

  // Blocks until the CLOCK_MONOTONIC time `deadlineNanoseconds` or until a source is
  // readable, whichever comes first; a signal also ends the wait.
  void waitUntil(std::int64_t deadlineNanoseconds);
  // The same with the clock already read at `nowNanoseconds`: one reading serves the caller's
  // deadline and the wait.
  void waitUntil(std::int64_t deadlineNanoseconds, std::int64_t nowNanoseconds);

  static std::int64_t monotonicNanoseconds();

 private:
  struct Source {
    int fd;
    std::function<void()> onReadable;
    bool hungUp = false;
  };
  struct Hook {
    const void* owner;
    std::function<void()> run;
  };
  std::vector<Source> sources_;
  std::vector<Hook> hooks_;
  // Kept between waits so that a wait allocates nothing.
  std::vector<pollfd> polled_;
  std::vector<std::pair<int, bool>> readable_;
};

}  // namespace kivo::platform::host
