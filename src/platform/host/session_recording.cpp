#include "platform/host/session_recording.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/host/asciicast.h"
#include "platform/host/host_waiter.h"
#include "platform/host/private_directory.h"
#include "platform/text_screen.h"

namespace kivo::platform::host {

namespace {

std::string header(const std::string& door, int node, int rows, std::time_t start) {
  const std::string nodeText = std::to_string(node);
  return "{\"version\": 2, \"width\": 80, \"height\": 25, \"timestamp\": " +
         std::to_string(static_cast<long long>(start)) +
         ", \"title\": " + asciicast::quoted(door + ", node " + nodeText) +
         ", \"env\": {\"KIVO_DOOR\": " + asciicast::quoted(door) +
         ", \"KIVO_NODE\": " + asciicast::quoted(nodeText) +
         ", \"KIVO_ROWS\": " + asciicast::quoted(std::to_string(rows)) + "}}\n";
}

std::string eventLine(double seconds, std::span<const std::uint8_t> bytes, char type = 'o') {
  char time[32];
  std::snprintf(time, sizeof time, "%.6f", seconds);
  return std::string("[") + time + ", \"" + type + "\", " + asciicast::quotedText(bytes) + "]\n";
}

std::string stopText(std::size_t limit) {
  return "\r\n[kivo: the recording stopped here: it reached KIVO_RECORD_MAX, " +
         std::to_string(limit) + " bytes]\r\n";
}

// The room a stop event takes at most.
constexpr std::size_t stopRoom = 160;

}  // namespace

std::unique_ptr<SessionRecording> SessionRecording::open(const Options& options,
                                                         std::string& error) {
  const int directoryFd = openPrivateDirectory(options.directory, "recording", error);
  if (directoryFd < 0) return nullptr;
  return std::unique_ptr<SessionRecording>(new SessionRecording(directoryFd, options));
}

SessionRecording::SessionRecording(int directoryFd, const Options& options)
    : directoryFd_(directoryFd),
      options_(options),
      startNanoseconds_(HostWaiter::monotonicNanoseconds()) {
  if (options_.limit < leastLimit) options_.limit = leastLimit;
  // The header comes before the lines kept until the node is known: room for the longest.
  headerRoom_ = header(options_.door, 255, TextScreen::rows, options_.start).size();
}

SessionRecording::~SessionRecording() {
  finish();
  if (fd_ >= 0) close(fd_);
  close(directoryFd_);
}

double SessionRecording::secondsNow() const {
  return static_cast<double>(HostWaiter::monotonicNanoseconds() - startNanoseconds_) / 1e9;
}

void SessionRecording::addLine(const std::string& line) {
  if (stopped_) return;
  const std::size_t reserved = stopRoom + (fileTried_ ? 0 : headerRoom_);
  if (size_ + line.size() + reserved > options_.limit) {
    const std::string text = stopText(options_.limit);
    lines_ +=
        eventLine(secondsNow(), {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    stopped_ = true;
    pending_.clear();
    pending_.shrink_to_fit();
    return;
  }
  lines_ += line;
  size_ += line.size();
}

void SessionRecording::typed(std::uint8_t key) {
  if (stopped_ || !options_.input) return;
  if (!pending_.empty()) {
    pieces_.push_back({'o', std::move(pending_)});
    pending_.clear();
  }
  if (pieces_.empty() || pieces_.back().type != 'i') pieces_.push_back({'i', {}});
  pieces_.back().bytes += static_cast<char>(key);
}

void SessionRecording::gatherEvents() {
  if (pending_.empty() && pieces_.empty()) return;
  const double seconds = secondsNow();
  if (!pending_.empty()) pieces_.push_back({'o', std::move(pending_)});
  pending_.clear();
  for (const Piece& piece : pieces_) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(piece.bytes.data());
    for (std::size_t at = 0; at < piece.bytes.size() && !stopped_; at += eventBytes)
      addLine(eventLine(seconds, {bytes + at, std::min(eventBytes, piece.bytes.size() - at)},
                        piece.type));
  }
  pieces_.clear();
}

bool SessionRecording::makeFile(int node) {
  std::tm utc{};
  gmtime_r(&options_.start, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  const std::string name = "node" + std::to_string(node) + "-" + stamp + "-" +
                           std::to_string(static_cast<long>(getpid())) + ".cast";
  fileTried_ = true;
  // A name that is taken is never written through: a link planted there goes nowhere.
  fd_ = openat(directoryFd_, name.c_str(),
               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_APPEND, 0600);
  if (fd_ < 0) {
    std::fprintf(stderr, "kivo: KIVO_RECORD: %s/%s: %s\n", options_.directory.c_str(), name.c_str(),
                 std::strerror(errno));
    stopped_ = true;
    return false;
  }
  fchmod(fd_, 0600);  // whatever the umask
  fileName_ = name;
  const int rows = rows_ ? rows_() : 25;
  const std::string first = header(options_.door, node, rows, options_.start);
  lines_.insert(0, first);
  size_ += first.size();
  return true;
}

void SessionRecording::writeOut() {
  for (std::size_t at = 0; at < lines_.size();) {
    const ssize_t n = ::write(fd_, lines_.data() + at, lines_.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      stopped_ = true;  // a full disk ends the recording, not the session
      break;
    }
    at += static_cast<std::size_t>(n);
  }
  lines_.clear();
}

void SessionRecording::flush() {
  gatherEvents();
  if (fd_ < 0) {
    if (fileTried_) return;
    const int node = nodeNumber_ ? nodeNumber_() : 0;
    if (nodeNumber_ && node <= 0) return;  // kept until the node is known
    if (!makeFile(node)) return;
  }
  if (!lines_.empty()) writeOut();
}

void SessionRecording::finish() {
  gatherEvents();
  if (fd_ < 0 && !fileTried_) {
    const int node = nodeNumber_ ? nodeNumber_() : 0;
    makeFile(node > 0 ? node : 0);
  }
  if (fd_ >= 0 && !lines_.empty()) writeOut();
}

}  // namespace kivo::platform::host
