#pragma once
// What a door says to a sysop watching its local screen over the watch socket, and what the
// watcher says back. Every message is a frame: a type byte, the payload's length (16 bits,
// low byte first), the payload. The door sends a hello and the whole screen on attach, then
// the cells that changed since the last frame; the watcher sends keys as the BIOS reports
// them (a character, or 0 and a scan code). A watcher that asks for the session's status
// (the board) gets it on asking and again whenever it changes; one that never asks never
// sees a status frame.

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/text_screen.h"

namespace kivo::platform::host::watch {

namespace frameType {
inline constexpr std::uint8_t hello = 'H';         // door: who it is
inline constexpr std::uint8_t screen = 'S';        // door: every cell, the cursor, the window
inline constexpr std::uint8_t changes = 'C';       // door: runs of changed cells, cursor, window
inline constexpr std::uint8_t keys = 'K';          // watcher: BIOS key bytes for the door
inline constexpr std::uint8_t status = 'T';        // door: who is on, for how long, over what
inline constexpr std::uint8_t statusWanted = 'W';  // watcher: send me the status
}  // namespace frameType

inline constexpr std::size_t headerSize = 3;
inline constexpr std::size_t maxPayload = 0xFFFF;

// The screen as a watcher sees it: cell memory, the cursor (0-based) and the window (1-based
// corners, inclusive).
struct ScreenImage {
  std::array<std::uint8_t, TextScreen::memorySize> cells{};
  std::uint8_t cursorColumn = 0, cursorRow = 0;
  std::uint8_t left = 1, top = 1, right = TextScreen::columns, bottom = TextScreen::rows;

  using Place = std::array<std::uint8_t, 6>;
  Place place() const { return {cursorColumn, cursorRow, left, top, right, bottom}; }
  bool operator==(const ScreenImage&) const = default;
};
ScreenImage imageOf(const TextScreen& screen);
// The image copied into a screen: cells, window, then the cursor.
void applyImage(const ScreenImage& image, TextScreen& screen);

struct Hello {
  std::uint32_t pid = 0;
  std::uint8_t nodeNumber = 0;  // 0 while the door has not learned it
  std::string nodeDirectory;    // the directory the door was started in

  bool operator==(const Hello&) const = default;
};

// The session as a board of every node shows it. Texts are the door's own bytes (CP437),
// at most 255 each.
struct Status {
  bool started = false;  // false: the door has not read its caller yet
  bool wantsChat = false;
  std::uint16_t minutesLeft = 0;
  std::uint16_t idleSeconds = 0;  // since the caller's or the sysop's last key
  std::string userName, handle;
  std::string door;  // the door's program name
  std::string link;  // "telnet", "stdio", "serial", "tcp", "fd" or "local"

  bool operator==(const Status&) const = default;
};

struct Frame {
  std::uint8_t type = 0;
  std::vector<std::uint8_t> payload;
};

std::vector<std::uint8_t> encodeFrame(std::uint8_t type, std::span<const std::uint8_t> payload);
std::vector<std::uint8_t> encodeHello(const Hello& hello);
std::vector<std::uint8_t> encodeScreen(const ScreenImage& image);
// Empty when nothing changed. Runs of changed cells close together are sent as one.
std::vector<std::uint8_t> encodeChanges(const ScreenImage& before, const ScreenImage& after);
// The frame encodeChanges(shown, imageOf(screen)) makes, appended to `out` straight off the
// screen, and `shown` brought up to date: a watched door's wait makes no image of the screen
// and touches only the rows that changed. False, with nothing appended, when nothing did.
bool appendChanges(ScreenImage& shown, const TextScreen& screen, std::vector<std::uint8_t>& out);
std::vector<std::uint8_t> encodeKeys(std::span<const std::uint8_t> keys);
std::vector<std::uint8_t> encodeStatus(const Status& status);
std::vector<std::uint8_t> encodeStatusWanted();

std::optional<Hello> helloOf(const Frame& frame);
// Nothing for a frame of another type or a malformed one.
std::optional<Status> statusOf(const Frame& frame);
// A screen or changes frame applied to the image; false (image untouched) when the frame is
// of another type or malformed.
bool applyFrame(const Frame& frame, ScreenImage& image);

// Frames out of a byte stream that arrives in pieces.
class FrameDecoder {
 public:
  void feed(std::span<const std::uint8_t> bytes);
  // The next whole frame, or nothing until more bytes arrive.
  std::optional<Frame> next();
  void clear() { buffer_.clear(); }

 private:
  std::vector<std::uint8_t> buffer_;
  std::size_t start_ = 0;
};

// The sysop's keys are powerful: only the door's own user and root may attach.
bool watcherAllowed(uid_t watcher, uid_t door);

}  // namespace kivo::platform::host::watch
