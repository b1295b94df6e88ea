#include "platform/host/watch_server.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host/private_directory.h"

namespace kivo::platform::host {

namespace {

constexpr int listenBacklog = 8;
constexpr std::size_t receiveChunk = 4096;
// Names tried before giving up: another process holding each of them is no accident.
constexpr int nameTries = 16;

bool fillAddress(const std::string& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// A name in the held directory as a path, for the calls that take no directory descriptor
// (bind, connect); short whatever the directory's own path.
std::string pathIn(int directoryFd, const std::string& name) {
  return "/proc/self/fd/" + std::to_string(directoryFd) + "/" + name;
}

// "kivo-<pid>-<8 random hex digits>.sock": nobody can hold a coming door's name in advance.
std::string socketNameOf(pid_t pid) {
  std::uint32_t random = 0;
  if (getrandom(&random, sizeof random, 0) != sizeof random) random = 0;
  static constexpr char hex[] = "0123456789abcdef";
  std::string name = "kivo-" + std::to_string(pid) + "-";
  // Eight digits from the top nibble down keep leading zeros: 0x2A gives "0000002a".
  for (int shift = 28; shift >= 0; shift -= 4) name += hex[(random >> shift) & 0xF];
  return name + ".sock";
}

// Whether a door listens at `path` (a connection is taken at once or queued).
bool someoneListens(const std::string& path) {
  sockaddr_un address;
  if (!fillAddress(path, address)) return false;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const int result = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  // EAGAIN means the listener's queue is full, so it is alive; a socket file whose door has ended
  // refuses the connection instead.
  const bool live = result == 0 || errno == EAGAIN || errno == EINPROGRESS;
  close(fd);
  return live;
}

std::string currentDirectory() {
  std::vector<char> buffer(4096);
  if (getcwd(buffer.data(), buffer.size()) == nullptr) return {};
  return buffer.data();
}

std::string linkTarget(int directoryFd, const std::string& name) {
  std::vector<char> buffer(4096);
  const ssize_t length = readlinkat(directoryFd, name.c_str(), buffer.data(), buffer.size() - 1);
  if (length < 0) return {};
  return std::string(buffer.data(), static_cast<std::size_t>(length));
}

}  // namespace

std::unique_ptr<WatchServer> WatchServer::open(const std::string& directory, TextScreen& screen,
                                               HostWaiter& waiter, KeySink keys,
                                               std::string& error) {
  const int directoryFd = openPrivateDirectory(directory, "watching", error);
  if (directoryFd < 0) return nullptr;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = std::string("socket: ") + std::strerror(errno);
    close(directoryFd);
    return nullptr;
  }
  // A name of its own: one taken is tried again under another, and nothing found at a name
  // is ever removed.
  std::string name;
  int bound = -1;
  sockaddr_un address;
  for (int tries = 0; tries < nameTries; ++tries) {
    name = socketNameOf(getpid());
    // A watcher connects by the name the sysop sees: that must fit a socket address too.
    if (!fillAddress(directory + "/" + name, address) ||
        !fillAddress(pathIn(directoryFd, name), address)) {
      error = directory + "/" + name + ": the path is too long for a socket";
      close(fd);
      close(directoryFd);
      return nullptr;
    }
    bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    if (bound == 0 || errno != EADDRINUSE) break;
  }
  const std::string path = directory + "/" + name;
  if (bound != 0) {
    error = path + ": " + std::strerror(errno);
    close(fd);
    close(directoryFd);
    return nullptr;
  }
  // Nobody can connect before listen(): the mode is 0600 by then.
  if (fchmodat(directoryFd, name.c_str(), 0600, 0) != 0 || listen(fd, listenBacklog) != 0) {
    error = path + ": " + std::strerror(errno);
    close(fd);
    unlinkat(directoryFd, name.c_str(), 0);
    close(directoryFd);
    return nullptr;
  }
  return std::unique_ptr<WatchServer>(
      new WatchServer(directoryFd, name, path, fd, screen, waiter, std::move(keys)));
}

WatchServer::WatchServer(int directoryFd, std::string socketName, std::string socketPath,
                         int listenFd, TextScreen& screen, HostWaiter& waiter, KeySink keys)
    : directoryFd_(directoryFd),
      socketName_(std::move(socketName)),
      socketPath_(std::move(socketPath)),
      listenFd_(listenFd),
      screen_(screen),
      waiter_(waiter),
      keys_(std::move(keys)) {
  waiter_.addWakeSource(listenFd_, [this] { acceptWatchers(); });
}

WatchServer::~WatchServer() {
  for (Watcher& watcher : watchers_)
    if (watcher.fd >= 0) detach(watcher);
  waiter_.removeBeforeBlocking(this);
  waiter_.removeWakeSource(listenFd_);
  close(listenFd_);
  unlinkat(directoryFd_, socketName_.c_str(), 0);
  unlinkNodeName();
  close(directoryFd_);
}

std::size_t WatchServer::watcherCount() const {
  std::size_t count = 0;
  for (const Watcher& watcher : watchers_)
    if (watcher.fd >= 0) ++count;
  return count;
}

// Accepts until the queue is empty, so one wake can serve several watchers. An interrupted call or
// a connection dropped while queued moves on to the next.
void WatchServer::acceptWatchers() {
  for (;;) {
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;  // none left (or out of descriptors: the rest wait in the backlog)
    }
    ucred peer{};
    socklen_t length = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 ||
        !watch::watcherAllowed(peer.uid, geteuid())) {
      close(fd);
      continue;
    }
    attach(fd);
  }
}

// A descriptor below zero marks a slot as free; null means that all are taken.
WatchServer::Watcher* WatchServer::freeSlot() {
  for (Watcher& watcher : watchers_)
    if (watcher.fd < 0) return &watcher;
  return nullptr;
}

void WatchServer::attach(int fd) {
  Watcher* free = freeSlot();
  if (free == nullptr) {
    // Watchers that left since the last wait still hold their places: let them go first.
    for (Watcher& watcher : watchers_)
      if (watcher.fd >= 0) receive(watcher);
    free = freeSlot();
  }
  if (free == nullptr) {
    close(fd);
    return;
  }
  const bool first = watcherCount() == 0;
  Watcher& watcher = *free;
  watcher.fd = fd;
  if (!watcher.shown) watcher.shown = std::make_unique<watch::ScreenImage>();
  *watcher.shown = watch::imageOf(screen_);
  queue(watcher, watch::encodeHello({static_cast<std::uint32_t>(getpid()),
                                     static_cast<std::uint8_t>(nodeNumber_), currentDirectory()}));
  queue(watcher, watch::encodeScreen(*watcher.shown));
  waiter_.addWakeSource(fd, [this, &watcher] { receive(watcher); });
  if (first) waiter_.addBeforeBlocking(this, [this] { publish(); });
  flush(watcher);
}

void WatchServer::detach(Watcher& watcher) {
  waiter_.removeWakeSource(watcher.fd);
  close(watcher.fd);
  watcher.fd = -1;
  watcher.pending.clear();
  watcher.sent = 0;
  watcher.input.clear();
  watcher.behind = false;
  watcher.wantsStatus = false;
  watcher.shownStatus.reset();
  if (watcherCount() == 0) waiter_.removeBeforeBlocking(this);
}

void WatchServer::receive(Watcher& watcher) {
  std::array<std::uint8_t, receiveChunk> chunk;
  for (;;) {
    const ssize_t got = recv(watcher.fd, chunk.data(), chunk.size(), MSG_DONTWAIT);
    if (got > 0) {
      watcher.input.feed(std::span(chunk).first(static_cast<std::size_t>(got)));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    // Detached, or gone: what it sent before still counts.
    while (auto frame = watcher.input.next()) take(watcher, *frame);
    detach(watcher);
    return;
  }
  while (auto frame = watcher.input.next()) take(watcher, *frame);
}

// Only queued: it goes out with the update before the door's next wait, and a watcher that
// is leaving is not detached from in here.
void WatchServer::take(Watcher& watcher, const watch::Frame& frame) {
  if (frame.type == watch::frameType::keys && keys_) keys_(frame.payload);
  if (frame.type == watch::frameType::statusWanted && status_ && !watcher.wantsStatus) {
    watcher.wantsStatus = true;
    sendStatus(watcher, status_());
  }
}

void WatchServer::sendStatus(Watcher& watcher, const watch::Status& status) {
  queue(watcher, watch::encodeStatus(status));
  if (!watcher.behind) watcher.shownStatus = status;  // else sent again with the whole screen
}

// Adds a message whole or not at all, so a frame is not cut. Past pendingLimit the message is
// dropped and `behind` is set, which makes publish() send a whole screen once the backlog is gone.
void WatchServer::queue(Watcher& watcher, const std::vector<std::uint8_t>& bytes) {
  if (watcher.sent == watcher.pending.size()) {
    watcher.pending.clear();
    watcher.sent = 0;
  }
  if (watcher.pending.size() - watcher.sent + bytes.size() > pendingLimit) {
    watcher.behind = true;
    return;
  }
  watcher.pending.insert(watcher.pending.end(), bytes.begin(), bytes.end());
}

// False means the watcher was detached and its slot must not be used further; true may still leave
// bytes pending when the socket is full.
bool WatchServer::flush(Watcher& watcher) {
  while (watcher.sent < watcher.pending.size()) {
    const ssize_t sent = send(watcher.fd, watcher.pending.data() + watcher.sent,
                              watcher.pending.size() - watcher.sent, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent > 0) {
      watcher.sent += static_cast<std::size_t>(sent);
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    detach(watcher);
    return false;
  }
  watcher.pending.clear();
  watcher.sent = 0;
  return true;
}

void WatchServer::publish() {
  std::optional<watch::Status> status;
  for (Watcher& watcher : watchers_) {
    if (watcher.fd < 0 || !flush(watcher)) continue;
    if (watcher.sent < watcher.pending.size()) {
      watcher.behind = true;  // the last update is still on its way: this one is dropped
      continue;
    }
    bool queued = false;
    if (watcher.behind) {
      watcher.behind = false;
      watcher.shownStatus.reset();
      *watcher.shown = watch::imageOf(screen_);
      queue(watcher, watch::encodeScreen(*watcher.shown));
      queued = true;
    } else {
      // Made in the buffer that goes out: flushed, it is empty and keeps its room.
      queued = watch::appendChanges(*watcher.shown, screen_, watcher.pending);
    }
    if (watcher.wantsStatus && status_) {
      if (!status) status = status_();
      if (watcher.shownStatus != status) {
        sendStatus(watcher, *status);
        queued = true;
      }
    }
    if (queued) flush(watcher);
  }
}

void WatchServer::nameNode(int nodeNumber) {
  if (nodeNumber == nodeNumber_) return;
  unlinkNodeName();
  nodeNumber_ = nodeNumber;
  const std::string name = "node" + std::to_string(nodeNumber);
  if (heldByAnotherDoor(name)) return;
  const std::string temporary = "." + socketName_ + ".node";
  unlinkat(directoryFd_, temporary.c_str(), 0);
  if (symlinkat(socketName_.c_str(), directoryFd_, temporary.c_str()) != 0) return;
  if (renameat(directoryFd_, temporary.c_str(), directoryFd_, name.c_str()) != 0) {
    unlinkat(directoryFd_, temporary.c_str(), 0);
    return;
  }
  nodeName_ = name;
  const auto hello =
      watch::encodeHello({static_cast<std::uint32_t>(getpid()),
                          static_cast<std::uint8_t>(nodeNumber_), currentDirectory()});
  for (Watcher& watcher : watchers_)
    if (watcher.fd >= 0) {
      queue(watcher, hello);
      flush(watcher);
    }
}

bool WatchServer::heldByAnotherDoor(const std::string& name) const {
  // Only a door of this user listening on a socket of a door's name in this directory: a
  // link to anything else, or to a socket of anybody else, is not trusted and is replaced.
  const std::string target = linkTarget(directoryFd_, name);
  if (target.empty() || target == socketName_ || target.find('/') != std::string::npos ||
      !target.starts_with("kivo-") || !target.ends_with(".sock"))
    return false;
  struct stat status {};
  if (fstatat(directoryFd_, target.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISSOCK(status.st_mode) || status.st_uid != geteuid())
    return false;
  return someoneListens(pathIn(directoryFd_, target));
}

void WatchServer::unlinkNodeName() {
  if (nodeName_.empty()) return;
  if (linkTarget(directoryFd_, nodeName_) == socketName_)
    unlinkat(directoryFd_, nodeName_.c_str(), 0);
  nodeName_.clear();
}

}  // namespace kivo::platform::host
