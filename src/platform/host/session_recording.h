#pragma once
// KIVO_RECORD=DIR: the session as the caller saw it, one asciicast v2 file a session
// (DIR/node<N>-<UTC date and time>-<pid>.cast, mode 0600) in a directory of the door's user that
// nobody else may write. What the door sends is gathered in memory and written as one event at
// each wait of the door, so that a killed door leaves a file that plays up to its last wait. The
// header names the node, which the door learns as its session starts: the file is made at the
// first wait that knows it (or at the end), what came before kept until then. Past its size
// limit the recording stops with a last event that says so. What the caller typed is recorded
// only when asked for (KIVO_RECORD_INPUT=1), a password's characters as the input's mask.

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace kivo::platform::host {

class SessionRecording {
 public:
  static constexpr std::size_t defaultLimit = 16 * 1024 * 1024;
  static constexpr std::size_t leastLimit = 1024;
  // Bytes sent a single event holds at most: a long burst is several events.
  static constexpr std::size_t eventBytes = 16 * 1024;

  struct Options {
    std::string directory;
    std::size_t limit = defaultLimit;  // bytes of the file, its header and last event included
    std::string door;                  // the program's name
    std::time_t start = 0;             // the session's start, seconds since 1970
    bool input = false;                // what the caller typed too, as "i" events
  };
  // Null when the directory cannot be used; `error` then says why.
  static std::unique_ptr<SessionRecording> open(const Options& options, std::string& error);
  ~SessionRecording();
  SessionRecording(const SessionRecording&) = delete;
  SessionRecording& operator=(const SessionRecording&) = delete;

  // The number of the door's node once it knows it (0 before); without it the file is made at
  // the first wait with node 0.
  void nodeFrom(std::function<int()> nodeNumber) { nodeNumber_ = std::move(nodeNumber); }

  // The rows of the local screen that the caller's output takes (above the status line): the
  // window's, as the file is made.
  void rowsFrom(std::function<int()> rows) { rows_ = std::move(rows); }

  // What the caller was sent, as the door queued it.
  void sent(std::uint8_t byte) {
    if (!stopped_) pending_.push_back(static_cast<char>(byte));
  }
  void sent(std::span<const std::uint8_t> bytes) {
    if (!stopped_) pending_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }

  // A key the caller typed that the door took, a password's already masked: recorded only
  // with Options::input.
  void typed(std::uint8_t key);

  // The door is about to wait: what it sent since the last wait goes to the file.
  void flush();
  // The session has ended: the file is made if it was not yet, and written out.
  void finish();
  // The file's name in the directory once made.
  const std::string& fileName() const { return fileName_; }

 private:
  SessionRecording(int directoryFd, const Options& options);
  void gatherEvents();
  void addLine(const std::string& line);
  bool makeFile(int node);
  void writeOut();
  double secondsNow() const;

  int directoryFd_ = -1;
  int fd_ = -1;
  Options options_;
  std::int64_t startNanoseconds_ = 0;
  std::function<int()> nodeNumber_;
  std::function<int()> rows_;
  std::string pending_;  // sent since the last wait
  // Since the last wait, where keys typed came between the bytes sent: each piece in turn.
  struct Piece {
    char type;  // 'o' sent, 'i' typed
    std::string bytes;
  };
  std::vector<Piece> pieces_;
  std::string lines_;  // event lines not yet written
  std::size_t headerRoom_ = 0;
  std::size_t size_ = 0;  // of the file with lines_
  bool stopped_ = false;
  bool fileTried_ = false;
  std::string fileName_;
};

}  // namespace kivo::platform::host
