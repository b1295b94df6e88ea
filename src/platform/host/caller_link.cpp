#include "platform/host/caller_link.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/host/host_waiter.h"

namespace kivo::platform::host {

namespace {

constexpr int dcdPollMilliseconds = 100;

void notifyEvent(int eventFd) {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t put = write(eventFd, &one, sizeof one);
}

void drainEvent(int eventFd) {
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t got = read(eventFd, &count, sizeof count);
}

}  // namespace

std::unique_ptr<CallerLink> CallerLink::open(const LinkSetting& setting, int doorbell,
                                             int endBell) {
  std::optional<LinkEnds> ends = LinkEnds::open(setting);
  if (!ends) return nullptr;
  std::unique_ptr<CallerLink> link(new CallerLink(std::move(*ends), setting));
  if (link->ends_.dcdKnown() && link->ends_.dcdLow())
    link->setLineBit(fossilStatus::carrierDetect, false);
  link->kickFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (doorbell < 0) link->ownWakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  link->wakeFd_ = doorbell < 0 ? link->ownWakeFd_ : doorbell;
  link->endBell_ = endBell;
  if (link->kickFd_ < 0 || link->wakeFd_ < 0) return nullptr;
  return link;
}

CallerLink::CallerLink(LinkEnds ends, const LinkSetting& setting)
    : ends_(std::move(ends)),
      direct_(!setting.telnet && !setting.utf8),
      codec_(setting.telnet, setting.utf8, wire_, *this) {}

CallerLink::~CallerLink() {
  stop();
  for (int fd : {kickFd_, ownWakeFd_})
    if (fd >= 0) close(fd);
}

void CallerLink::start() {
  startAtFirstWait();
  startThread();
}

// No thread runs here, so the door has the codec to itself: the offers are the first bytes
// on the wire, whoever sends them.
void CallerLink::startAtFirstWait() {
  if (thread_.joinable() || threadPending_) return;
  stopping_ = false;
  codec_.negotiate();
  threadPending_ = true;
  pendingSince_ = HostWaiter::coarseMonotonicNanoseconds();
}

void CallerLink::startThread() {
  if (!std::exchange(threadPending_, false)) return;
  thread_ = std::thread([this] { run(); });
}

void CallerLink::startIfOverdue() {
  constexpr std::int64_t tick = 55'000'000;  // ns
  if (HostWaiter::coarseMonotonicNanoseconds() - pendingSince_ > tick) startThread();
}

void CallerLink::stop() {
  // What the door queued, the offers included, goes out before the stop as ever.
  if (threadPending_ && transmitQueued() == 0 && wire_.empty()) threadPending_ = false;
  startThread();
  {
    std::lock_guard lock(mutex_);
    if (!thread_.joinable()) return;
    stopping_ = true;
    kick();
  }
  thread_.join();
}

void CallerLink::setLineBit(std::uint16_t bit, bool on) {
  // Looked at first: the door reads these bits every byte, so an unchanged bit is not written.
  if (((lineBits_.load(std::memory_order_relaxed) & bit) != 0) == on) return;
  if (on)
    lineBits_.fetch_or(bit);
  else
    lineBits_.fetch_and(static_cast<std::uint16_t>(~bit));
}

std::size_t CallerLink::takeQueued(char* taken, std::size_t room) {
  const std::size_t from = transmitTaken_.load(std::memory_order_relaxed);
  // Acquire: pairs with the door's release of `written`, so the bytes in the slots are seen.
  const std::size_t count = std::min(transmitWritten_.load(std::memory_order_acquire) - from, room);
  if (count == 0) return 0;
  takes_.fetch_add(1, std::memory_order_relaxed);
  const std::size_t at = from % transmitRoom;
  const std::size_t first = std::min(count, transmitRoom - at);
  std::memcpy(taken, transmit_.data() + at, first);
  std::memcpy(taken + first, transmit_.data(), count - first);
  // Busy before the take is published: a door that sees the take sees the wire busy with it.
  setLineBit(fossilStatus::outputEmpty, false);
  transmitTaken_.store(from + count, std::memory_order_release);
  changed_.notify_all();
  return count;
}

void CallerLink::transmitSlowly(std::uint8_t byte, std::uint16_t& word) {
  if (transmitQueued() == transmitRoom) {
    startThread();
    // Stopped, the driver has no one to empty a full buffer, and a door asked to end waits
    // for no room: the byte is dropped.
    if (!thread_.joinable() || ending_) {
      word = status();
      return;
    }
    std::unique_lock lock(mutex_);
    while (transmitQueued() == transmitRoom && carrier() && !ending_) {
      kick();
      changed_.wait(lock);
    }
  }
  if (!carrier() || transmitQueued() == transmitRoom) {
    word = status();
    return;
  }
  const std::size_t written = transmitWritten_.load(std::memory_order_relaxed);
  transmit_[written % transmitRoom] = byte;
  if (sendsBeforeWaits()) {
    transmitWritten_.store(written + 1, std::memory_order_release);
    if (transmitQueued() >= transmitRoom / 2) kickForHalf();
  } else {
    // Sequentially consistent with the I/O thread's sleeping flag that kick() reads: either
    // it sees the byte before it sleeps or the door sees it asleep and wakes it.
    transmitWritten_.store(written + 1);
    kick();
  }
  word = status();
}

std::optional<std::uint8_t> CallerLink::receive() {
  startThread();
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return receiveCount_ > 0 || !carrier(); });
  if (receiveCount_ == 0) return std::nullopt;
  const std::uint8_t byte = receive_[receiveHead_];
  receiveHead_ = (receiveHead_ + 1) % receiveRoom;
  if (receiveCount_-- == receiveRoom) kick();  // room again: the thread reads on
  if (receiveCount_ == 0) setLineBit(fossilStatus::dataWaiting, false);
  return byte;
}

void CallerLink::purgeOutput() {
  std::lock_guard lock(mutex_);
  transmitTaken_ = transmitWritten_.load();
  // The wire is the door's while the I/O thread sleeps or is not made; else the thread drops
  // its part before it writes again.
  if (!thread_.joinable() || threadSleeping_)
    dropUnsent();
  else
    purgePending_ = true;
  changed_.notify_all();
}

void CallerLink::dropUnsent() {
  purgePending_ = false;
  codec_.dropDisplay(wire_);
  ends_.discardOutput();
  setLineBit(fossilStatus::outputEmpty, wire_.empty());
}

void CallerLink::setDtr(bool raised) {
  if (ends_.tty() && ends_.dcdKnown()) {
    ends_.setDtr(raised);
    return;
  }
  // Without a modem line, lowering DTR is hanging up: what is queued goes out first.
  if (!raised) {
    std::lock_guard lock(mutex_);
    hangUpRequested_ = true;
    kick();
  }
}

void CallerLink::setBreak(bool on) {
  if (ends_.tty()) {
    ends_.setBreak(on);
    return;
  }
  if (on && codec_.telnet()) {
    std::lock_guard lock(mutex_);
    breakRequested_ = true;
    kick();
  }
}

void CallerLink::drainWake() {
  drainEvent(wakeFd_);
}

void CallerLink::sendBeforeWaits() {
  fastRoom_ = transmitRoom;
}

void CallerLink::doorWaits() {
  doorWaitedAt_ = transmitWritten_.load(std::memory_order_relaxed);
  if (gathering_.exchange(false)) {
    notifyEvent(kickFd_);
    return;
  }
  if (threadPending_) {
    // The door's first wait: it sends its first screen, and the line is watched from now on.
    if (carrier() && (transmitQueued() != 0 || !wire_.empty())) {
      std::lock_guard lock(mutex_);
      sendOwnOutput();
    }
    startThread();
    return;
  }
  if (!sendsBeforeWaits() || transmitQueued() == 0) return;
  std::lock_guard lock(mutex_);
  // Awake, or with output of its own still to write, the I/O thread takes these bytes on its
  // next round. Asleep with nothing on the wire, it would be woken only to write them, so
  // the door does its output step instead, under the lock that the I/O thread needs to wake.
  if (!threadSleeping_ || !wire_.empty() || (direct_ && backlogged_) || !carrier()) return;
  sendOwnOutput();
}

void CallerLink::sendOwnOutput() {
  if (purgePending_) dropUnsent();
  if (direct_) {
    std::size_t refused = 0;
    putFromRing(refused);
    // What the line did not take, and any error, are the I/O thread's to deal with.
    if (transmitQueued() != 0) kick();
    return;
  }
  sendOwnOutputEncoded();
}

void CallerLink::sendOwnOutputEncoded() {
  char taken[transmitRoom];
  const std::size_t count = takeQueued(taken, transmitRoom);
  doorSending_ = true;
  codec_.encode(taken, count);
  doorSending_ = false;
  if (!carrier()) {
    // Telnet failed in our send: the rest of the carrier's drop, under the lock we hold.
    wire_.clear();
    setLineBit(fossilStatus::outputEmpty, true);
    changed_.notify_all();
    notifyEvent(wakeFd_);
    return;
  }
  const ssize_t put = ends_.put(wire_.data(), wire_.size());
  if (put > 0) {
    codec_.sent(wire_.data(), static_cast<std::size_t>(put));
    wire_.erase(0, static_cast<std::size_t>(put));
  }
  setLineBit(fossilStatus::outputEmpty, wire_.empty());
  // What the line did not take, and any error, are the I/O thread's to deal with.
  if (!wire_.empty()) kick();
}

void CallerLink::kick() {
  // Not made yet, the thread's first round takes what the door asked for.
  if (threadPending_) [[unlikely]]
    return startThread();
  if (!threadSleeping_.load() || kicked_.exchange(true)) return;
  kicks_.fetch_add(1);
  notifyEvent(kickFd_);
}

void CallerLink::dropCarrier() {
  if ((lineBits_.fetch_and(static_cast<std::uint16_t>(~fossilStatus::carrierDetect)) &
       fossilStatus::carrierDetect) == 0)
    return;
  HostWaiter::noteInput();
  {
    std::lock_guard lock(mutex_);
    changed_.notify_all();
  }
  notifyEvent(wakeFd_);
}

void CallerLink::decoded(const char* bytes, std::size_t size) {
  bool wasEmpty = false;
  {
    std::lock_guard lock(mutex_);
    wasEmpty = receiveCount_ == 0;
    for (std::size_t i = 0; i < size && receiveCount_ < receiveRoom; ++i) {
      const auto byte = static_cast<std::uint8_t>(bytes[i]);
      if (codec_.secondOfLineEnd(byte)) continue;
      receive_[(receiveHead_ + receiveCount_) % receiveRoom] = byte;
      ++receiveCount_;
    }
    if (receiveCount_ == 0) return;
    setLineBit(fossilStatus::dataWaiting, true);
    HostWaiter::noteInput();
    changed_.notify_all();
  }
  if (wasEmpty) notifyEvent(wakeFd_);
}

void CallerLink::windowSize(std::uint16_t width, std::uint16_t height) {
  windowSize_.store(static_cast<std::uint32_t>(width) << 16 | height);
}

void CallerLink::failed() {
  // During the door's own send the door holds the lock dropCarrier takes: it finishes the
  // drop itself once the send returns.
  if (doorSending_)
    setLineBit(fossilStatus::carrierDetect, false);
  else
    dropCarrier();
}

void CallerLink::readFromLink() {
  std::size_t room = 0;
  {
    std::lock_guard lock(mutex_);
    room = receiveRoom - receiveCount_;
  }
  if (room == 0 || wire_.size() >= wireRoom) return;
  char bytes[receiveRoom];
  const ssize_t got = read(ends_.readFd(), bytes, room);
  if (got > 0)
    codec_.decode(bytes, static_cast<std::size_t>(got));
  else if (got == 0 || (errno != EAGAIN && errno != EINTR))
    dropCarrier();  // end of file, reset, or the tty hung up
}

void CallerLink::writeToLink(LineStall& stall) {
  if (direct_) return writeRingToLink(stall);
  if (purgePending_) {
    std::lock_guard lock(mutex_);
    if (purgePending_) dropUnsent();
  }
  if (wire_.empty()) return;
  // The caller's progress counts only while output waits for the line.
  const std::size_t took = backlogged_ ? callerTook() : 0;
  const ssize_t put = ends_.put(wire_.data(), wire_.size());
  std::size_t accepted = 0;
  if (put > 0) {
    accepted = static_cast<std::size_t>(put);
    codec_.sent(wire_.data(), accepted);
    wire_.erase(0, accepted);
  } else if (put < 0 && errno != EAGAIN && errno != EINTR) {
    wire_.clear();
    dropCarrier();
  }
  backlogged_ = !wire_.empty();
  if (backlogged_) noteBacklog(stall);
  // Without a count, what the kernel accepted is all there is to go by.
  stall.update(ends_.counts() ? took : accepted, wire_.size(), Clock::now());
}

ssize_t CallerLink::putFromRing(std::size_t& refused) {
  const std::size_t from = transmitTaken_.load(std::memory_order_relaxed);
  // Acquire: pairs with the door's release of `written`, so the bytes in the slots are seen.
  const std::size_t count = transmitWritten_.load(std::memory_order_acquire) - from;
  refused = count;
  if (count == 0) return 0;
  const std::size_t at = from % transmitRoom;
  const std::size_t first = std::min(count, transmitRoom - at);
  const iovec halves[2] = {{transmit_.data() + at, first}, {transmit_.data(), count - first}};
  const ssize_t put = ends_.put(halves, first == count ? 1 : 2);
  if (put <= 0) return put;
  refused = count - static_cast<std::size_t>(put);
  takes_.fetch_add(1, std::memory_order_relaxed);
  // Release: the line has read the slots before the door may fill them again.
  transmitTaken_.store(from + static_cast<std::size_t>(put), std::memory_order_release);
  changed_.notify_all();
  return put;
}

// Under the lock, so that a purge never gives back slots the line is reading.
void CallerLink::writeRingToLink(LineStall& stall) {
  std::size_t took = 0, accepted = 0, refused = 0;
  bool lineFailed = false;
  {
    std::lock_guard lock(mutex_);
    if (purgePending_) dropUnsent();
    if (transmitQueued() == 0) {
      backlogged_ = false;
      return;
    }
    // The caller's progress counts only while output waits for the line.
    took = backlogged_ ? callerTook() : 0;
    const ssize_t put = putFromRing(refused);
    if (put > 0) {
      accepted = static_cast<std::size_t>(put);
    } else if (put < 0 && errno != EAGAIN && errno != EINTR) {
      transmitTaken_ = transmitWritten_.load();
      refused = 0;
      lineFailed = true;
    }
  }
  if (lineFailed) dropCarrier();
  backlogged_ = refused != 0;
  if (backlogged_) noteBacklog(stall);
  // Without a count, what the kernel accepted is all there is to go by.
  stall.update(ends_.counts() ? took : accepted, refused, Clock::now());
}

std::size_t CallerLink::callerTook() {
  const std::optional<std::size_t> held = ends_.unread();
  if (!held) return 0;
  const std::size_t took = kernelHeld_ > *held ? kernelHeld_ - *held : 0;
  kernelHeld_ = *held;
  return took;
}

void CallerLink::noteBacklog(LineStall& stall) {
  const std::optional<std::size_t> held = ends_.unread();
  // A count that fails, or a tty's of nothing while it takes no more (a pseudo-terminal's), is
  // no count: what the kernel accepts is then all there is to go by.
  if (ends_.counts() && (!held || (*held == 0 && ends_.tty()))) {
    ends_.forgetCount();
    stall.allowUnseen(ends_.unseenTake());
    return;
  }
  if (held) kernelHeld_ = *held;
}

bool CallerLink::worthTaking() const {
  const std::size_t waiting = transmitQueued();
  // A raw link's line that refused some waits for room, not for more.
  if (waiting == 0 || wire_.size() >= transmitRoom || (direct_ && backlogged_)) return false;
  // While the door is still queueing a burst, taking what it has so far would chase it a few
  // hundred bytes at a time, a send each: the rest waits for half a buffer or the door's wait.
  return !sendsBeforeWaits() || stopping_ || doorWaiting() || waiting >= transmitRoom / 2;
}

struct CallerLink::Round {
  std::size_t taken = 0;
  bool stopping = false;
  bool hangUp = false;
  bool sendBreak = false;
  bool receiveFull = false;
};

struct CallerLink::Polled {
  // The kick first, then the end bell and the line.
  pollfd fds[4] = {{-1, 0, 0}, {-1, 0, 0}, {-1, 0, 0}, {-1, 0, 0}};
  nfds_t used = 1;
  int timeout = -1;
};

// The I/O thread: each round takes the door's output to the wire, then sleeps until the door,
// the line or a timeout wakes it, and serves what woke it.
void CallerLink::run() {
  LineStall stall(Clock::now(), ends_.unseenTake());
  std::optional<Clock::time_point> stopDeadline;
  char taken[transmitRoom];
  for (;;) {
    const Round round = takeRound(taken);
    sendTaken(round, taken, stall);
    settleOutput();
    if (finished(round, stopDeadline)) return;
    hangUpWhenSent(round);
    Polled polled = pollSet(round);
    if (!fallAsleep(round)) continue;
    const int ready = poll(polled.fds, polled.used, polled.timeout);
    wakeUp();
    if (ready < 0) continue;
    if (polled.fds[0].revents != 0) gatherBurst();
    if (polled.used > 1 && polled.fds[1].fd == endBell_ && polled.fds[1].revents != 0) hearEnd();
    serveLine(polled, stall);
    watchLine(stall);
  }
}

// Takes what the door queued, with what it asked for meanwhile.
CallerLink::Round CallerLink::takeRound(char* taken) {
  Round round;
  std::lock_guard lock(mutex_);
  if (purgePending_) dropUnsent();
  // A raw link's bytes stay in the ring until the line takes them.
  if (direct_)
    round.taken = transmitQueued();
  else if (wire_.size() < transmitRoom)
    round.taken = takeQueued(taken, transmitRoom - wire_.size());
  round.stopping = stopping_;
  round.hangUp = hangUpRequested_;
  round.sendBreak = breakRequested_;
  breakRequested_ = false;
  round.receiveFull = receiveCount_ == receiveRoom;
  return round;
}

void CallerLink::sendTaken(const Round& round, const char* taken, LineStall& stall) {
  if (round.taken > 0 && !direct_) codec_.encode(taken, round.taken);
  if (round.sendBreak) codec_.sendBreak();
  // Fresh output goes out at once: the line is nearly always ready, and asking first costs a
  // system call per wake-up.
  if (round.taken > 0 && carrier()) writeToLink(stall);
}

void CallerLink::settleOutput() {
  std::lock_guard lock(mutex_);
  // Without carrier nothing queued will go: it is dropped, and the output is empty.
  if (!carrier()) {
    wire_.clear();
    transmitTaken_ = transmitWritten_.load();
  }
  setLineBit(fossilStatus::outputEmpty, wire_.empty());
}

// Stopping ends the thread once the wire is empty or the caller gone, or after two seconds.
bool CallerLink::finished(const Round& round,
                          std::optional<Clock::time_point>& stopDeadline) const {
  const auto stopLimit = std::chrono::seconds(2);
  if (round.stopping && (!unsent() || !carrier())) return true;
  if (round.stopping && !stopDeadline) stopDeadline = Clock::now() + stopLimit;
  return stopDeadline && Clock::now() >= *stopDeadline;
}

void CallerLink::hangUpWhenSent(const Round& round) {
  if (!round.hangUp || unsent() || !carrier()) return;
  ends_.shutDown();
  dropCarrier();
}

CallerLink::Polled CallerLink::pollSet(const Round& round) const {
  Polled polled;
  polled.fds[0] = {kickFd_, POLLIN, 0};
  // Never drained: heard once, it is not asked again.
  if (endBell_ >= 0 && !ending_) polled.fds[polled.used++] = {endBell_, POLLIN, 0};
  // A raw link's line that refused some is asked for room even once the ring is empty: the
  // door may queue more before the thread sleeps, and then only the line wakes it.
  const bool queued = direct_ ? backlogged_ : !wire_.empty();
  const int readFd = ends_.readFd(), writeFd = ends_.writeFd();
  if (carrier()) {
    // Not read while its replies cannot go out, nor while the door has no room.
    const nfds_t lineAt = polled.used;
    if (!round.receiveFull && !round.stopping && wire_.size() < wireRoom)
      polled.fds[polled.used++] = {readFd, POLLIN, 0};
    if (queued) {
      if (writeFd == readFd && polled.used == lineAt + 1)
        polled.fds[lineAt].events |= POLLOUT;
      else
        polled.fds[polled.used++] = {writeFd, POLLOUT, 0};
    }
  }
  if (ends_.dcdKnown() && carrier()) polled.timeout = dcdPollMilliseconds;
  if (queued || round.stopping) polled.timeout = 1000;
  return polled;
}

// Marks the thread asleep and answers true, unless the door asked for something since the
// round began or there is output worth taking.
bool CallerLink::fallAsleep(const Round& round) {
  std::lock_guard lock(mutex_);
  // In the same hold of the lock that lets the door's kick through.
  const bool asked = stopping_ != round.stopping || hangUpRequested_ != round.hangUp ||
                     breakRequested_ || (round.receiveFull && receiveCount_ < receiveRoom);
  if (purgePending_) dropUnsent();
  if (worthTaking() || asked) return false;
  kicked_ = false;
  // The line's room wakes it: pollSet asks for it while the line refused some.
  waitsForRoom_ = backlogged_ && carrier();
  threadSleeping_ = true;
  // The door queues without the lock: a byte queued before it could see us asleep is seen here.
  if (worthTaking()) {
    threadSleeping_ = false;
    if (kicked_) drainEvent(kickFd_);
    return false;
  }
  return true;
}

void CallerLink::wakeUp() {
  std::lock_guard lock(mutex_);
  threadSleeping_ = false;
}

// Woken by the door in the middle of a burst: it may queue a moment longer before the take.
void CallerLink::gatherBurst() {
  drainEvent(kickFd_);
  bool burst = false;
  {
    std::lock_guard lock(mutex_);
    const std::size_t waiting = transmitQueued();
    burst = !stopping_ && waiting > 0 && waiting < transmitRoom / 2;
    gathering_ = burst;
    if (burst && doorWaiting()) burst = gathering_ = false;
  }
  // The door going to wait ends its burst at once (doorWaits), so a short answer is not held
  // back.
  if (burst) {
    pollfd kicked{kickFd_, POLLIN, 0};
    if (poll(&kicked, 1, gatherMilliseconds) > 0) drainEvent(kickFd_);
    gathering_ = false;
  }
}

// A door waiting for room on a full line is let go: it is to end.
void CallerLink::hearEnd() {
  std::lock_guard lock(mutex_);
  ending_ = true;
  changed_.notify_all();
}

void CallerLink::serveLine(const Polled& polled, LineStall& stall) {
  for (nfds_t i = 1; i < polled.used; ++i) {
    const short events = polled.fds[i].revents;
    if (polled.fds[i].fd == ends_.readFd() && (events & (POLLIN | POLLHUP | POLLERR)) != 0)
      readFromLink();
    if (polled.fds[i].fd == ends_.writeFd() && (events & (POLLOUT | POLLERR | POLLHUP)) != 0)
      writeToLink(stall);
  }
}

// A serial line's carrier, and a line that stopped taking what waits for it.
void CallerLink::watchLine(LineStall& stall) {
  if (ends_.dcdKnown() && carrier() && ends_.dcdLow()) dropCarrier();
  const auto now = Clock::now();
  const std::size_t waiting = waitingForLine();
  stall.update(backlogged_ && waiting != 0 ? callerTook() : 0, waiting, now);
  if (stall.dead(now)) dropCarrier();
}

}  // namespace kivo::platform::host
