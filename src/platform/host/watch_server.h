#pragma once
// The door's side of sysop watch (KIVO_WATCH=DIR): a Unix-domain socket
// DIR/kivo-<pid>-<random>.sock, mode 0600, that the door's own user or root may attach to, in
// a directory of the door's user (or root's) that nobody else may write. The socket is named
// after the process because the door learns its node number only from USERON.BBS, long after
// it starts; once the number is known, DIR/node<N> links to the socket.
//
// A watcher gets the whole screen on attach and then the cells changed since, at most once
// per wait of the door; its keys go to the local keyboard. Sockets never block the door: a
// watcher that has not taken its last update gets none until it has, and then the whole
// screen. A watcher that asks for the session's status gets it then and whenever it has
// changed at a wait. With nobody attached nothing is done per tick.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/host/host_waiter.h"
#include "platform/host/watch_protocol.h"
#include "platform/text_screen.h"

namespace kivo::platform::host {

class WatchServer {
 public:
  static constexpr std::size_t maxWatchers = 8;
  // Beyond this much unsent output a watcher is behind: its updates are dropped.
  static constexpr std::size_t pendingLimit = 16 * 1024;

  using KeySink = std::function<void(std::span<const std::uint8_t>)>;
  // Asked only while a watcher wants the status, at most once per wait.
  using StatusSource = std::function<watch::Status()>;

  // Null when the socket cannot be set up; `error` then says why.
  static std::unique_ptr<WatchServer> open(const std::string& directory, TextScreen& screen,
                                           HostWaiter& waiter, KeySink keys, std::string& error);
  ~WatchServer();
  WatchServer(const WatchServer&) = delete;
  WatchServer& operator=(const WatchServer&) = delete;

  const std::string& socketPath() const { return socketPath_; }
  // DIR/node<N> made to point at the socket, unless a live door of this user holds that name.
  void nameNode(int nodeNumber);
  std::size_t watcherCount() const;
  void setStatusSource(StatusSource source) { status_ = std::move(source); }

  // Sends each watcher what changed; runs before every wait while anybody watches.
  void publish();

 private:
  struct Watcher {
    int fd = -1;
    std::vector<std::uint8_t> pending;
    std::size_t sent = 0;  // of `pending`
    watch::FrameDecoder input;
    // Apart from the slot, made at its first attach: the slots a wait looks through stay
    // within a page.
    std::unique_ptr<watch::ScreenImage> shown;
    bool behind = false;
    bool wantsStatus = false;
    std::optional<watch::Status> shownStatus;
  };

  WatchServer(int directoryFd, std::string socketName, std::string socketPath, int listenFd,
              TextScreen& screen, HostWaiter& waiter, KeySink keys);
  void acceptWatchers();
  Watcher* freeSlot();
  void attach(int fd);
  void detach(Watcher& watcher);
  void receive(Watcher& watcher);
  void take(Watcher& watcher, const watch::Frame& frame);
  void sendStatus(Watcher& watcher, const watch::Status& status);
  void queue(Watcher& watcher, const std::vector<std::uint8_t>& bytes);
  bool flush(Watcher& watcher);  // false when the watcher is gone
  void unlinkNodeName();
  bool heldByAnotherDoor(const std::string& name) const;

  // The directory as checked: every name below is made, read and removed through it.
  int directoryFd_ = -1;
  std::string socketName_;
  std::string socketPath_;  // as the sysop names it: DIR/socketName_
  std::string nodeName_;    // node<N> once made
  int nodeNumber_ = 0;
  int listenFd_ = -1;
  TextScreen& screen_;
  HostWaiter& waiter_;
  KeySink keys_;
  StatusSource status_;
  std::array<Watcher, maxWatchers> watchers_{};
};

}  // namespace kivo::platform::host
