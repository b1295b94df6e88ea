#pragma once
// The caller's end of each kind of line a BBS starts a door on: a socket pair (standard I/O
// or an inherited handle), a loopback TCP listener the door connects to, a pseudo-terminal
// standing for a serial line. The test reads the door's screen from it and types on it.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "support/child_process.h"

namespace kivo::testing {

// One end of a line, owned: what the caller reads and types.
class CallerEnd {
 public:
  CallerEnd() = default;
  explicit CallerEnd(int fd) : fd_(fd) {}
  // A line of two pipes: the door's standard output to read, its standard input to type on.
  CallerEnd(int readFd, int writeFd) : fd_(readFd), writeFd_(writeFd) {}
  ~CallerEnd();
  CallerEnd(CallerEnd&& other) noexcept;
  CallerEnd& operator=(CallerEnd&& other) noexcept;

  int fd() const { return fd_; }
  // Reads until `needle` shows up `times` times from `from` on among the received bytes, the
  // line closes or time runs out.
  bool readUntil(const std::string& needle, std::chrono::milliseconds limit, std::size_t from = 0,
                 int times = 1);
  // Reads until the line closes or time runs out; true when it closed.
  bool readToEnd(std::chrono::milliseconds limit);
  void send(const std::string& bytes);
  // The caller hangs up: this end closes, what it received stays.
  void hangUp();
  const std::string& received() const { return received_; }
  // How often `needle` was received from `from` on.
  int count(const std::string& needle, std::size_t from = 0) const;

 private:
  int fd_ = -1;
  int writeFd_ = -1;  // when typing goes elsewhere than fd_
  std::string received_;
};

// A connected pair of stream sockets, both close-on-exec: `door` is handed to the program
// (ChildProcess::Options::extraFd, or its standard I/O), `caller` stays with the test.
struct SocketPair {
  SocketPair();
  int door = -1;
  CallerEnd caller;
  void closeDoorEnd();
  ~SocketPair() { closeDoorEnd(); }
};

// A pseudo-terminal: the door opens `device` (its serial line), the test holds the master.
struct PseudoTerminal {
  PseudoTerminal();
  ~PseudoTerminal();
  std::string device;
  int slave = -1;  // kept open so that the master reads until the test is done
  CallerEnd caller;
};

// A TCP listener on 127.0.0.1 at a port the system picks.
class LoopbackListener {
 public:
  LoopbackListener();
  ~LoopbackListener();
  int port() const { return port_; }
  // The next connection; an end without a descriptor when none came in time.
  CallerEnd accept(std::chrono::milliseconds limit);

 private:
  int fd_ = -1;
  int port_ = 0;
};

// The kinds of line a BBS starts a door on, as the door's COM1 setting names them.
// tcpByName: the door connects to "localhost", a name it must look up, not an address.
enum class Link { stdio, fd, tcp, tcpByName, tty };

// A door started on one line with the test as the caller: KIVO_COM1 names the line (with
// ",telnet" when the BBS speaks telnet on it), and the caller's end is taken once the door runs.
class DoorLine {
 public:
  DoorLine(Link link, bool telnet);
  ~DoorLine();

  // Starts the door with `options` plus the line; false when the caller's end did not come
  // (a TCP door that never connected).
  bool start(ChildProcess::Options options);
  ChildProcess& door() { return *door_; }
  CallerEnd& caller() { return caller_; }
  // The caller's end goes away; on standard I/O that is the door's pipes.
  void hangUp();
  // What the caller's Enter key sends on this line: CR NUL under telnet.
  std::string enter() const { return telnet_ ? std::string("\r\0", 2) : "\r"; }
  bool telnet() const { return telnet_; }
  // The BBS's listener of a TCP line, to see whether the door called again.
  LoopbackListener* listener() { return listener_.get(); }

 private:
  Link link_;
  bool telnet_;
  std::unique_ptr<LoopbackListener> listener_;
  std::unique_ptr<PseudoTerminal> serial_;
  std::unique_ptr<ChildProcess> door_;
  CallerEnd caller_;
};

// The received bytes without telnet commands (IAC and what follows it) and with doubled IACs
// as one.
std::string withoutTelnetCommands(const std::string& bytes);

// True when every byte belongs to a well-formed UTF-8 character.
bool isValidUtf8(const std::string& bytes);

}  // namespace kivo::testing
