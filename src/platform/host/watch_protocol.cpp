#include "platform/host/watch_protocol.h"

#include <algorithm>
#include <cstring>

namespace kivo::platform::host::watch {

namespace {

constexpr std::size_t placeSize = 6;  // cursor column and row, window corners
// Unchanged bytes between two changed ones that are cheaper sent than a new run's header.
constexpr std::size_t runJoinGap = 4;
// A status: flags, minutes left, idle seconds, then four texts, each after its length byte.
constexpr std::size_t statusFixedSize = 5;
constexpr std::uint8_t statusStarted = 0x01, statusWantsChat = 0x02;
constexpr std::size_t maxStatusText = 255;

void appendPlace(std::vector<std::uint8_t>& out, const ScreenImage& image) {
  out.insert(out.end(), {image.cursorColumn, image.cursorRow, image.left, image.top, image.right,
                         image.bottom});
}

void append16(std::vector<std::uint8_t>& out, std::size_t value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

// Needs two readable bytes at `at`, which callers check beforehand; 0x34 0x12 reads as 0x1234.
std::size_t read16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return bytes[at] | (static_cast<std::size_t>(bytes[at + 1]) << 8);
}

// Needs at least placeSize bytes. Cursor values count from 0 and corners from 1, so with 80
// columns a cursor column of 80 is refused while a right edge of 80 is accepted.
bool placeOf(std::span<const std::uint8_t> payload, ScreenImage& image) {
  const auto [column, row, left, top, right, bottom] =
      std::array{payload[0], payload[1], payload[2], payload[3], payload[4], payload[5]};
  if (column >= TextScreen::columns || row >= TextScreen::rows) return false;
  if (left < 1 || top < 1 || right > TextScreen::columns || bottom > TextScreen::rows ||
      left > right || top > bottom)
    return false;
  image.cursorColumn = column;
  image.cursorRow = row;
  image.left = left;
  image.top = top;
  image.right = right;
  image.bottom = bottom;
  return true;
}

}  // namespace

namespace {

// The first byte at or after `from` where the two differ (their size when none does), eight
// bytes at a time over what is the same: a watched door compares the whole screen each wait.
std::size_t changeFrom(const std::array<std::uint8_t, TextScreen::memorySize>& before,
                       const std::array<std::uint8_t, TextScreen::memorySize>& after,
                       std::size_t from) {
  constexpr std::size_t word = sizeof(std::uint64_t);
  while (from + word <= before.size()) {
    std::uint64_t a = 0, b = 0;
    std::memcpy(&a, before.data() + from, word);
    std::memcpy(&b, after.data() + from, word);
    if (a != b) break;
    from += word;
  }
  while (from < before.size() && before[from] == after[from]) ++from;
  return from;
}

void takePlace(const TextScreen& screen, ScreenImage& image) {
  image.cursorColumn = static_cast<std::uint8_t>(screen.cursorColumn());
  image.cursorRow = static_cast<std::uint8_t>(screen.cursorRow());
  image.left = static_cast<std::uint8_t>(screen.windowLeft());
  image.top = static_cast<std::uint8_t>(screen.windowTop());
  image.right = static_cast<std::uint8_t>(screen.windowRight());
  image.bottom = static_cast<std::uint8_t>(screen.windowBottom());
}

void appendScreen(std::vector<std::uint8_t>& out, const ScreenImage& image) {
  out.push_back(frameType::screen);
  append16(out, placeSize + image.cells.size());
  appendPlace(out, image);
  out.insert(out.end(), image.cells.begin(), image.cells.end());
}

// The screen's bytes from `from` to `end` in screen order, wherever its rows are kept.
void appendCells(std::vector<std::uint8_t>& out, const TextScreen& screen, std::size_t from,
                 std::size_t end) {
  constexpr std::size_t row = TextScreen::bytesPerRow;
  while (from < end) {
    const std::size_t count = std::min(end - from, row - from % row);
    const std::uint8_t* cells = screen.rowCells(static_cast<int>(from / row)) + from % row;
    out.insert(out.end(), cells, cells + count);
    from += count;
  }
}

}  // namespace

ScreenImage imageOf(const TextScreen& screen) {
  ScreenImage image;
  image.cells = screen.memory();
  takePlace(screen, image);
  return image;
}

void applyImage(const ScreenImage& image, TextScreen& screen) {
  screen.memory() = image.cells;
  // The window goes first because gotoXY() counts from its corner. The + 2 allows for a 0-based
  // cursor, a 1-based corner and a 1-based argument: cursor column 10 with left 5 gives 7.
  screen.window(image.left, image.top, image.right, image.bottom);
  // The door's cursor is always inside its window; a move outside it is ignored.
  screen.gotoXY(image.cursorColumn - image.left + 2, image.cursorRow - image.top + 2);
}

// The payload must not exceed maxPayload: the length field keeps 16 bits, so 65536 bytes would be
// announced as 0.
std::vector<std::uint8_t> encodeFrame(std::uint8_t type, std::span<const std::uint8_t> payload) {
  std::vector<std::uint8_t> out;
  out.reserve(headerSize + payload.size());
  out.push_back(type);
  append16(out, payload.size());
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

std::vector<std::uint8_t> encodeHello(const Hello& hello) {
  std::vector<std::uint8_t> payload;
  for (int shift = 0; shift < 32; shift += 8)
    payload.push_back(static_cast<std::uint8_t>((hello.pid >> shift) & 0xFF));
  payload.push_back(hello.nodeNumber);
  // Five bytes are taken by now, so a directory longer than 65530 bytes is cut to fit the length
  // field.
  const std::size_t room = maxPayload - payload.size();
  payload.insert(payload.end(), hello.nodeDirectory.begin(),
                 hello.nodeDirectory.begin() +
                     static_cast<std::ptrdiff_t>(std::min(room, hello.nodeDirectory.size())));
  return encodeFrame(frameType::hello, payload);
}

std::vector<std::uint8_t> encodeScreen(const ScreenImage& image) {
  std::vector<std::uint8_t> out;
  out.reserve(headerSize + placeSize + image.cells.size());
  appendScreen(out, image);
  return out;
}

std::vector<std::uint8_t> encodeChanges(const ScreenImage& before, const ScreenImage& after) {
  if (before == after) return {};
  std::vector<std::uint8_t> payload;
  appendPlace(payload, after);
  const std::size_t size = after.cells.size();
  std::size_t at = changeFrom(before.cells, after.cells, 0);
  while (at < size) {
    std::size_t end = at + 1;  // one past the last changed byte of the run
    for (std::size_t next = changeFrom(before.cells, after.cells, end);
         next < size && next < end + runJoinGap; next = changeFrom(before.cells, after.cells, end))
      end = next + 1;
    append16(payload, at);
    append16(payload, end - at);
    payload.insert(payload.end(), after.cells.begin() + static_cast<std::ptrdiff_t>(at),
                   after.cells.begin() + static_cast<std::ptrdiff_t>(end));
    at = changeFrom(before.cells, after.cells, end);
  }
  // Changes all over the screen: the whole screen is no larger.
  if (payload.size() >= placeSize + size) return encodeScreen(after);
  return encodeFrame(frameType::changes, payload);
}

bool appendChanges(ScreenImage& shown, const TextScreen& screen, std::vector<std::uint8_t>& out) {
  constexpr std::size_t rowBytes = TextScreen::bytesPerRow;
  constexpr std::size_t wholeScreen = placeSize + TextScreen::memorySize;
  constexpr std::size_t word = sizeof(std::uint64_t);
  static_assert(rowBytes % word == 0);
  const std::size_t frameStart = out.size();
  const ScreenImage::Place before = shown.place();
  takePlace(screen, shown);
  out.insert(out.end(), {frameType::changes, 0, 0});
  appendPlace(out, shown);
  const std::size_t runsStart = out.size();
  const auto payloadSize = [&] { return out.size() - frameStart - headerSize; };
  // The run being gathered, and whether there is one: the decisions of encodeChanges, made
  // one changed byte at a time.
  std::size_t runStart = 0, runEnd = 0;
  bool inRun = false;
  // The runs already outgrow the whole screen: the rest is only copied.
  bool wholeScreenCheaper = false;
  const auto changed = [&](std::size_t at) {
    if (inRun && at < runEnd + runJoinGap) {
      runEnd = at + 1;
      return;
    }
    if (inRun) {
      append16(out, runStart);
      append16(out, runEnd - runStart);
      appendCells(out, screen, runStart, runEnd);
      wholeScreenCheaper = payloadSize() >= wholeScreen;
    }
    runStart = at;
    runEnd = at + 1;
    inRun = true;
  };
  for (int row = 0; row < TextScreen::rows; ++row) {
    const std::uint8_t* const cells = screen.rowCells(row);
    std::uint8_t* const kept = shown.cells.data() + static_cast<std::size_t>(row) * rowBytes;
    if (std::memcmp(cells, kept, rowBytes) == 0) continue;
    for (std::size_t at = 0; at < rowBytes && !wholeScreenCheaper; at += word) {
      if (std::memcmp(cells + at, kept + at, word) == 0) continue;
      for (std::size_t byte = at; byte < at + word; ++byte)
        if (cells[byte] != kept[byte]) changed(static_cast<std::size_t>(row) * rowBytes + byte);
    }
    std::memcpy(kept, cells, rowBytes);
  }
  if (inRun && !wholeScreenCheaper) {
    append16(out, runStart);
    append16(out, runEnd - runStart);
    appendCells(out, screen, runStart, runEnd);
  }
  if (wholeScreenCheaper || payloadSize() >= wholeScreen) {
    out.resize(frameStart);
    appendScreen(out, shown);
    return true;
  }
  if (out.size() == runsStart && before == shown.place()) {
    out.resize(frameStart);
    return false;
  }
  out[frameStart + 1] = static_cast<std::uint8_t>(payloadSize() & 0xFF);
  out[frameStart + 2] = static_cast<std::uint8_t>(payloadSize() >> 8);
  return true;
}

std::vector<std::uint8_t> encodeKeys(std::span<const std::uint8_t> keys) {
  return encodeFrame(frameType::keys, keys.first(std::min(keys.size(), maxPayload)));
}

std::vector<std::uint8_t> encodeStatus(const Status& status) {
  std::vector<std::uint8_t> payload;
  payload.push_back(static_cast<std::uint8_t>((status.started ? statusStarted : 0) |
                                              (status.wantsChat ? statusWantsChat : 0)));
  append16(payload, status.minutesLeft);
  append16(payload, status.idleSeconds);
  for (const std::string* text : {&status.userName, &status.handle, &status.door, &status.link}) {
    const std::size_t length = std::min<std::size_t>(text->size(), maxStatusText);
    payload.push_back(static_cast<std::uint8_t>(length));
    payload.insert(payload.end(), text->begin(),
                   text->begin() + static_cast<std::ptrdiff_t>(length));
  }
  return encodeFrame(frameType::status, payload);
}

std::vector<std::uint8_t> encodeStatusWanted() {
  return encodeFrame(frameType::statusWanted, {});
}

std::optional<Status> statusOf(const Frame& frame) {
  const std::span<const std::uint8_t> payload = frame.payload;
  if (frame.type != frameType::status || payload.size() < statusFixedSize) return std::nullopt;
  Status status;
  status.started = (payload[0] & statusStarted) != 0;
  status.wantsChat = (payload[0] & statusWantsChat) != 0;
  status.minutesLeft = static_cast<std::uint16_t>(read16(payload, 1));
  status.idleSeconds = static_cast<std::uint16_t>(read16(payload, 3));
  std::size_t at = statusFixedSize;
  for (std::string* text : {&status.userName, &status.handle, &status.door, &status.link}) {
    if (at >= payload.size() || payload[at] > payload.size() - at - 1) return std::nullopt;
    const std::size_t length = payload[at++];
    text->assign(payload.begin() + static_cast<std::ptrdiff_t>(at),
                 payload.begin() + static_cast<std::ptrdiff_t>(at + length));
    at += length;
  }
  if (at != payload.size()) return std::nullopt;
  return status;
}

std::optional<Hello> helloOf(const Frame& frame) {
  if (frame.type != frameType::hello || frame.payload.size() < 5) return std::nullopt;
  Hello hello;
  for (int i = 0; i < 4; ++i)
    hello.pid |= static_cast<std::uint32_t>(frame.payload[static_cast<std::size_t>(i)]) << (8 * i);
  hello.nodeNumber = frame.payload[4];
  hello.nodeDirectory.assign(frame.payload.begin() + 5, frame.payload.end());
  return hello;
}

bool applyFrame(const Frame& frame, ScreenImage& image) {
  const std::span<const std::uint8_t> payload = frame.payload;
  if (payload.size() < placeSize) return false;
  // Work on a copy, since a bad run may turn up after earlier ones have been copied in.
  ScreenImage updated = image;
  if (!placeOf(payload, updated)) return false;
  if (frame.type == frameType::screen) {
    if (payload.size() != placeSize + updated.cells.size()) return false;
    std::copy(payload.begin() + placeSize, payload.end(), updated.cells.begin());
  } else if (frame.type == frameType::changes) {
    std::size_t at = placeSize;
    while (at < payload.size()) {
      if (payload.size() - at < 4) return false;
      const std::size_t offset = read16(payload, at);
      const std::size_t count = read16(payload, at + 2);
      at += 4;
      // Both bounds are checked before copying; offset and count are at most 65535 each, so their
      // sum cannot wrap.
      if (count > payload.size() - at || offset + count > updated.cells.size()) return false;
      std::copy_n(payload.begin() + static_cast<std::ptrdiff_t>(at), count,
                  updated.cells.begin() + static_cast<std::ptrdiff_t>(offset));
      at += count;
    }
  } else {
    return false;
  }
  image = updated;
  return true;
}

void FrameDecoder::feed(std::span<const std::uint8_t> bytes) {
  if (start_ > 0 && start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  }
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

// Consumed frames are skipped by moving start_ instead of erasing, and the buffer is emptied once
// all of it is used. After 'K', 2, 0 and one key byte there are 4 of 5 bytes waiting, so nothing
// is returned and the bytes stay.
std::optional<Frame> FrameDecoder::next() {
  const std::size_t waiting = buffer_.size() - start_;
  if (waiting < headerSize) return std::nullopt;
  const std::size_t length = read16(buffer_, start_ + 1);
  if (waiting < headerSize + length) return std::nullopt;
  Frame frame;
  frame.type = buffer_[start_];
  const auto from = buffer_.begin() + static_cast<std::ptrdiff_t>(start_ + headerSize);
  frame.payload.assign(from, from + static_cast<std::ptrdiff_t>(length));
  start_ += headerSize + length;
  if (start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  }
  return frame;
}

// Not symmetric: root may watch any user's door, but a door running as root refuses an ordinary
// user.
bool watcherAllowed(uid_t watcher, uid_t door) {
  return watcher == door || watcher == 0;
}

}  // namespace kivo::platform::host::watch
