#pragma once
// The caller's end of each kind of line a BBS starts a door on: a socket pair (standard I/O
// or an inherited handle), a loopback TCP listener the door connects to, a pseudo-terminal
// standing for a serial line. The test reads the door's screen from it and types on it.

#include <chrono>
#include <string>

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
  // Reads until `needle` is among the received bytes, the line closes or time runs out.
  bool readUntil(const std::string& needle, std::chrono::milliseconds limit);
  // Reads until the line closes or time runs out; true when it closed.
  bool readToEnd(std::chrono::milliseconds limit);
  void send(const std::string& bytes);
  const std::string& received() const { return received_; }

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

// The received bytes without telnet commands (IAC and what follows it) and with doubled IACs
// as one.
std::string withoutTelnetCommands(const std::string& bytes);

// True when every byte belongs to a well-formed UTF-8 character.
bool isValidUtf8(const std::string& bytes);

}  // namespace kivo::testing
