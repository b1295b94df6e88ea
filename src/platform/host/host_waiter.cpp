/*
 * Blocks the door in one epoll wait that a deadline, a ring of the doorbell or a readable source
 * ends. Each source gets its own id, and the epoll set reports it by that id rather than by its
 * descriptor. A wait first collects the ready ids and only then runs their callbacks, looking each
 * one up again, so callbacks may change the source list. The hooks run only when beforeBlocking()
 * is called; waitUntil() does not call it.
 */
#include "platform/host/host_waiter.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <span>

namespace kivo::platform::host {

HostWaiter::HostWaiter()
    : doorbell_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      endBell_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      epoll_(epoll_create1(EPOLL_CLOEXEC)) {
  // Without EPOLLET the doorbell stays ready until it is read, so a ring that comes between two
  // waits ends the next one.
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.u64 = doorbellId;
  epoll_ctl(epoll_, EPOLL_CTL_ADD, doorbell_, &event);
}

HostWaiter::~HostWaiter() {
  for (int fd : {epoll_, doorbell_, endBell_})
    if (fd >= 0) close(fd);
}

void HostWaiter::addWakeSource(int fd, std::function<void()> onReadable) {
  removeWakeSource(fd);
  if (fd < 0) return;
  epoll_event event{};
  event.events = EPOLLIN;
  // Ids count up from 1, so none equals doorbellId (0) and none is used twice.
  event.data.u64 = ++lastId_;
  // One epoll does not take is never reported, as a closed one was never polled.
  epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event);
  sources_.push_back({fd, lastId_, std::move(onReadable)});
}

void HostWaiter::removeWakeSource(int fd) {
  std::erase_if(sources_, [this, fd](const Source& source) {
    if (source.fd != fd) return false;
    if (!source.hungUp) epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
    return true;
  });
}

void HostWaiter::addBeforeBlocking(const void* owner, std::function<void()> hook, bool first) {
  // An owner has one hook at most: adding again replaces the old one and gives it a new place in
  // the order.
  removeBeforeBlocking(owner);
  hooks_.insert(first ? hooks_.begin() : hooks_.end(), {owner, std::move(hook)});
}

void HostWaiter::removeBeforeBlocking(const void* owner) {
  std::erase_if(hooks_, [owner](const Hook& hook) { return hook.owner == owner; });
}

void HostWaiter::beforeBlocking() {
  for (const Hook& hook : hooks_) hook.run();
}

std::int64_t HostWaiter::monotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

std::int64_t HostWaiter::coarseLagNanoseconds() {
  // Twice the step, for a tick the kernel took late; without a coarse clock, never trusted.
  static const std::int64_t lag = [] {
    timespec resolution{};
    if (clock_getres(CLOCK_MONOTONIC_COARSE, &resolution) != 0 || resolution.tv_sec != 0)
      return std::numeric_limits<std::int64_t>::max() / 2;
    return 2 * static_cast<std::int64_t>(resolution.tv_nsec);
  }();
  return lag;
}

void HostWaiter::waitUntil(std::int64_t deadlineNanoseconds) {
  waitUntil(deadlineNanoseconds, monotonicNanoseconds());
}

void HostWaiter::waitUntil(std::int64_t deadlineNanoseconds, std::int64_t nowNanoseconds) {
  // A deadline already past gives a zero timeout, which still collects what is ready. With
  // 1,500,000,000 ns left the timeout is 1 s and 500,000,000 ns.
  const std::int64_t left = std::max<std::int64_t>(0, deadlineNanoseconds - nowNanoseconds);
  const timespec timeout{static_cast<time_t>(left / 1'000'000'000),
                         static_cast<long>(left % 1'000'000'000)};
  // Room for the doorbell and every source: one wait sees all that is ready.
  ready_.resize(sources_.size() + 1);
  const int ready = waitForEvents(ready_.data(), static_cast<int>(ready_.size()), timeout);
  ++waits_;
  if (ready <= 0) return;  // the deadline, or a signal (its handler already rang)

  // Callbacks may add or remove sources, or wait themselves: collect the sources first.
  std::vector<std::pair<std::uint64_t, bool>> readable;
  // The list is taken out of the member, so a callback that waits itself fills another vector and
  // not the one being walked.
  readable.swap(readable_);
  readable.clear();
  for (const epoll_event& event : std::span(ready_).first(static_cast<std::size_t>(ready))) {
    if (event.data.u64 == doorbellId) {
      std::uint64_t rings = 0;
      // One read sets the eventfd's count back to zero, however many rings it held.
      [[maybe_unused]] const ssize_t got = read(doorbell_, &rings, sizeof rings);
      continue;
    }
    readable.emplace_back(event.data.u64, (event.events & (EPOLLHUP | EPOLLERR)) != 0);
  }
  for (const auto& [id, hungUp] : readable) {
    auto source = std::find_if(sources_.begin(), sources_.end(),
                               [id = id](const Source& s) { return s.id == id; });
    // An earlier callback in this round may have removed the source.
    if (source == sources_.end()) continue;
    if (hungUp && !source->hungUp) {
      // Epoll reports a hang-up whether asked to or not, so a source left in the set would end
      // every wait at once. Its callback still runs below.
      source->hungUp = true;
      epoll_ctl(epoll_, EPOLL_CTL_DEL, source->fd, nullptr);
    }
    if (source->onReadable) {
      const std::function<void()> run = source->onReadable;  // the callback may remove it
      run();
    }
  }
  readable.swap(readable_);
}

int HostWaiter::waitForEvents(epoll_event* events, int count, const timespec& timeout) {
  if (!millisecondWaits_) {
    const int ready = epoll_pwait2(epoll_, events, count, &timeout, nullptr);
    if (ready >= 0 || errno != ENOSYS) return ready;
    millisecondWaits_ = true;
  }
  // Rounded up: a deadline is never woken before.
  const std::int64_t milliseconds =
      (static_cast<std::int64_t>(timeout.tv_sec) * 1'000'000'000 + timeout.tv_nsec + 999'999) /
      1'000'000;
  // 1,200,000 ns becomes (1,200,000 + 999,999) / 1,000,000 = 2 ms, while zero stays zero. The cap
  // keeps a far deadline from turning into a negative int, which epoll_wait takes as no timeout.
  return epoll_wait(
      epoll_, events, count,
      static_cast<int>(std::min<std::int64_t>(milliseconds, std::numeric_limits<int>::max())));
}

}  // namespace kivo::platform::host
