#pragma once
// One caller's line as a FOSSIL driver keeps it: a transmit buffer and a receive buffer filled
// and emptied by the driver's own I/O thread ("its own interrupts"), so that output queued by
// the door reaches the wire at once while the door only polls, and no byte costs a system
// call of the door's. Links: stdio, an inherited descriptor, a TCP connection, a serial tty;
// any of them may speak telnet, and any may carry UTF-8 for a caller without CP437. Here: the
// two buffers and the I/O thread; the link's opening and its wire codec have files of their own.

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>

#include "platform/host/link_setting.h"
#include "platform/host/wire_codec.h"
#include "platform/platform.h"

namespace kivo::platform::host {

// Whether the caller takes the output waiting for it. A line whose caller took less than
// `leastBytes` of it in `limit` is dead: a caller who reads nothing, or who reads a trickle to
// keep the line while the door cannot send. A line of 300 bps takes 1,800 bytes a minute.
// What the caller took is what left the kernel's queue for it; a line that shows it only in
// chunks (`unseen` bytes at most) gets the time a 300 bps caller needs for one more.
class LineStall {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr auto limit = std::chrono::seconds(60);
  static constexpr std::size_t leastBytes = 1024;
  static constexpr std::size_t slowestBytesPerSecond = 30;

  explicit LineStall(Clock::time_point now, std::size_t unseen = 0) : since_(now) {
    allowUnseen(unseen);
  }
  void allowUnseen(std::size_t unseen) {
    limit_ = limit + std::chrono::seconds(unseen / slowestBytesPerSecond);
  }
  // The caller took `taken` bytes; `waiting` are still queued for the line.
  void update(std::size_t taken, std::size_t waiting, Clock::time_point now) {
    takenSince_ += taken;
    // Output that has just come to an idle line starts its own minute.
    if (waiting == 0 || !waiting_ || takenSince_ >= leastBytes) {
      since_ = now;
      takenSince_ = 0;
    }
    waiting_ = waiting != 0;
  }
  bool dead(Clock::time_point now) const { return waiting_ && now - since_ > limit_; }

 private:
  Clock::time_point since_;
  Clock::duration limit_{};
  std::size_t takenSince_ = 0;
  bool waiting_ = false;
};

class CallerLink final : WireCodec::Listener {
 public:
  // The door wakes the I/O thread once per half of it: at 16 KiB the wake-ups of a fast
  // display cost the door a tenth of its time.
  static constexpr std::size_t transmitRoom = 65536;
  static constexpr std::size_t receiveRoom = 4096;
  // The bytes on their way to the wire, after UTF-8 and telnet. The door's own output never
  // fills it (at most three wire bytes per byte taken, taken only below transmitRoom); the
  // replies to a caller's negotiations that the caller does not read do, and then the caller
  // is not read until they have gone. One read adds at most as much reply as it was long.
  static constexpr std::size_t wireRoom = 4 * transmitRoom;

  // Nothing when the link cannot be opened. `doorbell`, an eventfd that must outlive the link
  // (the door's), is what the link rings on wake; without one the link makes its own.
  // `endBell`, readable once the door is asked to end, frees a door waiting for room.
  static std::unique_ptr<CallerLink> open(const LinkSetting& setting, int doorbell = -1,
                                          int endBell = -1);
  ~CallerLink();
  CallerLink(const CallerLink&) = delete;
  CallerLink& operator=(const CallerLink&) = delete;

  // The I/O thread runs between start and stop; stop writes out what is queued first
  // (within two seconds). Received bytes stay buffered across a stop.
  void start();
  // The same for a door that calls doorWaits before every block (sendBeforeWaits): the thread
  // is made when the door first waits, reads or fills half the buffer. Until then the
  // caller's bytes wait on the line, and the door sends its first screen itself.
  void startAtFirstWait();
  // A door that polls the line in a loop of its own, never waiting, still gets the thread a
  // tick after the port opened: a door's start takes a few milliseconds.
  void startWhenOverdue() {
    if (threadPending_) [[unlikely]]
      startIfOverdue();
  }
  void stop();

  // All of the status word at one look. Called by the door, the one thread that queues
  // output: its own `written` needs no ordering. `taken` is acquired before the line's bits,
  // so a take the door sees comes with the wire-busy mark made before it.
  std::uint16_t status() const {
    const std::size_t taken = transmitTaken_.load(std::memory_order_acquire);
    const std::size_t queued = transmitWritten_.load(std::memory_order_relaxed) - taken;
    std::uint16_t word = lineBits_.load(std::memory_order_acquire);
    if (queued != 0) word &= static_cast<std::uint16_t>(~fossilStatus::outputEmpty);
    if (queued < transmitRoom) word |= fossilStatus::outputRoom;
    return word;
  }
  // After a wake-up for output the I/O thread lets the door queue this long before it
  // takes, so that a burst costs one wake-up, not one per byte.
  static constexpr int gatherMilliseconds = 1;

  // Queues a byte, waiting while the buffer is full (a byte is dropped when carrier is gone,
  // or when the buffer is full and the I/O thread stopped); puts the status word after it in
  // `word`, each call of its own last, so that the driver's call keeps nothing across them.
  void transmit(std::uint8_t byte, std::uint16_t& word) {
    const std::size_t written = transmitWritten_.load(std::memory_order_relaxed);
    // Acquire: the I/O thread's copy out of the slots it gave back happens before we reuse one.
    const std::size_t taken = transmitTaken_.load(std::memory_order_acquire);
    const std::uint16_t line = lineBits_.load(std::memory_order_acquire);
    if (written - taken >= fastRoom_ || (line & fossilStatus::carrierDetect) == 0) [[unlikely]]
      return transmitSlowly(byte, word);
    transmit_[written % transmitRoom] = byte;
    // The burst goes out when the door waits (under the lock, so nothing is missed); a long
    // one streams meanwhile. A kick seen late here only comes a byte later.
    transmitWritten_.store(written + 1, std::memory_order_release);
    // The state after the byte from the counts already at hand: `taken` only grows, so the
    // buffer seen is at most as empty as it is, and it holds this byte.
    const std::size_t queued = written + 1 - taken;
    word = static_cast<std::uint16_t>((line & ~fossilStatus::outputEmpty) |
                                      (queued < transmitRoom ? fossilStatus::outputRoom : 0));
    if (queued >= transmitRoom / 2) kickForHalf();
  }
  // Queues as many of the bytes as fit without waiting, with carrier up and the burst sent
  // when the door waits; answers how many (0 otherwise: transmit then takes them one by one).
  std::size_t transmitRun(std::span<const std::uint8_t> bytes) {
    const std::size_t written = transmitWritten_.load(std::memory_order_relaxed);
    const std::size_t taken = transmitTaken_.load(std::memory_order_acquire);
    const std::uint16_t line = lineBits_.load(std::memory_order_acquire);
    const std::size_t queued = written - taken;
    if (queued >= fastRoom_ || (line & fossilStatus::carrierDetect) == 0) return 0;
    const std::size_t count = std::min(bytes.size(), fastRoom_ - queued);
    const std::size_t slot = written % transmitRoom;
    const std::size_t first = std::min(count, transmitRoom - slot);
    std::copy_n(bytes.data(), first, transmit_.data() + slot);
    std::copy_n(bytes.data() + first, count - first, transmit_.data());
    transmitWritten_.store(written + count, std::memory_order_release);
    if (queued + count >= transmitRoom / 2) kickForHalf();
    return count;
  }
  // Waits for a byte; nothing when carrier is gone and nothing is left.
  std::optional<std::uint8_t> receive();
  void purgeOutput();
  void setDtr(bool raised);
  void setBreak(bool on);

  // Readable when bytes arrived for an empty receive buffer or carrier went; drainWake()
  // takes the signal. The doorbell the link was opened with, else its own eventfd.
  int wakeFd() const { return wakeFd_; }
  void drainWake();

  // The door is about to block: what it queued is all there is for now.
  void doorWaits();
  // The door calls doorWaits before every block: its output need not wake the I/O thread
  // byte by byte, the burst goes out when the door waits (or once half the buffer is full).
  void sendBeforeWaits();

  // The caller's window as it last reported it over telnet; nothing before a report.
  std::optional<WindowSize> windowSize() const {
    const std::uint32_t reported = windowSize_.load();
    if (reported == 0) return std::nullopt;
    return WindowSize{static_cast<std::uint16_t>(reported >> 16),
                      static_cast<std::uint16_t>(reported & 0xFFFF)};
  }

  // Calls of the door that woke the I/O thread: what "no system call per byte" is about.
  std::uint64_t kicks() const { return kicks_.load(); }
  // Takes of queued output, by the I/O thread or the door's own send: the bytes each moves.
  std::uint64_t takes() const { return takes_.load(); }

 private:
  using Clock = LineStall::Clock;
  // What one round of the I/O thread took of the door's output and requests.
  struct Round;
  // The descriptors one round waits on, and for how long.
  struct Polled;

  CallerLink(LinkEnds ends, const LinkSetting& setting);
  void run();
  // The steps of one round of run, in their order.
  Round takeRound(char* taken);
  void sendTaken(const Round& round, const char* taken, LineStall& stall);
  void settleOutput();
  bool finished(const Round& round, std::optional<Clock::time_point>& stopDeadline) const;
  void hangUpWhenSent(const Round& round);
  Polled pollSet(const Round& round) const;
  bool fallAsleep(const Round& round);
  void wakeUp();
  void gatherBurst();
  void hearEnd();
  void serveLine(const Polled& polled, LineStall& stall);
  void watchLine(LineStall& stall);

  void kick();
  // Half the buffer is queued: the I/O thread is woken to take it, unless it sleeps until the
  // line has room, when it takes all there is anyway.
  void kickForHalf() {
    if (!waitsForRoom_.load()) kick();
  }
  // The I/O thread that startAtFirstWait left to be made (the door's own calls only).
  void startThread();
  void startIfOverdue();
  // The door's own output step, under mutex_, while the I/O thread cannot be at the line.
  void sendOwnOutput();
  // Its step for a link that encodes: the bytes pass through a copy on its own stack frame,
  // which a raw link's step (the door's first byte among them) never has to reach down past.
  [[gnu::noinline]] void sendOwnOutputEncoded();
  // A full buffer, a lost carrier, or output that wakes the I/O thread byte by byte.
  void transmitSlowly(std::uint8_t byte, std::uint16_t& word);
  bool carrier() const { return (lineBits_.load() & fossilStatus::carrierDetect) != 0; }
  void setLineBit(std::uint16_t bit, bool on);
  // Takes what is queued (at most `room`) into `taken`, under mutex_; answers the count.
  std::size_t takeQueued(char* taken, std::size_t room);
  void readFromLink();
  // Writes what the line takes of the wire and tells `stall` what the caller took.
  void writeToLink(LineStall& stall);
  // A raw link's writeToLink: the ring's bytes go to the line as they lie in it.
  void writeRingToLink(LineStall& stall);
  // Under mutex_: writes what the line takes of the queued bytes from the ring's slots and
  // gives those slots back; `refused` is what the line left of them. As write(2) answers.
  ssize_t putFromRing(std::size_t& refused);
  // What waits for the line (the wire, or a raw link's ring once the line refused some).
  std::size_t waitingForLine() const {
    if (!direct_) return wire_.size();
    return backlogged_ ? transmitQueued() : 0;
  }
  // Some of the door's output is not on the line yet.
  bool unsent() const { return !wire_.empty() || (direct_ && transmitQueued() != 0); }
  // What the caller took since the last look, as the kernel's count fell.
  std::size_t callerTook();
  // The wire is left waiting: the kernel's count from here on is the caller's to lower.
  void noteBacklog(LineStall& stall);
  // Purge's part of the wire, by who has it: the I/O thread, or the door while it sleeps.
  void dropUnsent();
  void dropCarrier();
  // The caller's bytes, decoded, into the receive buffer.
  void decoded(const char* bytes, std::size_t size) override;
  void failed() override;
  void windowSize(std::uint16_t width, std::uint16_t height) override;

  LinkEnds ends_;
  int kickFd_ = -1;     // wakes the I/O thread
  int ownWakeFd_ = -1;  // the link's own eventfd
  int wakeFd_ = -1;     // wakes the door
  int endBell_ = -1;    // the door is asked to end

  std::mutex mutex_;
  std::condition_variable changed_;
  // Left unset: only the bytes the door has written are ever read (zeroing it was a good part
  // of the door's start).
  std::array<std::uint8_t, transmitRoom> transmit_;
  // The transmit buffer takes a byte without a lock: only the door adds to `written`, only
  // the I/O thread adds to `taken` (under mutex_, as does a purge); both only grow, and the
  // slot of byte n is n % transmitRoom.
  std::atomic<std::size_t> transmitWritten_{0};
  std::atomic<std::size_t> transmitTaken_{0};
  std::size_t transmitQueued() const {
    const std::size_t taken = transmitTaken_.load();
    return transmitWritten_.load() - taken;
  }
  std::array<std::uint8_t, receiveRoom> receive_;  // as transmit_: only bytes received are read
  std::size_t receiveHead_ = 0;
  std::atomic<std::size_t> receiveCount_{0};
  // The line's bits of the status word: carrier, data waiting (receiveCount_ > 0) and output
  // empty (nothing taken from transmit_ is still to be written). Each changes rarely, under
  // mutex_ but for a lost carrier, so each change is an atomic read-modify-write.
  std::atomic<std::uint16_t> lineBits_{fossilStatus::alwaysSet | fossilStatus::carrierDetect |
                                       fossilStatus::outputEmpty};
  // The door reads these after queueing a byte (no lock): the I/O thread sets sleeping,
  // then looks at the buffer once more, so either it sees the byte or the door sees it asleep.
  std::atomic<bool> threadSleeping_{false};
  std::atomic<bool> kicked_{false};
  std::atomic<bool> gathering_{false};  // the I/O thread waits for more of a burst
  // The I/O thread sleeps until the line takes more of what it refused (set as it falls asleep).
  std::atomic<bool> waitsForRoom_{false};
  // The count written when the door last waited: while no byte followed, the door is blocked
  // and no more is coming. A byte ends the wait by its count alone.
  std::atomic<std::size_t> doorWaitedAt_{std::numeric_limits<std::size_t>::max()};
  bool doorWaiting() const { return doorWaitedAt_.load() == transmitWritten_.load(); }
  // How full the buffer may be for a byte to take the fast path: the whole buffer once the
  // door calls doorWaits before every block (sendBeforeWaits), none before, so that each
  // byte wakes the I/O thread.
  std::size_t fastRoom_ = 0;
  bool sendsBeforeWaits() const { return fastRoom_ != 0; }
  // Whether the I/O thread has queued output to take now rather than sleep (under mutex_).
  bool worthTaking() const;
  bool stopping_ = false;
  // A signal asked the door to end: it waits for no room on the line.
  std::atomic<bool> ending_{false};
  // A purge the I/O thread has still to make on its wire (set under mutex_).
  std::atomic<bool> purgePending_{false};
  bool threadPending_ = false;     // started, the thread not made yet (the door's own)
  std::int64_t pendingSince_ = 0;  // coarse monotonic ns
  bool hangUpRequested_ = false;
  bool breakRequested_ = false;
  bool doorSending_ = false;  // the door runs the telnet encoder itself (under mutex_)
  // Width and height of the caller's last report, one above the other; 0 before one, and
  // for a report of nothing but zeros, which says nothing.
  std::atomic<std::uint32_t> windowSize_{0};
  std::atomic<std::uint64_t> kicks_{0};
  std::atomic<std::uint64_t> takes_{0};

  // A link without telnet or UTF-8 sends the ring's bytes as they are: the line takes them
  // from their slots, and `wire_` stays empty (it holds no replies either).
  bool direct_ = false;
  // The I/O thread's own (and the door's while it sends, under mutex_).
  std::string wire_;
  bool backlogged_ = false;     // the line left some output at the last write
  std::size_t kernelHeld_ = 0;  // the kernel's count at the last look
  WireCodec codec_;
  std::thread thread_;
};

}  // namespace kivo::platform::host
