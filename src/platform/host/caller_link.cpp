#include "platform/host/caller_link.h"

#include <fcntl.h>
#include <libtelnet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/host/host_waiter.h"

namespace kivo::platform::host {

namespace {

// What the door offers at the start of a telnet session, and what it lets the caller do.
constexpr telnet_telopt_t telnetOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

constexpr int dcdPollMilliseconds = 100;

std::optional<int> parseNumber(std::string_view text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  int value = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return std::nullopt;
    value = value * 10 + (ch - '0');
  }
  return value;
}

speed_t speedOf(unsigned baud) {
  switch (baud) {
    case 300:
      return B300;
    case 1200:
      return B1200;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    case 230400:
      return B230400;
    default:
      return B0;
  }
}

void setNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

int connectTcp(const std::string& host, const std::string& port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return -1;
  int fd = -1;
  for (addrinfo* address = found; address != nullptr; address = address->ai_next) {
    fd = socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC, address->ai_protocol);
    if (fd < 0) continue;
    if (connect(fd, address->ai_addr, address->ai_addrlen) == 0) break;
    close(fd);
    fd = -1;
  }
  freeaddrinfo(found);
  return fd;
}

bool isSocket(int fd) {
  struct stat info {};
  return fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode);
}

}  // namespace

std::optional<LinkSetting> parseLinkSetting(std::string_view text) {
  LinkSetting setting;
  if (const std::size_t comma = text.find(','); comma != std::string_view::npos) {
    std::string_view options = text.substr(comma + 1);
    text = text.substr(0, comma);
    for (;;) {
      const std::size_t next = options.find(',');
      const std::string_view option = options.substr(0, next);
      bool* flag = option == "telnet" ? &setting.telnet
                   : option == "utf8" ? &setting.utf8
                                      : nullptr;
      if (flag == nullptr || *flag) return std::nullopt;
      *flag = true;
      if (next == std::string_view::npos) break;
      options = options.substr(next + 1);
    }
  }
  if (text == "stdio") {
    setting.kind = LinkSetting::Kind::stdio;
    return setting;
  }
  if (text.starts_with("fd:")) {
    const auto fd = parseNumber(text.substr(3));
    if (!fd) return std::nullopt;
    setting.kind = LinkSetting::Kind::fd;
    setting.fd = *fd;
    return setting;
  }
  if (text.starts_with("tcp:")) {
    const std::string_view rest = text.substr(4);
    const std::size_t colon = rest.rfind(':');
    if (colon == std::string_view::npos || colon == 0 || !parseNumber(rest.substr(colon + 1)))
      return std::nullopt;
    setting.kind = LinkSetting::Kind::tcp;
    setting.host = std::string(rest.substr(0, colon));
    setting.port = std::string(rest.substr(colon + 1));
    return setting;
  }
  if (text.starts_with("tty:")) {
    std::string_view rest = text.substr(4);
    if (const std::size_t colon = rest.rfind(':'); colon != std::string_view::npos) {
      const auto baud = parseNumber(rest.substr(colon + 1));
      if (!baud || speedOf(static_cast<unsigned>(*baud)) == B0) return std::nullopt;
      setting.baud = static_cast<unsigned>(*baud);
      rest = rest.substr(0, colon);
    }
    if (rest.empty()) return std::nullopt;
    setting.kind = LinkSetting::Kind::tty;
    setting.device = std::string(rest);
    return setting;
  }
  return std::nullopt;
}

std::unique_ptr<CallerLink> CallerLink::open(const LinkSetting& setting) {
  std::unique_ptr<CallerLink> link(new CallerLink);
  switch (setting.kind) {
    case LinkSetting::Kind::stdio:
      link->readFd_ = dup(STDIN_FILENO);
      link->writeFd_ = dup(STDOUT_FILENO);
      break;
    case LinkSetting::Kind::fd:
      if (fcntl(setting.fd, F_GETFD) < 0) return nullptr;
      link->readFd_ = dup(setting.fd);
      link->writeFd_ = dup(setting.fd);
      break;
    case LinkSetting::Kind::tcp: {
      const int fd = connectTcp(setting.host, setting.port);
      if (fd < 0) return nullptr;
      link->readFd_ = fd;
      link->writeFd_ = dup(fd);
      break;
    }
    case LinkSetting::Kind::tty: {
      const int fd = ::open(setting.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) return nullptr;
      link->readFd_ = fd;
      link->writeFd_ = dup(fd);
      break;
    }
  }
  if (link->readFd_ < 0 || link->writeFd_ < 0) return nullptr;
  fcntl(link->readFd_, F_SETFD, FD_CLOEXEC);
  fcntl(link->writeFd_, F_SETFD, FD_CLOEXEC);
  link->socket_ = isSocket(link->readFd_);
  if (isatty(link->readFd_)) {
    link->tty_ = true;
    termios modes{};
    if (tcgetattr(link->readFd_, &modes) == 0) {
      link->savedModes_.assign(reinterpret_cast<unsigned char*>(&modes),
                               reinterpret_cast<unsigned char*>(&modes) + sizeof modes);
      link->restoreModes_ = true;
      cfmakeraw(&modes);
      modes.c_cflag |= CREAD | CLOCAL;
      if (setting.kind == LinkSetting::Kind::tty) modes.c_cflag |= HUPCL;
      modes.c_cc[VMIN] = 1;
      modes.c_cc[VTIME] = 0;
      if (setting.baud != 0) cfsetspeed(&modes, speedOf(setting.baud));
      tcsetattr(link->readFd_, TCSANOW, &modes);
    }
    int lines = 0;
    link->dcdKnown_ =
        setting.kind == LinkSetting::Kind::tty && ioctl(link->readFd_, TIOCMGET, &lines) == 0;
    if (link->dcdKnown_ && (lines & TIOCM_CD) == 0)
      link->setLineBit(fossilStatus::carrierDetect, false);
  }
  // Non-blocking on the link's own descriptions, so the I/O thread never sits in a write.
  setNonBlocking(link->readFd_);
  setNonBlocking(link->writeFd_);
  link->kickFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  link->ownWakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  link->wakeFd_ = link->ownWakeFd_;
  if (link->kickFd_ < 0 || link->ownWakeFd_ < 0) return nullptr;
  if (setting.telnet) link->telnet_ = telnet_init(telnetOptions, telnetEvent, 0, link.get());
  link->utf8_ = setting.utf8;
  return link;
}

CallerLink::~CallerLink() {
  stop();
  if (telnet_ != nullptr) telnet_free(telnet_);
  if (restoreModes_ && readFd_ >= 0) {
    termios modes{};
    std::memcpy(&modes, savedModes_.data(), sizeof modes);
    tcsetattr(readFd_, TCSANOW, &modes);
  }
  for (int fd : {readFd_, writeFd_, kickFd_, ownWakeFd_})
    if (fd >= 0) close(fd);
}

void CallerLink::start() {
  std::lock_guard lock(mutex_);
  if (thread_.joinable()) return;
  stopping_ = false;
  thread_ = std::thread([this] { run(); });
}

void CallerLink::stop() {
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
    // Stopped, the driver has no one to empty a full buffer: the byte is dropped.
    if (!thread_.joinable()) {
      word = status();
      return;
    }
    std::unique_lock lock(mutex_);
    while (transmitQueued() == transmitRoom && carrier()) {
      kick();
      changed_.wait(lock);
    }
  }
  if (!carrier()) {
    word = status();
    return;
  }
  const std::size_t written = transmitWritten_.load(std::memory_order_relaxed);
  transmit_[written % transmitRoom] = byte;
  if (sendsBeforeWaits()) {
    transmitWritten_.store(written + 1, std::memory_order_release);
    if (transmitQueued() >= transmitRoom / 2) kick();
  } else {
    // Sequentially consistent with the I/O thread's sleeping flag that kick() reads: either
    // it sees the byte before it sleeps or the door sees it asleep and wakes it.
    transmitWritten_.store(written + 1);
    kick();
  }
  word = status();
}

std::optional<std::uint8_t> CallerLink::receive() {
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
  changed_.notify_all();
}

void CallerLink::setDtr(bool raised) {
  if (tty_ && dcdKnown_) {
    int bit = TIOCM_DTR;
    ioctl(readFd_, raised ? TIOCMBIS : TIOCMBIC, &bit);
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
  if (tty_) {
    ioctl(readFd_, on ? TIOCSBRK : TIOCCBRK);
    return;
  }
  if (on && telnet_ != nullptr) {
    std::lock_guard lock(mutex_);
    breakRequested_ = true;
    kick();
  }
}

void CallerLink::drainWake() {
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t got = read(wakeFd_, &count, sizeof count);
}

void CallerLink::putOnWire(const char* taken, std::size_t count) {
  // The door's bytes become UTF-8 before telnet escapes them; its counts stay in CP437.
  const char* out = taken;
  std::size_t size = count;
  if (utf8_) {
    utf8Out_.clear();
    appendCp437AsUtf8(utf8Out_, taken, count);
    out = utf8Out_.data();
    size = utf8Out_.size();
  }
  if (telnet_ != nullptr)
    telnet_send(telnet_, out, size);
  else
    wire_.append(out, size);
}

void CallerLink::sendBeforeWaits() {
  fastRoom_ = transmitRoom;
}

void CallerLink::doorWaits() {
  doorWaitedAt_ = transmitWritten_.load(std::memory_order_relaxed);
  if (gathering_.exchange(false)) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t put = write(kickFd_, &one, sizeof one);
    return;
  }
  if (!sendsBeforeWaits() || transmitQueued() == 0) return;
  std::lock_guard lock(mutex_);
  // Awake, or with output of its own still to write, the I/O thread takes these bytes on its
  // next round. Asleep with nothing on the wire, it would be woken only to write them, so
  // the door does its output step instead, under the lock that the I/O thread needs to wake.
  if (!threadSleeping_ || !wire_.empty() || !carrier()) return;
  char taken[transmitRoom];
  const std::size_t count = takeQueued(taken, transmitRoom);
  doorSending_ = true;
  putOnWire(taken, count);
  doorSending_ = false;
  if (!carrier()) {
    // Telnet failed in our send: the rest of the carrier's drop, under the lock we hold.
    wire_.clear();
    setLineBit(fossilStatus::outputEmpty, true);
    changed_.notify_all();
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t woke = write(wakeFd_, &one, sizeof one);
    return;
  }
  const ssize_t put = socket_ ? send(writeFd_, wire_.data(), wire_.size(), MSG_NOSIGNAL)
                              : write(writeFd_, wire_.data(), wire_.size());
  if (put > 0) wire_.erase(0, static_cast<std::size_t>(put));
  setLineBit(fossilStatus::outputEmpty, wire_.empty());
  // What the line did not take, and any error, are the I/O thread's to deal with.
  if (!wire_.empty()) kick();
}

void CallerLink::kick() {
  if (!threadSleeping_.load() || kicked_.exchange(true)) return;
  kicks_.fetch_add(1);
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t put = write(kickFd_, &one, sizeof one);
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
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t put = write(wakeFd_, &one, sizeof one);
}

void CallerLink::queueWire(const char* bytes, std::size_t size) {
  wire_.append(bytes, size);
}

void CallerLink::fromCaller(const char* bytes, std::size_t size) {
  if (!utf8_) {
    received(bytes, size);
    return;
  }
  utf8In_.clear();
  utf8Decoder_.decode(bytes, size, utf8In_);
  if (!utf8In_.empty()) received(utf8In_.data(), utf8In_.size());
}

void CallerLink::received(const char* bytes, std::size_t size) {
  bool wasEmpty = false;
  {
    std::lock_guard lock(mutex_);
    wasEmpty = receiveCount_ == 0;
    for (std::size_t i = 0; i < size && receiveCount_ < receiveRoom; ++i) {
      const auto byte = static_cast<std::uint8_t>(bytes[i]);
      // A telnet line end is CR NUL or CR LF: one Enter.
      if (telnet_ != nullptr) {
        const bool follower = afterCr_ && (byte == 0 || byte == 10);
        afterCr_ = byte == 13;
        if (follower) continue;
      }
      receive_[(receiveHead_ + receiveCount_) % receiveRoom] = byte;
      ++receiveCount_;
    }
    if (receiveCount_ == 0) return;
    setLineBit(fossilStatus::dataWaiting, true);
    HostWaiter::noteInput();
    changed_.notify_all();
  }
  if (wasEmpty) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t put = write(wakeFd_, &one, sizeof one);
  }
}

void CallerLink::telnetEvent(telnet_t*, telnet_event_t* event, void* self) {
  auto* link = static_cast<CallerLink*>(self);
  switch (event->type) {
    case TELNET_EV_DATA:
      if (!link->inLongSubnegotiation_) link->fromCaller(event->data.buffer, event->data.size);
      break;
    case TELNET_EV_WARNING:
      // Past its buffer libtelnet gives a subnegotiation up and hands the rest on as data:
      // the rest is still the protocol's, up to the IAC SE that ends it. Debian's libtelnet
      // leaves a warning's code unset: the function that gave up names this one.
      if (event->error.func != nullptr && std::strcmp(event->error.func, "_buffer_byte") == 0)
        link->inLongSubnegotiation_ = true;
      break;
    case TELNET_EV_IAC:
      if (event->iac.cmd == TELNET_SE) link->inLongSubnegotiation_ = false;
      break;
    case TELNET_EV_SUBNEGOTIATION:
      link->inLongSubnegotiation_ = false;  // an IAC SB in the rest: its IAC SE ends both
      break;
    case TELNET_EV_SEND:
      link->queueWire(event->data.buffer, event->data.size);
      break;
    case TELNET_EV_ERROR:
      // During the door's own send the door holds the lock dropCarrier takes: it finishes
      // the drop itself once telnet_send returns.
      if (link->doorSending_)
        link->setLineBit(fossilStatus::carrierDetect, false);
      else
        link->dropCarrier();
      break;
    default:  // negotiations and commands are the protocol's, never the door's keys
      break;
  }
}

void CallerLink::readFromLink() {
  std::size_t room = 0;
  {
    std::lock_guard lock(mutex_);
    room = receiveRoom - receiveCount_;
  }
  if (room == 0 || wire_.size() >= wireRoom) return;
  char bytes[receiveRoom];
  const ssize_t got = read(readFd_, bytes, room);
  if (got > 0) {
    if (telnet_ != nullptr)
      telnet_recv(telnet_, bytes, static_cast<std::size_t>(got));
    else
      fromCaller(bytes, static_cast<std::size_t>(got));
  } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
    dropCarrier();  // end of file, reset, or the tty hung up
  }
}

std::size_t CallerLink::writeToLink() {
  if (wire_.empty()) return 0;
  const ssize_t put = socket_ ? send(writeFd_, wire_.data(), wire_.size(), MSG_NOSIGNAL)
                              : write(writeFd_, wire_.data(), wire_.size());
  if (put > 0) {
    wire_.erase(0, static_cast<std::size_t>(put));
    return static_cast<std::size_t>(put);
  }
  if (put < 0 && errno != EAGAIN && errno != EINTR) {
    wire_.clear();
    dropCarrier();
  }
  return 0;
}

bool CallerLink::worthTaking() const {
  const std::size_t waiting = transmitQueued();
  if (waiting == 0 || wire_.size() >= transmitRoom) return false;
  // While the door is still queueing a burst, taking what it has so far would chase it a few
  // hundred bytes at a time, a send each: the rest waits for half a buffer or the door's wait.
  return !sendsBeforeWaits() || stopping_ || doorWaiting() || waiting >= transmitRoom / 2;
}

void CallerLink::run() {
  using Clock = std::chrono::steady_clock;
  LineStall stall(Clock::now());
  if (telnet_ != nullptr && !negotiated_) {
    negotiated_ = true;
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
    telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
  }
  const auto stopLimit = std::chrono::seconds(2);
  std::optional<Clock::time_point> stopDeadline;
  for (;;) {
    // Take what the door queued; telnet escapes it on the way.
    char taken[transmitRoom];
    std::size_t count = 0;
    bool stopping = false, hangUp = false, sendBreak = false, receiveFull = false;
    {
      std::lock_guard lock(mutex_);
      if (wire_.size() < transmitRoom) count = takeQueued(taken, transmitRoom - wire_.size());
      stopping = stopping_;
      hangUp = hangUpRequested_;
      sendBreak = breakRequested_;
      breakRequested_ = false;
      receiveFull = receiveCount_ == receiveRoom;
    }
    if (count > 0) putOnWire(taken, count);
    if (sendBreak) telnet_iac(telnet_, TELNET_BREAK);
    // Fresh output goes out at once: the line is nearly always ready, and asking first
    // costs a system call per wake-up.
    if (count > 0 && carrier()) stall.update(writeToLink(), wire_.size(), Clock::now());
    {
      std::lock_guard lock(mutex_);
      // Without carrier nothing queued will go: it is dropped, and the output is empty.
      if (!carrier()) {
        wire_.clear();
        transmitTaken_ = transmitWritten_.load();
      }
      setLineBit(fossilStatus::outputEmpty, wire_.empty());
    }
    const bool queued = !wire_.empty();
    if (stopping && (!queued || !carrier())) return;
    if (stopping && !stopDeadline) stopDeadline = Clock::now() + stopLimit;
    if (stopDeadline && Clock::now() >= *stopDeadline) return;
    if (hangUp && !queued && carrier()) {
      if (socket_) shutdown(writeFd_, SHUT_RDWR);
      dropCarrier();
    }

    pollfd polled[3] = {{kickFd_, POLLIN, 0}, {-1, 0, 0}, {-1, 0, 0}};
    nfds_t used = 1;
    if (carrier()) {
      // Not read while its replies cannot go out, nor while the door has no room.
      if (!receiveFull && !stopping && wire_.size() < wireRoom)
        polled[used++] = {readFd_, POLLIN, 0};
      if (queued) {
        if (writeFd_ == readFd_ && used == 2)
          polled[1].events |= POLLOUT;
        else
          polled[used++] = {writeFd_, POLLOUT, 0};
      }
    }
    int timeout = -1;
    if (dcdKnown_ && carrier()) timeout = dcdPollMilliseconds;
    if (queued || stopping) timeout = 1000;
    {
      std::lock_guard lock(mutex_);
      // Anything the door asked for since the top of the loop is seen before sleeping, in
      // the same hold of the lock that lets the door's kick through.
      const bool asked = stopping_ != stopping || hangUpRequested_ != hangUp || breakRequested_ ||
                         (receiveFull && receiveCount_ < receiveRoom);
      if (worthTaking() || asked) continue;
      kicked_ = false;
      threadSleeping_ = true;
      // The door queues without the lock: a byte queued before it could see us asleep is
      // seen here.
      if (worthTaking()) {
        threadSleeping_ = false;
        if (kicked_) {
          std::uint64_t kicks = 0;
          [[maybe_unused]] const ssize_t got = read(kickFd_, &kicks, sizeof kicks);
        }
        continue;
      }
    }
    const int ready = poll(polled, used, timeout);
    {
      std::lock_guard lock(mutex_);
      threadSleeping_ = false;
    }
    if (ready < 0) continue;
    if (polled[0].revents != 0) {
      std::uint64_t kicks = 0;
      [[maybe_unused]] const ssize_t got = read(kickFd_, &kicks, sizeof kicks);
      bool burst = false;
      {
        std::lock_guard lock(mutex_);
        const std::size_t waiting = transmitQueued();
        burst = !stopping_ && waiting > 0 && waiting < transmitRoom / 2;
        gathering_ = burst;
        if (burst && doorWaiting()) burst = gathering_ = false;
      }
      // The door going to wait ends its burst at once (doorWaits), so a short answer is
      // not held back.
      if (burst) {
        pollfd kicked{kickFd_, POLLIN, 0};
        if (poll(&kicked, 1, gatherMilliseconds) > 0) {
          [[maybe_unused]] const ssize_t again = read(kickFd_, &kicks, sizeof kicks);
        }
        gathering_ = false;
      }
    }
    for (nfds_t i = 1; i < used; ++i) {
      const short events = polled[i].revents;
      if (polled[i].fd == readFd_ && (events & (POLLIN | POLLHUP | POLLERR)) != 0) readFromLink();
      if (polled[i].fd == writeFd_ && (events & (POLLOUT | POLLERR | POLLHUP)) != 0)
        stall.update(writeToLink(), wire_.size(), Clock::now());
    }
    if (dcdKnown_ && carrier()) {
      int lines = 0;
      if (ioctl(readFd_, TIOCMGET, &lines) == 0 && (lines & TIOCM_CD) == 0) dropCarrier();
    }
    const auto now = Clock::now();
    stall.update(0, wire_.size(), now);
    if (stall.dead(now)) dropCarrier();
  }
}

}  // namespace kivo::platform::host
