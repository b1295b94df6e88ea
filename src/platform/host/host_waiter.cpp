#include "platform/host/host_waiter.h"

#include <poll.h>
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
      endBell_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

HostWaiter::~HostWaiter() {
  for (int fd : {doorbell_, endBell_})
    if (fd >= 0) close(fd);
}

void HostWaiter::addWakeSource(int fd, std::function<void()> onReadable) {
  removeWakeSource(fd);
  if (fd >= 0) sources_.push_back({fd, std::move(onReadable)});
}

void HostWaiter::removeWakeSource(int fd) {
  std::erase_if(sources_, [fd](const Source& source) { return source.fd == fd; });
}

void HostWaiter::addBeforeBlocking(const void* owner, std::function<void()> hook, bool first) {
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
  polled_.clear();
  polled_.push_back({doorbell_, POLLIN, 0});
  for (const Source& source : sources_) {
    if (!source.hungUp) polled_.push_back({source.fd, POLLIN, 0});
  }
  const std::int64_t left = std::max<std::int64_t>(0, deadlineNanoseconds - nowNanoseconds);
  const timespec timeout{static_cast<time_t>(left / 1'000'000'000),
                         static_cast<long>(left % 1'000'000'000)};
  const int ready = ppoll(polled_.data(), polled_.size(), &timeout, nullptr);
  ++waits_;
  if (ready <= 0) return;  // the deadline, or a signal (its handler already rang)
  if (polled_[0].revents != 0) {
    std::uint64_t rings = 0;
    [[maybe_unused]] const ssize_t got = read(doorbell_, &rings, sizeof rings);
    if (ready == 1) return;
  }

  // Callbacks may add or remove sources, or wait themselves: collect the descriptors first.
  std::vector<std::pair<int, bool>> readable;
  readable.swap(readable_);
  readable.clear();
  for (const pollfd& polled : std::span(polled_).subspan(1)) {
    const short events = polled.revents;
    if (events == 0) continue;
    const bool hungUp = (events & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    readable.emplace_back(polled.fd, hungUp);
  }
  for (const auto& [fd, hungUp] : readable) {
    auto source = std::find_if(sources_.begin(), sources_.end(),
                               [fd = fd](const Source& s) { return s.fd == fd; });
    if (source == sources_.end()) continue;
    if (hungUp) source->hungUp = true;
    if (source->onReadable) {
      const std::function<void()> run = source->onReadable;  // the callback may remove it
      run();
    }
  }
  readable.swap(readable_);
}

}  // namespace kivo::platform::host
