// kivo-watch: the sysop's view of a headless node. Lists the doors that can be watched under
// KIVO_WATCH's directory, attaches to one, shows its local screen with the door's own
// presenter and sends the sysop's keys to it. Ctrl-] detaches and never reaches the door.

#include <dirent.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/ascii.h"
#include "platform/cp437.h"
#include "platform/host/host_terminal.h"
#include "platform/host/host_waiter.h"
#include "platform/host/watch_board.h"
#include "platform/host/watch_client.h"
#include "platform/text_screen.h"

namespace {

using namespace kivo::platform;
using namespace kivo::platform::host;

constexpr std::uint8_t detachKey = 0x1D;  // Ctrl-]
constexpr std::int64_t idleWaitNanoseconds = 1'000'000'000;
constexpr int listWaitMilliseconds = 100;
// The board looks for new doors this often, and draws at most once in the shorter while.
constexpr int boardLookMilliseconds = 1000;
constexpr int boardDrawMilliseconds = 50;

// Asked for, the usage goes to standard output and is no error; after bad arguments it is one.
int usage(bool asked = false) {
  std::fputs(
      "usage: kivo-watch [-d DIR]            the board of every node on a terminal, else the\n"
      "                                      listing\n"
      "       kivo-watch [-d DIR] --board    the board: every node, refreshed as it changes;\n"
      "                                      Up/Down pick, Enter watches, Ctrl-] comes back,\n"
      "                                      q or Ctrl-C leaves\n"
      "       kivo-watch [-d DIR] --list [--json]\n"
      "                                      list the nodes once (as JSON: one object each)\n"
      "       kivo-watch [-d DIR] NODE       watch a node: its number, its name in DIR\n"
      "                                      (node1, kivo-PID-XXXXXXXX.sock) or a socket's path\n"
      "       kivo-watch --help | --version  this text, or the version\n"
      "DIR is KIVO_WATCH's directory unless given. Ctrl-] detaches. Only a door running as\n"
      "you or as root is watched.\n",
      asked ? stdout : stderr);
  return asked ? 0 : 2;
}

bool allDigits(const std::string& text) {
  // all_of is true for an empty range, so without the first test an empty name would count as a
  // number.
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string socketPathOf(const std::string& directory, const std::string& node) {
  // A slash makes it a path, taken as it is. Otherwise "3" becomes DIR/node3, and "node3" or a
  // socket's file name is looked up in DIR unchanged.
  if (node.find('/') != std::string::npos) return node;
  if (allDigits(node)) return directory + "/node" + node;
  return directory + "/" + node;
}

// The doors in the watch directory, each attached to as a watcher that asks for the status;
// every socket read without waiting, all of them polled at once.
class Doors {
 public:
  explicit Doors(std::string directory) : directory_(std::move(directory)) {}

  // Attaches to the sockets that appeared since the last look. False when the directory
  // cannot be read.
  bool look() {
    DIR* folder = opendir(directory_.c_str());
    if (folder == nullptr) return false;
    std::vector<std::string> names;
    while (const dirent* entry = readdir(folder)) {
      const std::string name = entry->d_name;
      if (name.starts_with("kivo-") && name.ends_with(".sock")) names.push_back(name);
    }
    closedir(folder);
    const auto now = std::chrono::steady_clock::now();
    for (const std::string& name : names) {
      if (doors_.contains(name) || passedOver_.contains(name)) continue;
      std::string error;
      auto client = WatchClient::connect(directory_ + "/" + name, error);
      // A door that ended without cleaning up, or a socket of somebody else's: passed over.
      if (!client || !client->askForStatus()) {
        passedOver_.insert(name);
        continue;
      }
      doors_.emplace(name, Door{std::move(client), now});
    }
    return true;
  }

  // Waits up to `milliseconds` for any door (and `alsoFd`, when not -1) to send something,
  // and takes it. True when anything arrived from a door; `alsoReady` tells of `alsoFd`.
  bool wait(int milliseconds, int alsoFd = -1, bool* alsoReady = nullptr) {
    std::vector<pollfd> polled;
    std::vector<std::string> names;
    if (alsoFd >= 0) polled.push_back({alsoFd, POLLIN, 0});
    for (const auto& [name, door] : doors_) {
      polled.push_back({door.client->fd(), POLLIN, 0});
      names.push_back(name);
    }
    const int ready = poll(polled.data(), polled.size(), milliseconds);
    if (alsoReady != nullptr) *alsoReady = alsoFd >= 0 && ready > 0 && polled[0].revents != 0;
    bool changed = false;
    const std::size_t skip = alsoFd >= 0 ? 1 : 0;
    const auto now = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < names.size(); ++i) {
      Door& door = doors_.at(names[i]);
      if (ready > 0 && polled[i + skip].revents != 0) {
        changed = true;
        if (!door.client->update()) {
          doors_.erase(names[i]);
          continue;
        }
      }
      // A door says hello at once; a socket that keeps silent is not waited for any longer.
      if (!door.client->hello() && now - door.attached > helloWait) {
        passedOver_.insert(names[i]);
        doors_.erase(names[i]);
        changed = true;
      }
    }
    return changed;
  }

  // Every door has said hello (and, with `whole`, sent its screen and its status), or the
  // wait for them is over.
  bool settled(bool whole) const {
    const auto now = std::chrono::steady_clock::now();
    return std::all_of(doors_.begin(), doors_.end(), [&](const auto& named) {
      const WatchClient& client = *named.second.client;
      if (now - named.second.attached > helloWait) return true;
      return client.hello() && (!whole || (client.hasScreen() && client.status()));
    });
  }

  std::vector<watch::BoardEntry> entries() const {
    std::vector<watch::BoardEntry> entries;
    for (const auto& [name, door] : doors_) {
      if (!door.client->hello()) continue;
      entries.push_back({name, *door.client->hello(), door.client->status(),
                         watch::topLineOf(door.client->screen())});
    }
    watch::sortBoard(entries);
    return entries;
  }

  const std::string& directory() const { return directory_; }

 private:
  struct Door {
    std::unique_ptr<WatchClient> client;
    std::chrono::steady_clock::time_point attached;
  };
  static constexpr auto helloWait = std::chrono::milliseconds(2000);

  std::string directory_;
  std::map<std::string, Door> doors_;
  std::set<std::string> passedOver_;
};

// The doors as they are now: each attached to, waited for a short while at most.
std::optional<std::vector<watch::BoardEntry>> doorsNow(const std::string& directory, bool whole) {
  Doors doors(directory);
  if (!doors.look()) return std::nullopt;
  while (!doors.settled(whole)) doors.wait(listWaitMilliseconds);
  return doors.entries();
}

int listNodes(const std::string& directory, bool json) {
  const auto entries = doorsNow(directory, json);
  if (!entries) {
    std::perror(("kivo-watch: " + directory).c_str());
    return 1;
  }
  if (json) {
    std::fputs(watch::boardJson(*entries).c_str(), stdout);
    return 0;
  }
  for (const watch::BoardEntry& entry : *entries) {
    const std::string node =
        entry.hello.nodeNumber > 0 ? "node" + std::to_string(entry.hello.nodeNumber) : "node ?";
    std::printf("%-8s %-22s pid %-8u %s\n", node.c_str(), entry.socketName.c_str(), entry.hello.pid,
                entry.hello.nodeDirectory.c_str());
  }
  if (entries->empty()) std::printf("No node can be watched in %s.\n", directory.c_str());
  return 0;
}

// From the board, its way back says nothing: the board shows again.
int watchNode(const std::string& path, bool fromBoard = false) {
  std::string error;
  auto client = WatchClient::connect(path, error);
  if (!client) {
    std::fprintf(stderr, "kivo-watch: %s\n", error.c_str());
    return 1;
  }
  TextScreen mirror;
  HostWaiter waiter;
  HostTerminal terminal(mirror, &waiter, nullptr);
  if (!terminal.presenting()) {
    std::fputs("kivo-watch: it needs a terminal to show the node on\n", stderr);
    return 1;
  }
  waiter.addWakeSource(client->fd());  // read after each wait
  bool doorEnded = false;
  bool scanCodeNext = false;
  std::size_t shownFrames = 0;
  for (;;) {
    if (!client->update()) {
      doorEnded = true;
      break;
    }
    if (client->framesApplied() != shownFrames) {
      shownFrames = client->framesApplied();
      applyImage(client->screen(), mirror);
    }
    std::vector<std::uint8_t> keys;
    bool detach = false;
    while (!detach && terminal.keyPressed()) {
      const std::uint8_t key = terminal.readKey();
      if (scanCodeNext) {
        scanCodeNext = false;
      } else if (key == 0) {
        scanCodeNext = true;
      } else if (key == detachKey) {
        detach = true;
        break;
      }
      keys.push_back(key);
    }
    if (!keys.empty() && !client->sendKeys(keys)) {
      doorEnded = true;
      break;
    }
    if (detach) break;
    waiter.beforeBlocking();
    waiter.waitUntil(HostWaiter::monotonicNanoseconds() + idleWaitNanoseconds);
  }
  terminal.shutdown();
  if (!fromBoard)
    std::printf(doorEnded ? "kivo-watch: the door has ended.\n" : "kivo-watch: detached.\n");
  return 0;
}

volatile std::sig_atomic_t stopBoard = 0;

// The sysop's terminal while the board shows: raw keys, the alternate screen, no cursor.
// Given back as it was on leaving and while a node is watched.
class BoardTerminal {
 public:
  bool enter() {
    if (!saved_ && tcgetattr(STDIN_FILENO, &original_) != 0) return false;
    saved_ = true;
    termios raw = original_;
    cfmakeraw(&raw);
    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) != 0) return false;
    // A resized terminal ends the board's wait, so it is drawn again at its new size at once
    // (set again each time: a watched node's presenter has its own).
    std::signal(SIGWINCH, [](int) {});
    write("\x1b[?1049h\x1b[?25l\x1b[2J");
    drawn_.clear();
    return true;
  }
  void leave() {
    if (!saved_) return;
    write("\x1b[0m\x1b[?25h\x1b[?1049l");
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &original_);
  }

  std::pair<int, int> size() const {
    winsize window{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &window) != 0 || window.ws_col == 0 || window.ws_row == 0)
      return {watch::boardMinimumWidth, 25};
    return {window.ws_col, window.ws_row};
  }

  // Only the lines that changed since the last drawing are sent.
  void draw(const watch::BoardView& view) {
    std::string out;
    if (drawn_.size() != view.lines.size()) {
      out += "\x1b[2J";
      drawn_.assign(view.lines.size(), std::string());
    }
    for (std::size_t line = 0; line < view.lines.size(); ++line) {
      const bool selected = static_cast<int>(line) == view.selectedLine;
      const std::string shown = (selected ? "*" : " ") + view.lines[line];
      if (drawn_[line] == shown) continue;
      drawn_[line] = shown;
      out += "\x1b[" + std::to_string(line + 1) + ";1H" + (selected ? "\x1b[7m" : "");
      out += cp437ToUtf8(reinterpret_cast<const std::uint8_t*>(view.lines[line].data()),
                         view.lines[line].size());
      out += "\x1b[0m";
    }
    write(out);
  }

 private:
  static void write(const std::string& text) {
    for (std::size_t at = 0; at < text.size();) {
      const ssize_t n = ::write(STDOUT_FILENO, text.data() + at, text.size() - at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      at += static_cast<std::size_t>(n);
    }
  }

  termios original_{};
  bool saved_ = false;
  std::vector<std::string> drawn_;
};

enum class BoardKey { none, up, down, pageUp, pageDown, enter, quit };

// The keys in what the terminal sent: arrows as xterm and the VT100 send them.
std::vector<BoardKey> boardKeysOf(const std::string& bytes) {
  static const std::vector<std::pair<std::string, BoardKey>> sequences = {
      {"\x1b[A", BoardKey::up},   {"\x1bOA", BoardKey::up},      {"\x1b[B", BoardKey::down},
      {"\x1bOB", BoardKey::down}, {"\x1b[5~", BoardKey::pageUp}, {"\x1b[6~", BoardKey::pageDown},
      {"\r", BoardKey::enter},    {"\n", BoardKey::enter},       {"q", BoardKey::quit},
      {"Q", BoardKey::quit},      {"\x03", BoardKey::quit}};
  std::vector<BoardKey> keys;
  for (std::size_t at = 0; at < bytes.size();) {
    bool matched = false;
    for (const auto& [sequence, key] : sequences) {
      if (bytes.compare(at, sequence.size(), sequence) == 0) {
        keys.push_back(key);
        at += sequence.size();
        matched = true;
        break;
      }
    }
    if (matched) continue;
    // Any other escape sequence is passed over whole.
    if (bytes[at] == static_cast<char>(kivo::ascii::esc) && at + 1 < bytes.size() &&
        (bytes[at + 1] == '[' || bytes[at + 1] == 'O')) {
      at += 2;
      while (at < bytes.size() && !(bytes[at] >= 0x40 && bytes[at] <= 0x7E)) ++at;
    }
    ++at;
  }
  return keys;
}

int runBoard(const std::string& directory) {
  Doors doors(directory);
  if (!doors.look()) {
    std::perror(("kivo-watch: " + directory).c_str());
    return 1;
  }
  BoardTerminal terminal;
  if (!terminal.enter()) {
    std::fputs("kivo-watch: the board needs a terminal\n", stderr);
    return 1;
  }
  for (const int signalNumber : {SIGTERM, SIGHUP})
    std::signal(signalNumber, [](int) { stopBoard = 1; });
  std::size_t selected = 0;
  std::string selectedName;  // the selection stays on its door while others come and go
  auto lastLook = std::chrono::steady_clock::now();
  bool quit = false;
  while (!quit && stopBoard == 0) {
    auto entries = doors.entries();
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (entries[i].socketName == selectedName) selected = i;
    if (!entries.empty()) selected = std::min(selected, entries.size() - 1);
    selectedName = entries.empty() ? "" : entries[selected].socketName;
    const auto [width, height] = terminal.size();
    terminal.draw(watch::renderBoard(entries, selected, width, height, directory));

    bool keyReady = false;
    doors.wait(boardLookMilliseconds, STDIN_FILENO, &keyReady);
    // Doors that send a lot are drawn at most this often; a key is answered at once.
    if (!keyReady) {
      pollfd keyboard{STDIN_FILENO, POLLIN, 0};
      keyReady = poll(&keyboard, 1, boardDrawMilliseconds) > 0;
      doors.wait(0);
    }
    if (const auto now = std::chrono::steady_clock::now();
        now - lastLook >= std::chrono::milliseconds(boardLookMilliseconds)) {
      doors.look();
      lastLook = now;
    }
    if (!keyReady) continue;
    char buffer[256];
    const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
    if (got <= 0) break;
    const auto page = static_cast<std::size_t>(std::max(height - 3, 1));
    for (const BoardKey key : boardKeysOf(std::string(buffer, static_cast<std::size_t>(got)))) {
      if (key == BoardKey::quit) quit = true;
      if (entries.empty()) continue;
      if (key == BoardKey::up && selected > 0) --selected;
      if (key == BoardKey::down && selected + 1 < entries.size()) ++selected;
      if (key == BoardKey::pageUp) selected = selected > page ? selected - page : 0;
      if (key == BoardKey::pageDown) selected = std::min(selected + page, entries.size() - 1);
      selectedName = entries[selected].socketName;
      if (key == BoardKey::enter) {
        terminal.leave();
        watchNode(directory + "/" + selectedName, true);
        terminal.enter();
        break;
      }
    }
  }
  terminal.leave();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h"))
    return usage(true);
  if (arguments.size() == 1 && arguments[0] == "--version") {
    std::puts("kivo-watch (kivo) " KIVO_VERSION);
    return 0;
  }
  const char* setting = std::getenv("KIVO_WATCH");
  std::string directory = setting != nullptr ? setting : "";
  if (arguments.size() >= 2 && arguments[0] == "-d") {
    directory = arguments[1];
    arguments.erase(arguments.begin(), arguments.begin() + 2);
  }
  const auto is = [&](std::initializer_list<const char*> words) {
    return std::equal(arguments.begin(), arguments.end(), words.begin(), words.end());
  };
  if (arguments.empty() || is({"--board"}) || is({"--list"}) || is({"--list", "--json"})) {
    if (directory.empty()) return usage();
    const bool onTerminal = isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1;
    if (is({"--board"}) || (arguments.empty() && onTerminal)) return runBoard(directory);
    return listNodes(directory, is({"--list", "--json"}));
  }
  if (arguments.size() > 1 || arguments[0].starts_with("-")) return usage();
  if (directory.empty() && arguments[0].find('/') == std::string::npos) return usage();
  return watchNode(socketPathOf(directory, arguments[0]));
}
