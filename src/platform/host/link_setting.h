#pragma once
// How a FOSSIL port reaches its caller: the setting that names the link, and the link opened
// from it. A tty taken over runs raw and is given back in the modes it had.

#include <sys/types.h>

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
  std::vector<unsigned char> savedModes_;  // the termios of a tty taken over
};

}  // namespace kivo::platform::host
