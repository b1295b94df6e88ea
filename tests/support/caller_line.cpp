/*
 * Plays the caller for a door running as a real child process. DoorLine prepares the line, names
 * it in KIVO_COM1, starts the child and then takes the caller's end, through which a test reads
 * and types. CallerEnd owns its descriptors and gathers what it reads in one growing buffer that
 * searches run over. Descriptors are made close-on-exec, because a stray copy in another process
 * would keep a line open after its owner hung up. Two helpers check the received bytes: one strips
 * telnet commands, the other validates UTF-8.
 */
#include "support/caller_line.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>

namespace kivo::testing {

namespace {

// Clamped at 0 because poll takes a negative timeout as "wait forever"; a deadline already past
// thus makes one check without waiting.
int remainingMs(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

CallerEnd::~CallerEnd() {
  for (int fd : {fd_, writeFd_})
    if (fd >= 0) close(fd);
}

// The source is left with -1 in both places, so its destructor closes nothing and each descriptor
// keeps a single owner.
CallerEnd::CallerEnd(CallerEnd&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      writeFd_(std::exchange(other.writeFd_, -1)),
      received_(std::move(other.received_)) {}

CallerEnd& CallerEnd::operator=(CallerEnd&& other) noexcept {
  // Without this check a self-move would close the descriptors and then keep their dead numbers.
  if (this != &other) {
    for (int fd : {fd_, writeFd_})
      if (fd >= 0) close(fd);
    fd_ = std::exchange(other.fd_, -1);
    writeFd_ = std::exchange(other.writeFd_, -1);
    received_ = std::move(other.received_);
  }
  return *this;
}

bool CallerEnd::readUntil(const std::string& needle, std::chrono::milliseconds limit,
                          std::size_t from, int times) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // Counting comes before polling, so text received earlier satisfies the call at once. The whole
  // buffer is searched again after each read, which finds a needle split between two reads. The
  // deadline is shared by all rounds, so a slow trickle of bytes cannot extend the limit.
  while (count(needle, from) < times) {
    pollfd polled{fd_, POLLIN, 0};
    if (poll(&polled, 1, remainingMs(deadline)) <= 0) return false;
    char bytes[4096];
    const ssize_t got = read(fd_, bytes, sizeof bytes);
    if (got <= 0) return false;
    received_.append(bytes, static_cast<std::size_t>(got));
  }
  return true;
}

bool CallerEnd::readToEnd(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    pollfd polled{fd_, POLLIN, 0};
    // poll also reports a hang-up that was not asked for, so a closed line reaches the read below
    // instead of running out the time.
    if (poll(&polled, 1, remainingMs(deadline)) <= 0) return false;
    char bytes[4096];
    const ssize_t got = read(fd_, bytes, sizeof bytes);
    if (got <= 0) return true;  // end of file, or EIO once a pty's other side is gone
    received_.append(bytes, static_cast<std::size_t>(got));
  }
}

void CallerEnd::send(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // A write may take only part of the bytes, so the loop carries on from what was accepted. An
    // error ends the sending without a report.
    const ssize_t put =
        write(writeFd_ >= 0 ? writeFd_ : fd_, bytes.data() + done, bytes.size() - done);
    if (put <= 0) return;
    done += static_cast<std::size_t>(put);
  }
}

void CallerEnd::hangUp() {
  // Goes through pointers so that the members themselves become -1; a second hang-up or the
  // destructor then finds nothing to close.
  for (int* fd : {&fd_, &writeFd_}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

int CallerEnd::count(const std::string& needle, std::size_t from) const {
  int found = 0;
  // Continues after the end of each match, so overlaps are not counted: "aa" occurs twice in
  // "aaaa".
  for (std::size_t at = received_.find(needle, from); at != std::string::npos;
       at = received_.find(needle, at + needle.size()))
    ++found;
  return found;
}

SocketPair::SocketPair() {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) std::abort();
  door = pair[0];
  caller = CallerEnd(pair[1]);
}

void SocketPair::closeDoorEnd() {
  if (door >= 0) close(door);
  // Marks the end as closed, since the destructor calls this again after DoorLine::start has done
  // so.
  door = -1;
}

PseudoTerminal::PseudoTerminal() {
  int master = -1;
  char name[256];
  if (openpty(&master, &slave, name, nullptr, nullptr) != 0) std::abort();
  // openpty takes no close-on-exec flag, so it is set on both sides afterwards.
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);
  device = name;
  caller = CallerEnd(master);
}

PseudoTerminal::~PseudoTerminal() {
  if (slave >= 0) close(slave);
}

LoopbackListener::LoopbackListener() {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The zeroed address leaves the port at 0, which asks the system for a free one; getsockname
  // then reads back the port chosen.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      listen(fd_, 1) != 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    std::abort();
  port_ = ntohs(address.sin_port);
}

LoopbackListener::~LoopbackListener() {
  if (fd_ >= 0) close(fd_);
}

CallerEnd LoopbackListener::accept(std::chrono::milliseconds limit) {
  pollfd polled{fd_, POLLIN, 0};
  if (poll(&polled, 1, static_cast<int>(limit.count())) <= 0) return CallerEnd();
  // A failed accept4 returns -1, which gives the same empty end as a timeout.
  return CallerEnd(accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC));
}

// Listener and terminal must exist before start, which writes their port or device name into the
// door's setting.
DoorLine::DoorLine(Link link, bool telnet) : link_(link), telnet_(telnet) {
  if (link == Link::tcp || link == Link::tcpByName)
    listener_ = std::make_unique<LoopbackListener>();
  if (link == Link::tty) serial_ = std::make_unique<PseudoTerminal>();
}

DoorLine::~DoorLine() {
  caller_.hangUp();
  door_.reset();
}

bool DoorLine::start(ChildProcess::Options options) {
  std::string setting;
  // Declared outside the switch because the door's end has to stay open until the child has been
  // created.
  std::optional<SocketPair> socket;
  switch (link_) {
    case Link::stdio:
      setting = "stdio";
      break;
    case Link::fd:
      socket.emplace();
      options.extraFd = socket->door;
      setting = "fd:3";
      break;
    case Link::tcp:
      setting = "tcp:127.0.0.1:" + std::to_string(listener_->port());
      break;
    case Link::tcpByName:
      setting = "tcp:localhost:" + std::to_string(listener_->port());
      break;
    case Link::tty:
      setting = "tty:" + serial_->device + ":38400";
      break;
  }
  options.environment["KIVO_COM1"] = setting + (telnet_ ? ",telnet" : "");
  door_ = std::make_unique<ChildProcess>(options);
  switch (link_) {
    case Link::stdio:
      // Close-on-exec, so that a door started later holds no end of this one's pipes.
      caller_ = CallerEnd(fcntl(door_->stdoutFd(), F_DUPFD_CLOEXEC, 0),
                          fcntl(door_->stdinFd(), F_DUPFD_CLOEXEC, 0));
      break;
    case Link::fd:
      // The test's copy of the door's end must go, or the caller would never see end of file when
      // the door exits.
      socket->closeDoorEnd();
      caller_ = std::move(socket->caller);
      break;
    case Link::tcp:
    case Link::tcpByName:
      caller_ = listener_->accept(std::chrono::seconds(20));
      break;
    case Link::tty:
      caller_ = std::move(serial_->caller);
      break;
  }
  return caller_.fd() >= 0;
}

void DoorLine::hangUp() {
  // The caller holds duplicates of these pipes, and a pipe closes only with its last copy, so both
  // sets have to go.
  if (link_ == Link::stdio) {
    door_->closeStdin();
    door_->closeStdout();
  }
  caller_.hangUp();
}

std::string withoutTelnetCommands(const std::string& bytes) {
  std::string data;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte != 255) {
      data += bytes[i];
      continue;
    }
    // An IAC as the very last byte has no command after it and is dropped.
    if (i + 1 >= bytes.size()) break;
    const auto command = static_cast<unsigned char>(bytes[i + 1]);
    // A doubled 255 is one data byte. Otherwise the index skips the command, and the loop's own
    // step passes its last byte: 'A' 255 253 1 'B' gives "AB".
    if (command == 255) {
      data += bytes[i];
      ++i;
    } else if (command >= 251 && command <= 254) {
      i += 2;  // WILL, WONT, DO, DONT and their option
    } else if (command == 250) {
      while (i + 1 < bytes.size() && !(bytes[i] == '\xff' && bytes[i + 1] == '\xf0')) ++i;
      ++i;  // a subnegotiation up to IAC SE
    } else {
      ++i;
    }
  }
  return data;
}

bool isValidUtf8(const std::string& bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    std::size_t length = 1;
    // `least` is the smallest value that needs this length, used to refuse overlong forms: C0 80
    // decodes to 0, below 0x80.
    char32_t codePoint = lead, least = 0;
    if (lead >= 0x80) {
      if ((lead & 0xE0) == 0xC0)
        length = 2, codePoint = lead & 0x1F, least = 0x80;
      else if ((lead & 0xF0) == 0xE0)
        length = 3, codePoint = lead & 0x0F, least = 0x800;
      else if ((lead & 0xF8) == 0xF0)
        length = 4, codePoint = lead & 0x07, least = 0x10000;
      else
        return false;
      if (i + length > bytes.size()) return false;
      for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(bytes[i + k]);
        if ((next & 0xC0) != 0x80) return false;
        // Each following byte adds six bits: E2 82 AC goes from 0x02 through 0x82 to 0x20AC.
        codePoint = codePoint << 6 | (next & 0x3F);
      }
      // Surrogate halves are refused as well, so ED A0 80, which decodes to 0xD800, is invalid.
      if (codePoint < least || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return false;
    }
    i += length;
  }
  return true;
}

}  // namespace kivo::testing
