#pragma once
// How a FOSSIL port reaches its caller: the setting that names the link, and the link opened
// from it. A tty taken over runs raw and is given back in the modes it had.

#include <sys/types.h>
#include <sys/uio.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivo::platform::host {

struct LinkSetting {
  enum class Kind : std::uint8_t { stdio, fd, tcp, tty };
  Kind kind = Kind::stdio;
  int fd = -1;       // fd:N
  std::string host;  // tcp:HOST:PORT
  std::string port;
  std::string device;   // tty:DEVICE[:BAUD]
  unsigned baud = 0;    // 0 leaves the device's speed alone
  bool telnet = false;  // ,telnet
  bool utf8 = false;    // ,utf8
};

// "stdio", "fd:N", "tcp:HOST:PORT", "tty:DEVICE[:BAUD]", each optionally followed by
// ",telnet" and ",utf8" (in either order, each once). Nothing for anything else.
std::optional<LinkSetting> parseLinkSetting(std::string_view text);

// The descriptors of an open link, both non-blocking and closed on exec, and what the line
// is. Owns them: closing restores a tty's modes first.
class LinkEnds {
 public:
  // Nothing when the link cannot be opened.
  static std::optional<LinkEnds> open(const LinkSetting& setting);
  LinkEnds(LinkEnds&& other) noexcept;
  LinkEnds& operator=(LinkEnds&&) = delete;
  LinkEnds(const LinkEnds&) = delete;
  ~LinkEnds();

  int readFd() const { return readFd_; }
  int writeFd() const { return writeFd_; }
  bool tty() const { return tty_; }
  // A serial device whose modem lines say whether the caller is there.
  bool dcdKnown() const { return dcdKnown_; }
  // DCD is low (only for a line whose DCD is known).
  bool dcdLow() const;

  // Writes what the line takes now (a socket never raises SIGPIPE); as write(2) answers.
  ssize_t put(const char* bytes, std::size_t size) const;
  // The same for bytes in pieces, written as one.
  ssize_t put(const iovec* pieces, int count) const;
  // What the kernel holds of the output written that the caller has not taken: a pipe's
  // unread bytes, a tty's output queue, a socket's send queue (a socket pair's in the memory
  // it takes, a little more than its bytes). Nothing where the line counts nothing.
  std::optional<std::size_t> unread() const;
  bool counts() const { return count_ != Count::none; }
  // The count proved none: it failed, or it is a pseudo-terminal's, of nothing when full.
  void forgetCount() { count_ = Count::none; }
  // How much the caller may take before the count shows it: a pipe and a serial port count
  // byte by byte; a socket frees what it holds a segment or a buffer at once, up to a
  // loopback TCP segment, and a line that counts nothing shows only what the kernel takes.
  std::size_t unseenTake() const { return count_ == Count::exact ? 0 : largestUnseenTake; }
  static constexpr std::size_t largestUnseenTake = 65536;
  // Drops what the kernel still holds for the caller, where a line can (a tty).
  void discardOutput() const;
  // Ends a socket's connection both ways; nothing for other lines.
  void shutDown() const;
  void setDtr(bool raised) const;
  void setBreak(bool on) const;

 private:
  LinkEnds() = default;

  int readFd_ = -1, writeFd_ = -1;
  bool socket_ = false;
  bool tty_ = false;
  bool dcdKnown_ = false;
  // How the kernel counts what it holds for the caller: byte by byte, coarsely, or not.
  enum class Count : std::uint8_t { none, exact, coarse };
  Count count_ = Count::none;
  std::vector<unsigned char> savedModes_;  // the termios of a tty taken over
};

}  // namespace kivo::platform::host
