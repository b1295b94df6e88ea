#include "platform/host/watch_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>

namespace kivo::platform::host {

namespace {

constexpr int sendWaitMilliseconds = 1000;

}  // namespace

std::unique_ptr<WatchClient> WatchClient::connect(const std::string& path, std::string& error) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    error = path + ": the path is too long for a socket";
    return nullptr;
  }
  // The length check above leaves room for the terminating zero copied here.
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  // The socket stays blocking so that connect() finishes here; later reads and writes pass
  // MSG_DONTWAIT instead.
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = std::string("socket: ") + std::strerror(errno);
    return nullptr;
  }
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    error = path + ": " + std::strerror(errno);
    close(fd);
    return nullptr;
  }
  // The sysop's keys go only to a door of the sysop's own user (or root's): whoever listens
  // at a name in a shared directory may be somebody else.
  ucred door{};
  socklen_t length = sizeof door;
  // For the connecting side, Linux reports the credentials the listener had at listen().
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &door, &length) != 0) {
    error = path + ": " + std::strerror(errno);
    close(fd);
    return nullptr;
  }
  if (door.uid != geteuid() && door.uid != 0) {
    error = path + ": not watched: the door listening there runs as user " +
            std::to_string(door.uid) + ", not as you or root";
    close(fd);
    return nullptr;
  }
  return std::unique_ptr<WatchClient>(new WatchClient(fd));
}

WatchClient::~WatchClient() {
  close(fd_);
}

bool WatchClient::update() {
  if (closed_) return false;
  std::array<std::uint8_t, 8192> chunk;
  for (;;) {
    const ssize_t got = recv(fd_, chunk.data(), chunk.size(), MSG_DONTWAIT);
    if (got > 0) {
      input_.feed(std::span(chunk).first(static_cast<std::size_t>(got)));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    closed_ = true;
    break;
  }
  while (auto frame = input_.next()) {
    if (frame->type == watch::frameType::hello) {
      hello_ = watch::helloOf(*frame);
      if (!hello_) closed_ = true;
    } else if (frame->type == watch::frameType::status) {
      status_ = watch::statusOf(*frame);
      if (!status_) closed_ = true;
    } else if (watch::applyFrame(*frame, screen_)) {
      ++frames_;
      if (frame->type == watch::frameType::screen) ++screens_;
    } else {
      closed_ = true;
    }
  }
  return !closed_;
}

bool WatchClient::waitAndUpdate(int milliseconds) {
  pollfd polled{fd_, POLLIN, 0};
  // A timeout or an interrupted poll needs no case of its own: update() takes whatever is there,
  // even nothing.
  if (!closed_) poll(&polled, 1, milliseconds);
  return update();
}

bool WatchClient::sendKeys(std::span<const std::uint8_t> keys) {
  return sendAll(watch::encodeKeys(keys));
}

bool WatchClient::askForStatus() {
  return sendAll(watch::encodeStatusWanted());
}

bool WatchClient::sendAll(const std::vector<std::uint8_t>& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n =
        send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd polled{fd_, POLLOUT, 0};
      if (poll(&polled, 1, sendWaitMilliseconds) > 0) continue;
    }
    return false;
  }
  return true;
}

}  // namespace kivo::platform::host
