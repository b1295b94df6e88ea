#pragma once
// The watcher's side of a door's watch socket: the hello and the screen as the door last sent
// them, and keys sent back. kivo-watch and the tests attach with it.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/host/watch_protocol.h"

namespace kivo::platform::host {

class WatchClient {
 public:
  // Null when nobody listens at `path`, when it is refused, or when the door listening there
  // is neither this user's nor root's; `error` then says why.
  static std::unique_ptr<WatchClient> connect(const std::string& path, std::string& error);
  ~WatchClient();
  WatchClient(const WatchClient&) = delete;
  WatchClient& operator=(const WatchClient&) = delete;

  int fd() const { return fd_; }

  // Takes what the door has sent, without waiting. False once the door has closed the
  // connection (or sent what no door sends).
  bool update();
  // Waits up to `milliseconds` for the door to send something, then update().
  bool waitAndUpdate(int milliseconds);

  const std::optional<watch::Hello>& hello() const { return hello_; }
  // The session's status, once asked for and sent; a door older than the status never sends it.
  const std::optional<watch::Status>& status() const { return status_; }
  bool askForStatus();
  bool hasScreen() const { return screens_ > 0; }
  const watch::ScreenImage& screen() const { return screen_; }
  // Screen and change frames applied so far; whole screens among them.
  std::size_t framesApplied() const { return frames_; }
  std::size_t screensApplied() const { return screens_; }

  bool sendKeys(std::span<const std::uint8_t> keys);

 private:
  bool sendAll(const std::vector<std::uint8_t>& bytes);
  explicit WatchClient(int fd) : fd_(fd) {}

  int fd_;
  bool closed_ = false;
  watch::FrameDecoder input_;
  std::optional<watch::Hello> hello_;
  std::optional<watch::Status> status_;
  watch::ScreenImage screen_;
  std::size_t frames_ = 0, screens_ = 0;
};

}  // namespace kivo::platform::host
