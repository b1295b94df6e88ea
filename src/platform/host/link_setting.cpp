/*
 * Turns a setting's text into a link kind with its options, and opens that link as a read and a
 * write descriptor with its terminal modes and non-blocking state set up. parseLinkSetting() only
 * reads the text; LinkEnds::open() does the system calls. What open() learns about the descriptors
 * (socket, terminal, modem lines, how output can be counted) decides which call the later methods
 * make. The LinkEnds object owns the descriptors and the saved terminal modes, and its destructor
 * gives both back.
 */
#include "platform/host/link_setting.h"

#include <fcntl.h>
#include <netdb.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <tuple>
#include <utility>

namespace kivo::platform::host {

namespace {

// Digits only: a sign, a blank or an empty text is refused. Nine digits at most, so the largest
// value, 999,999,999, fits an int without an overflow check.
std::optional<int> parseNumber(std::string_view text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  int value = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return std::nullopt;
    value = value * 10 + (ch - '0');
  }
  return value;
}

// B0 stands for a rate not in the table; parseLinkSetting() refuses such a setting, since B0 set
// on a line means hang up.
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

// One call, where reading the flags and writing them back takes two.
void setNonBlocking(int fd) {
  int on = 1;
  ioctl(fd, FIONBIO, &on);
}

// A copy that a child program does not inherit; -1 for a descriptor that is not open.
int duplicate(int fd) {
  // The copy has its own number but shares the original's open description, so closing it leaves
  // the original open.
  return fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

// Tries the host's addresses in the resolver's order, each with a blocking connect, and keeps the
// first that answers; -1 when none does.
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
    // Without this, a failure at the last address would return a closed descriptor's number.
    fd = -1;
  }
  freeaddrinfo(found);
  return fd;
}

bool isSocket(int fd) {
  struct stat info {};
  return fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode);
}

// The link's read and write descriptors as the setting names them; -1 for what failed. A
// line that is one descriptor reads and writes through one copy of it.
std::pair<int, int> openDescriptors(const LinkSetting& setting) {
  int fd = -1;
  switch (setting.kind) {
    case LinkSetting::Kind::stdio:
      return {duplicate(STDIN_FILENO), duplicate(STDOUT_FILENO)};
    case LinkSetting::Kind::fd:
      fd = duplicate(setting.fd);
      break;
    case LinkSetting::Kind::tcp:
      fd = connectTcp(setting.host, setting.port);
      break;
    case LinkSetting::Kind::tty:
      // O_NOCTTY keeps the line from becoming the door's controlling terminal, and O_NONBLOCK
      // keeps the open from waiting for carrier.
      fd = ::open(setting.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      break;
  }
  return {fd, fd};
}

}  // namespace

std::optional<LinkSetting> parseLinkSetting(std::string_view text) {
  LinkSetting setting;
  // Everything after the first comma is options: "stdio,telnet,utf8" leaves "stdio" as the link
  // and sets both flags.
  if (const std::size_t comma = text.find(','); comma != std::string_view::npos) {
    std::string_view options = text.substr(comma + 1);
    text = text.substr(0, comma);
    for (;;) {
      const std::size_t next = options.find(',');
      const std::string_view option = options.substr(0, next);
      bool* flag = option == "telnet" ? &setting.telnet
                   : option == "utf8" ? &setting.utf8
                                      : nullptr;
      // An unknown, empty or repeated option refuses the whole setting, so "stdio," fails on its
      // empty option.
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
    // The last colon splits off the port, so a host may contain colons itself, as a numeric IPv6
    // one does.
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
    // "tty:/dev/ttyS0:9600" gives the device /dev/ttyS0 at 9600 baud. Without a colon after the
    // prefix, the baud field is left as it was.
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

std::optional<LinkEnds> LinkEnds::open(const LinkSetting& setting) {
  LinkEnds ends;
  std::tie(ends.readFd_, ends.writeFd_) = openDescriptors(setting);
  // Returning here destroys `ends`, which closes the one descriptor that did open.
  if (ends.readFd_ < 0 || ends.writeFd_ < 0) return std::nullopt;
  ends.socket_ = isSocket(ends.readFd_);
  ends.count_ = ends.socket_ ? Count::coarse : Count::none;
  if (!ends.socket_ && isatty(ends.readFd_)) {
    ends.tty_ = true;
    termios modes{};
    // The modes are saved only when they could be read; an empty savedModes_ tells the destructor
    // that there is nothing to put back.
    if (tcgetattr(ends.readFd_, &modes) == 0) {
      ends.savedModes_.assign(reinterpret_cast<unsigned char*>(&modes),
                              reinterpret_cast<unsigned char*>(&modes) + sizeof modes);
      cfmakeraw(&modes);
      // CLOCAL makes the driver ignore the modem lines, so a lost carrier does not hang up the
      // terminal; dcdLow() reads the carrier instead.
      modes.c_cflag |= CREAD | CLOCAL;
      // HUPCL drops DTR at the last close, and is set only on a device opened by its name, not on
      // a terminal that was passed in.
      if (setting.kind == LinkSetting::Kind::tty) modes.c_cflag |= HUPCL;
      // A read is satisfied by a single byte, with no timer between bytes.
      modes.c_cc[VMIN] = 1;
      modes.c_cc[VTIME] = 0;
      if (setting.baud != 0) cfsetspeed(&modes, speedOf(setting.baud));
      tcsetattr(ends.readFd_, TCSANOW, &modes);
    }
    ends.count_ = Count::exact;
    int lines = 0;
    // A line that cannot report its modem signals, such as a pseudo-terminal, leaves the carrier
    // unknown rather than low.
    ends.dcdKnown_ =
        setting.kind == LinkSetting::Kind::tty && ioctl(ends.readFd_, TIOCMGET, &lines) == 0;
  }
  struct stat written {};
  if (!ends.socket_ && !ends.tty_ && fstat(ends.writeFd_, &written) == 0 &&
      S_ISFIFO(written.st_mode))
    ends.count_ = Count::exact;
  // Non-blocking on the link's own descriptions, so the I/O thread never sits in a write.
  setNonBlocking(ends.readFd_);
  if (ends.writeFd_ != ends.readFd_) setNonBlocking(ends.writeFd_);
  return ends;
}

// The source is left with -1 descriptors and no saved modes, so its destructor neither closes the
// link nor resets the terminal.
LinkEnds::LinkEnds(LinkEnds&& other) noexcept
    : readFd_(std::exchange(other.readFd_, -1)),
      writeFd_(std::exchange(other.writeFd_, -1)),
      socket_(other.socket_),
      tty_(other.tty_),
      dcdKnown_(other.dcdKnown_),
      count_(other.count_),
      savedModes_(std::move(other.savedModes_)) {
  other.savedModes_.clear();
}

// The modes go back before the close, as that needs the open descriptor. A link with one
// descriptor for both ways closes it once.
LinkEnds::~LinkEnds() {
  if (!savedModes_.empty() && readFd_ >= 0) {
    termios modes{};
    std::memcpy(&modes, savedModes_.data(), sizeof modes);
    tcsetattr(readFd_, TCSANOW, &modes);
  }
  if (readFd_ >= 0) close(readFd_);
  if (writeFd_ >= 0 && writeFd_ != readFd_) close(writeFd_);
}

// False also when the lines cannot be read, so a failed query does not count as a lost carrier.
bool LinkEnds::dcdLow() const {
  int lines = 0;
  return ioctl(readFd_, TIOCMGET, &lines) == 0 && (lines & TIOCM_CD) == 0;
}

// May take fewer than `size` bytes, as the link does not block. On a socket whose peer has gone,
// MSG_NOSIGNAL gives an EPIPE error in place of SIGPIPE.
ssize_t LinkEnds::put(const char* bytes, std::size_t size) const {
  return socket_ ? send(writeFd_, bytes, size, MSG_NOSIGNAL) : write(writeFd_, bytes, size);
}

ssize_t LinkEnds::put(const iovec* pieces, int count) const {
  if (!socket_) return writev(writeFd_, pieces, count);
  msghdr message{};
  // sendmsg only reads the pieces; the cast is there because msghdr has no const member for them.
  message.msg_iov = const_cast<iovec*>(pieces);
  message.msg_iovlen = static_cast<std::size_t>(count);
  return sendmsg(writeFd_, &message, MSG_NOSIGNAL);
}

// No value means that the count is unknown, which differs from 0, nothing left.
std::optional<std::size_t> LinkEnds::unread() const {
  if (count_ == Count::none) return std::nullopt;
  // A pipe counts what is in it from either end; a tty and a socket what waits to go.
  int bytes = 0;
  const unsigned long request = tty_ || socket_ ? TIOCOUTQ : FIONREAD;
  if (ioctl(writeFd_, request, &bytes) != 0 || bytes < 0) return std::nullopt;
  return static_cast<std::size_t>(bytes);
}

// Drops what the terminal's driver has queued but not yet sent; on other links it does nothing.
void LinkEnds::discardOutput() const {
  if (tty_) tcflush(writeFd_, TCOFLUSH);
}

// Ends both directions at once, while the descriptor itself stays open until the destructor.
void LinkEnds::shutDown() const {
  if (socket_) shutdown(writeFd_, SHUT_RDWR);
}

// TIOCMBIS and TIOCMBIC change only the bits given, so the other modem lines, such as RTS, keep
// their state.
void LinkEnds::setDtr(bool raised) const {
  int bit = TIOCM_DTR;
  ioctl(readFd_, raised ? TIOCMBIS : TIOCMBIC, &bit);
}

// The break lasts until the call with false; nothing here times it.
void LinkEnds::setBreak(bool on) const {
  ioctl(readFd_, on ? TIOCSBRK : TIOCCBRK);
}

}  // namespace kivo::platform::host
