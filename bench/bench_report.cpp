// `make bench`: runs the kit's benchmarks and the built door as a BBS starts it (its own node,
// a remote caller on a socket as COM1), and prints one table of the figures beside their
// references and goals. Each figure is a ratio to a reference measured in the same rounds,
// interleaved with it, shown as the median and range of the rounds; the idle rounds run
// alone, before anything else.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <vterm.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench_art.h"
#include "nodefiles/node_builder.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const std::string promptText = "PReSS eNTeR";
const std::string clearText = "\x1b[2J";
const std::string closingBanner = "[VEX] LuM GaUGeR! CoDeD By ZeNiTh";
constexpr double tickMilliseconds = 65536.0 / 1193180 * 1000;
constexpr int loneRuns = 3;
constexpr int doorCount = 200;
constexpr auto idleWindow = 10s;
constexpr auto idleRoundWindow = 8s;
constexpr int idleRoundCount = 5;
constexpr auto manyDoorsWindow = 10s;
// Start-up turns: a start takes a millisecond or two, and one of the machine's hiccups can
// double it; the median of a couple of hundred turns stands, that of a dozen did not.
constexpr int firstByteTurns = 201;
constexpr int firstByteNodes = 12;
constexpr int displayRoundCount = 5;
constexpr int kitBenchRounds = 5;

double seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

std::string makeNode(const std::filesystem::path& root, int node) {
  kivo::nodefiles::NodeOptions options;
  options.baudRate = 38400;
  options.comPort = 1;
  options.nodeNumber = static_cast<std::uint8_t>(node);
  options.systemPath = "C:\\";
  const std::string dir = (root / ("node" + std::to_string(node))).string();
  kivo::nodefiles::writeNode(kivo::nodefiles::buildNode(options), dir);
  return dir;
}

// Nodes of one system: the system's files (CONFIG.RA, MODEM.RA, LIMITS.RA, LANGUAGE.RA,
// USERON.BBS and the log) in the drive's root, each node's own (EXITINFO.BBS, DORINFO1.DEF,
// VEX_LUM.CFG, and the .RAL file, which LANGUAGE.RA names without a directory) in NODEn.
// Each node (a line number, 1 to 255) has a caller of its own, on its own line of USERON.BBS,
// so that each door is its node and writes its own activity file, as on a BBS.
// Returns each node's directory.
std::vector<std::string> makeSharedSystem(const std::filesystem::path& root,
                                          const std::vector<int>& nodes) {
  constexpr std::size_t userOnRecordSize = 214;
  const std::vector<std::string> systemFiles = {"CONFIG.RA", "MODEM.RA", "LIMITS.RA", "LANGUAGE.RA",
                                                "USERON.BBS"};
  std::vector<std::string> dirs;
  kivo::nodefiles::NodeFiles system;
  std::vector<std::uint8_t>& userOn = system["USERON.BBS"];
  for (const int node : nodes) {
    if (node < 1 || node > 255) throw std::invalid_argument("a node's line is 1 to 255");
    kivo::nodefiles::NodeOptions options;
    options.userName = "Caller " + std::to_string(node);
    options.handle = "Handle " + std::to_string(node);
    options.baudRate = 38400;
    options.comPort = 1;
    options.nodeNumber = static_cast<std::uint8_t>(node);
    options.systemPath = "C:\\";
    kivo::nodefiles::NodeFiles files = kivo::nodefiles::buildNode(options);
    kivo::nodefiles::NodeFiles own;
    for (auto& [name, bytes] : files) {
      const bool shared =
          std::find(systemFiles.begin(), systemFiles.end(), name) != systemFiles.end();
      if (name == "USERON.BBS") {
        // The node's own line: its caller's record (every line below it idle).
        const std::size_t at = static_cast<std::size_t>(node - 1) * userOnRecordSize;
        if (userOn.size() < at + userOnRecordSize) userOn.resize(at + userOnRecordSize);
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), userOnRecordSize,
                    userOn.begin() + static_cast<std::ptrdiff_t>(at));
      } else if (shared) {
        system[name] = bytes;
      }
      if (!shared) own[name] = bytes;
    }
    const std::string dir = (root / ("NODE" + std::to_string(node))).string();
    kivo::nodefiles::writeNode(own, dir);
    dirs.push_back(dir);
  }
  kivo::nodefiles::writeNode(system, root.string());
  return dirs;
}

// One door process with its caller's end of the socket; what the caller received is kept
// only as a short tail, enough to find a text in it.
class Door {
 public:
  // `drive` is drive C: (the node itself when empty); a door of a shared system finds the
  // system through RA. `record` keeps every byte with its arrival time.
  // `link` is COM1's setting; `sysop` is a terminal made the door's own (the local screen on).
  // `program` is what runs in the door's place: the door itself unless a reference program.
  // `extra` is added to the environment; `wrapper` runs the program (valgrind ...).
  explicit Door(const std::string& node, const std::string& drive = {}, bool record = false,
                const std::string& link = "fd:3", int sysop = -1,
                const std::string& program = VEXLUM_BINARY,
                const std::vector<std::string>& extra = {},
                const std::vector<std::string>& wrapper = {})
      : recording(record) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
      throw std::runtime_error("socketpair");
    std::vector<std::string> environment = {"KIVO_DRIVE_C=" + (drive.empty() ? node : drive),
                                            "KIVO_COM1=" + link, "PATH=/usr/bin:/bin"};
    environment.push_back(sysop < 0 ? "KIVO_SCREEN=none" : "TERM=xterm-256color");
    if (!drive.empty()) environment.push_back("RA=C:\\");
    environment.insert(environment.end(), extra.begin(), extra.end());
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> words = wrapper;
    words.push_back(program);
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string path = words.front();
    started = Clock::now();
    pid = fork();
    if (pid == 0) {
      dup2(pair[1], 3);  // dup2 clears close-on-exec on the copy
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      if (sysop >= 0) {
        setsid();
        const int terminal = open(ptsname(sysop), O_RDWR);  // the session's controlling terminal
        dup2(terminal, 0);
        dup2(terminal, 1);
      }
      if (chdir(node.c_str()) != 0) _exit(126);
      execve(path.c_str(), argv.data(), envp.data());
      _exit(127);
    }
    close(pair[1]);
    caller = pair[0];
    fcntl(caller, F_SETFL, O_NONBLOCK);
  }
  ~Door() {
    if (!reaped) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    close(caller);
  }
  Door(const Door&) = delete;
  Door& operator=(const Door&) = delete;

  // Takes what is waiting; false once the line is closed.
  bool drain() {
    char bytes[65536];
    for (;;) {
      const ssize_t n = read(caller, bytes, sizeof bytes);
      if (n > 0) {
        const auto now = Clock::now();
        if (!firstByte) firstByte = now;
        if (recording) {
          arrivals.push_back({received.size(), now, sampling ? queuedSeconds() : -1});
          received.append(bytes, static_cast<std::size_t>(n));
          if (sampling && !firstQueued) firstQueued = arrivals.back().queued;
        }
        tail.append(bytes, static_cast<std::size_t>(n));
        if (tail.size() > 4096) tail.erase(0, tail.size() - 64);
        continue;
      }
      if (n == 0 && !closed) closed = Clock::now();
      return n < 0 && errno == EAGAIN;
    }
  }
  struct Arrival {
    std::size_t offset;
    Clock::time_point at;
    double queued;  // the main thread's time waiting for a CPU by then, when sampled
  };
  // The read that brought the byte at `offset`.
  const Arrival& arrivalOf(std::size_t offset) const {
    auto next = std::upper_bound(
        arrivals.begin(), arrivals.end(), offset,
        [](std::size_t at, const Arrival& arrival) { return at < arrival.offset; });
    return *std::prev(next);
  }
  // Seconds the door's main thread has been ready to run but waiting for a CPU (-1 when gone).
  double queuedSeconds() const {
    std::ifstream schedstat("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                            "/schedstat");
    double running = 0, waiting = 0;
    if (!(schedstat >> running >> waiting)) return -1;
    return waiting / 1e9;
  }
  bool seen(const std::string& text) {
    const bool found = tail.find(text) != std::string::npos;
    if (found) tail.clear();
    return found;
  }
  void send(const std::string& keys) {
    if (::write(caller, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
      throw std::runtime_error("the door's line refused a key");
  }
  // Seconds on a CPU of every thread of the door so far.
  double cpuSeconds() const {
    double total = 0;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
      std::ifstream schedstat(task.path() / "schedstat");
      double nanoseconds = 0;
      if (schedstat >> nanoseconds) total += nanoseconds / 1e9;
    }
    return total;
  }
  long statusKilobytes(const std::string& field) const {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    return -1;
  }
  // The exit code, with the process's resource use; nothing when it did not end in time.
  std::optional<int> waitForExit(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
      drain();
      int status = 0;
      const pid_t done = wait4(pid, &status, WNOHANG, &usage);
      if (done == pid) {
        reaped = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      pollfd polled{caller, POLLIN, 0};
      poll(&polled, 1, 5);
    }
    return std::nullopt;
  }

  pid_t pid = -1;
  int caller = -1;
  Clock::time_point started;
  std::optional<Clock::time_point> firstByte;
  std::string tail;
  rusage usage{};
  bool reaped = false;
  bool recording = false;
  std::string received;                     // everything, when recording
  std::vector<Arrival> arrivals;            // each read, when recording
  std::optional<Clock::time_point> closed;  // end of file seen
  // While sampling, each read also notes the CPU queueing so far; `lastQueued` is the latest
  // sample before the end.
  bool sampling = true;
  std::optional<double> firstQueued;
  double lastQueued = 0;
};

// Reads every door's line until each has shown `text` (or the time is up); false if one has not.
bool waitForText(std::vector<Door*> doors, const std::string& text, Clock::duration limit) {
  const auto deadline = Clock::now() + limit;
  std::vector<bool> done(doors.size(), false);
  std::size_t left = doors.size();
  while (left > 0 && Clock::now() < deadline) {
    // Only the lines still awaited: the others' bytes wait in their sockets, in order.
    std::vector<pollfd> polled;
    std::vector<std::size_t> which;
    for (std::size_t i = 0; i < doors.size(); ++i) {
      if (done[i]) continue;
      polled.push_back({doors[i]->caller, POLLIN, 0});
      which.push_back(i);
    }
    poll(polled.data(), polled.size(), 10);
    for (std::size_t k = 0; k < polled.size(); ++k) {
      if (polled[k].revents == 0) continue;
      Door* door = doors[which[k]];
      door->drain();
      if (door->seen(text)) {
        done[which[k]] = true;
        --left;
      }
    }
  }
  return left == 0;
}

// Keeps every door's line read for a while, as a caller's terminal does.
void keepReading(std::vector<Door*> doors, Clock::duration span) {
  const auto until = Clock::now() + span;
  while (Clock::now() < until) {
    std::vector<pollfd> polled;
    for (Door* door : doors) polled.push_back({door->caller, POLLIN, 0});
    poll(polled.data(), polled.size(), 50);
    for (Door* door : doors) door->drain();
  }
}

// While it times the doors, the reading thread goes before them where the system allows it
// (children started meanwhile would inherit it: start them first). A late read only
// lengthens a span; this keeps it short on a busy machine.
class ReaderPriority {
 public:
  ReaderPriority() : thread_(static_cast<id_t>(gettid())) {
    errno = 0;
    const int old = getpriority(PRIO_PROCESS, thread_);
    if (errno == 0 && setpriority(PRIO_PROCESS, thread_, -10) == 0) kept_ = old;
  }
  ~ReaderPriority() {
    if (kept_) setpriority(PRIO_PROCESS, thread_, *kept_);
  }
  ReaderPriority(const ReaderPriority&) = delete;
  ReaderPriority& operator=(const ReaderPriority&) = delete;

 private:
  id_t thread_;
  std::optional<int> kept_;
};

// Reads every door's line until each has closed it (or the time is up).
void readUntilClosed(std::vector<Door*> doors, Clock::duration limit) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    std::vector<pollfd> polled;
    std::vector<Door*> which;
    for (Door* door : doors) {
      if (door->closed) continue;
      polled.push_back({door->caller, POLLIN, 0});
      which.push_back(door);
    }
    if (polled.empty() || Clock::now() >= deadline) return;
    poll(polled.data(), polled.size(), 10);
    for (std::size_t k = 0; k < polled.size(); ++k) {
      if (polled[k].revents == 0) continue;
      Door* door = which[k];
      door->drain();
      if (const double queued = door->queuedSeconds(); queued >= 0 && !door->closed)
        door->lastQueued = queued;
    }
  }
}

// Two spans of a recorded door that hold all its work on the system's shared files, each
// ending at a byte that is not held back for a tick, less the time its main thread waited
// for a CPU meanwhile (the machine's load, not the sharing):
// - ready: from the start to its first output, which goes out when it first waits (in the
//   level list's animation), after every start-up file: the system's read, USERON.BBS and
//   the log written;
// - ending: from its last closing banner, sent as its last wait of four ticks begins, to the
//   end of its line (those ticks, then the exit procedure's files). The last CPU sample is
//   taken at its last bytes, so the queueing taken off is never more than there was.
// Both end when the bench reads the byte, never before it came: a late read only adds.
struct DoorSpans {
  bool ok = false;
  double readyMs = 0;
  double endingMs = 0;
  double queuedMs = 0;  // the larger of the two spans' CPU queueing
};

DoorSpans doorSpans(const Door& door) {
  DoorSpans spans;
  const std::size_t banner = door.received.rfind(closingBanner);
  if (!door.firstByte || !door.firstQueued || banner == std::string::npos || !door.closed)
    return spans;
  const Door::Arrival& last = door.arrivalOf(banner + closingBanner.size() - 1);
  if (last.queued < 0 || *door.firstQueued < 0) return spans;
  const double readyQueued = *door.firstQueued * 1000;
  const double endingQueued = std::max(0.0, door.lastQueued - last.queued) * 1000;
  spans.readyMs = seconds(*door.firstByte - door.started) * 1000 - readyQueued;
  spans.endingMs = seconds(*door.closed - last.at) * 1000 - endingQueued;
  spans.queuedMs = std::max(readyQueued, endingQueued);
  spans.ok = true;
  return spans;
}

// A door of the shared system alone: started, Enter as soon as it prompts, run to its end.
std::optional<DoorSpans> loneDoor(const std::string& node, const std::string& drive) {
  Door door(node, drive, true);
  const ReaderPriority reading;
  if (!waitForText({&door}, promptText, 20s)) return std::nullopt;
  door.send("\r");
  readUntilClosed({&door}, 20s);
  if (door.waitForExit(10s) != 0) return std::nullopt;
  const DoorSpans spans = doorSpans(door);
  if (!spans.ok) return std::nullopt;
  return spans;
}

double maxRssMegabytes(const rusage& usage) {
  return static_cast<double>(usage.ru_maxrss) / 1024;
}

struct IdleFigures {
  bool ok = false;
  double cpuSeconds = 0;
  double enterToClearMs = 0;
  double peakMegabytes = 0;
  long hwmKilobytes = 0;
  int exitCode = -1;
};

IdleFigures idleDoor(const std::string& node) {
  IdleFigures figures;
  Door door(node);
  if (!waitForText({&door}, promptText, 20s)) return figures;
  const double before = door.cpuSeconds();
  keepReading({&door}, idleWindow);
  figures.cpuSeconds = door.cpuSeconds() - before;
  figures.hwmKilobytes = door.statusKilobytes("VmHWM");
  const auto sent = Clock::now();
  door.send("\r");
  if (!waitForText({&door}, clearText, 10s)) return figures;
  figures.enterToClearMs = seconds(Clock::now() - sent) * 1000;
  const auto code = door.waitForExit(20s);
  figures.exitCode = code.value_or(-1);
  figures.peakMegabytes = maxRssMegabytes(door.usage);
  figures.ok = code.has_value();
  return figures;
}

struct FirstByteFigures {
  std::vector<double> milliseconds;         // the door's
  std::vector<double> minimalMilliseconds;  // a static program's that writes one byte
  std::vector<double> ratios;               // each turn's door to static program
};

// What a shell command prints on its standard output.
std::string commandOutput(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  pclose(pipe);
  return output;
}

// Start to the caller's first byte in ms, timed by the small parent that starts the program.
std::optional<double> firstByteMilliseconds(const std::string& node, const std::string& program) {
  const std::string output = commandOutput(std::string(START_PARENT_BINARY) + " '" + node + "' '" +
                                           program + "' 2>/dev/null");
  if (output.empty()) return std::nullopt;
  return std::strtod(output.c_str(), nullptr) / 1000;
}

// The door and the static program in turns on the same node, so that the machine's load falls
// on both: each turn's order is the last one's reversed, so that neither always comes second
// (to a warmer cache) or first. The first turn warms the cache.
FirstByteFigures firstBytes(const std::vector<std::string>& nodes) {
  FirstByteFigures figures;
  for (int turn = 0; turn < firstByteTurns; ++turn) {
    const std::string& node = nodes[static_cast<std::size_t>(turn) % nodes.size()];
    std::optional<double> door, minimal;
    if (turn % 2 == 0) {
      door = firstByteMilliseconds(node, VEXLUM_BINARY);
      minimal = firstByteMilliseconds(node, ONE_BYTE_BINARY);
    } else {
      minimal = firstByteMilliseconds(node, ONE_BYTE_BINARY);
      door = firstByteMilliseconds(node, VEXLUM_BINARY);
    }
    if (turn == 0 || !door || !minimal || *minimal <= 0) continue;
    figures.milliseconds.push_back(*door);
    figures.minimalMilliseconds.push_back(*minimal);
    figures.ratios.push_back(*door / *minimal);
  }
  return figures;
}

struct ManyDoorFigures {
  bool ok = false;
  double cpuPercentPerDoor = 0;
  double rssMegabytesPerDoor = 0;
  double peakMegabytesMean = 0;
  double peakMegabytesMax = 0;
  int endedNormally = 0;
  // The fastest of the lone doors, and the most any of the fifty took beyond it.
  bool spansOk = false;
  DoorSpans lone;
  double longestWaitMs = 0, longestAtStartMs = 0, longestAtEndMs = 0, longestQueuedMs = 0;
  int measured = 0;
};

// The fifty share one system; first a few doors of it run alone, one after another, for the
// reference.
ManyDoorFigures manyDoors(const std::vector<std::string>& loneNodes,
                          const std::vector<std::string>& nodes, const std::string& drive) {
  ManyDoorFigures figures;
  bool lonesOk = true;
  for (std::size_t run = 0; run < loneNodes.size(); ++run) {
    const auto spans = loneDoor(loneNodes[run], drive);
    if (!spans) {
      lonesOk = false;
      continue;
    }
    figures.lone.readyMs =
        run == 0 ? spans->readyMs : std::min(figures.lone.readyMs, spans->readyMs);
    figures.lone.endingMs =
        run == 0 ? spans->endingMs : std::min(figures.lone.endingMs, spans->endingMs);
  }
  std::vector<std::unique_ptr<Door>> doors;
  std::vector<Door*> all;
  for (const std::string& node : nodes) {
    doors.push_back(std::make_unique<Door>(node, drive, true));
    all.push_back(doors.back().get());
  }
  {
    const ReaderPriority reading;
    if (!waitForText(all, promptText, 60s)) return figures;
  }
  for (Door* door : all) door->sampling = false;  // not while the doors' CPU is measured
  double before = 0;
  for (Door* door : all) before += door->cpuSeconds();
  keepReading(all, manyDoorsWindow);
  double after = 0;
  long rss = 0;
  for (Door* door : all) {
    after += door->cpuSeconds();
    rss += door->statusKilobytes("VmRSS");
  }
  const double count = static_cast<double>(all.size());
  figures.cpuPercentPerDoor = (after - before) / seconds(manyDoorsWindow) / count * 100;
  figures.rssMegabytesPerDoor = static_cast<double>(rss) / 1024 / count;
  {
    const ReaderPriority reading;
    for (Door* door : all) {
      door->sampling = true;
      door->send("\r");
    }
    readUntilClosed(all, 30s);
  }
  for (Door* door : all) {
    const auto code = door->waitForExit(30s);
    if (code == 0) ++figures.endedNormally;
    const DoorSpans spans = doorSpans(*door);
    if (spans.ok) {
      ++figures.measured;
      figures.longestAtStartMs =
          std::max(figures.longestAtStartMs, spans.readyMs - figures.lone.readyMs);
      figures.longestAtEndMs =
          std::max(figures.longestAtEndMs, spans.endingMs - figures.lone.endingMs);
      figures.longestWaitMs = std::max(figures.longestAtStartMs, figures.longestAtEndMs);
      figures.longestQueuedMs = std::max(figures.longestQueuedMs, spans.queuedMs);
    }
    const double peak = maxRssMegabytes(door->usage);
    figures.peakMegabytesMean += peak / count;
    figures.peakMegabytesMax = std::max(figures.peakMegabytesMax, peak);
  }
  figures.spansOk = lonesOk && figures.measured == static_cast<int>(all.size());
  figures.ok = true;
  return figures;
}

// What the machine itself charges: a thread that only sleeps to every tick, as a door's prompt
// loop must, and with `sendFrame` also sends a frame of the prompt's size each tick to a
// reader on a socket, the least a prompt loop does (CPU per cent of one CPU over the window).
double bareTickWaitPercent(Clock::duration span, bool sendFrame) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return 0;
  std::thread reader([fd = pair[1]] {
    char bytes[4096];
    while (read(fd, bytes, sizeof bytes) > 0) {
    }
  });
  const std::string_view frame = "\x1b[9D\x1b[1;30mPReSS e\x1b[0mN\x1b[1mT\x1b[0m";
  timespec before{}, after{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
  const auto until = Clock::now() + span;
  while (Clock::now() < until) {
    const timespec tick{0, 54'925'000};
    ppoll(nullptr, 0, &tick, nullptr);
    if (sendFrame) send(pair[0], frame.data(), frame.size(), MSG_NOSIGNAL);
  }
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
  shutdown(pair[0], SHUT_RDWR);
  reader.join();
  close(pair[0]);
  close(pair[1]);
  const double used = static_cast<double>(after.tv_sec - before.tv_sec) +
                      static_cast<double>(after.tv_nsec - before.tv_nsec) / 1e9;
  return used / seconds(span) * 100;
}

// ANSI art of the bench's own, made from a fixed seed: none of the tests' art, and the same
// bytes every run. Rows of blocks, shades and letters in runs of colour, with cursor moves,
// a sequence every ten bytes or so, as drawn art has.
const std::string artName = "the bench's generated ANSI art (seed 37)";
std::string generatedArt(std::size_t size) {
  std::uint32_t seed = 37;
  auto next = [&seed](std::uint32_t below) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % below;
  };
  static const std::string glyphs =
      "\xB0\xB1\xB2\xDB\xDC\xDF\xDD\xDE\xFE\xFA\xC4\xCD\xB3\xBA  .:$sSP_/\\|\"'`";
  std::string art;
  while (art.size() < size) {
    int column = 0;
    while (column < 79) {
      const std::uint32_t choice = next(10);
      if (choice == 0) {
        const int step = 1 + static_cast<int>(next(6));
        art += "\x1b[" + std::to_string(step) + "C";
        column += step;
      } else if (choice <= 2) {
        art +=
            "\x1b[" + std::string(next(2) == 0 ? "0;" : "1;") + "3" + std::to_string(next(8)) + "m";
      } else if (choice == 3) {
        art += "\x1b[3" + std::to_string(next(8)) + ";4" + std::to_string(next(8)) + "m";
      } else {
        const int run = 1 + static_cast<int>(next(9));
        for (int i = 0; i < run && column < 79; ++i, ++column) {
          const char glyph = glyphs[next(static_cast<std::uint32_t>(glyphs.size()))];
          art += glyph == '`' ? '\'' : glyph;  // the backtick is the mark-up's
        }
      }
    }
    art += "\x1b[0m\r\n";
  }
  return art;
}

// The generated art of about `size` bytes, then a text that ends it.
const std::string artEnd = "[END OF THE ART]";
std::string largeDisplayFile(std::size_t size) {
  return generatedArt(size) + artEnd;
}

// What the caller's line carries of the bytes: telnet doubles IAC.
std::string onTheLine(const std::string& bytes, bool telnet) {
  if (!telnet) return bytes;
  std::string line;
  for (const char ch : bytes) {
    line += ch;
    if (ch == '\xFF') line += ch;
  }
  return line;
}

double threadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

struct Throughput {
  double megabytesPerSecond = 0;
  double cpuNanosecondsPerByte = 0;
  bool bytesRight = false;
};

// libvterm (Debian's terminal emulator library, with its screen) reading the same bytes.
Throughput libvtermReading(const std::string& bytes) {
  VTerm* vt = vterm_new(25, 80);
  vterm_set_utf8(vt, 0);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  const auto start = Clock::now();
  const double cpuStart = threadCpuSeconds();
  for (std::size_t at = 0; at < bytes.size(); at += 65536)
    vterm_input_write(vt, bytes.data() + at, std::min<std::size_t>(65536, bytes.size() - at));
  Throughput figures;
  figures.cpuNanosecondsPerByte = (threadCpuSeconds() - cpuStart) * 1e9 / bytes.size();
  figures.megabytesPerSecond = bytes.size() / seconds(Clock::now() - start) / 1e6;
  figures.bytesRight = true;
  vterm_free(vt);
  return figures;
}

// A thread that reads `fd` and drops what it reads, until `stop` is set or the other end goes.
std::thread readUntilStopped(int fd, const std::atomic<bool>& stop) {
  return std::thread([fd, &stop] {
    char bytes[65536];
    while (!stop) {
      pollfd polled{fd, POLLIN, 0};
      if (poll(&polled, 1, 50) > 0 && read(fd, bytes, sizeof bytes) <= 0) break;
    }
  });
}

// Reads a terminal's output as a sysop's terminal would, until stopped.
class TerminalReader {
 public:
  TerminalReader() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(master_);
    unlockpt(master_);
    winsize size{25, 80, 0, 0};
    ioctl(master_, TIOCSWINSZ, &size);
    thread_ = readUntilStopped(master_, stop_);
  }
  ~TerminalReader() {
    stop_ = true;
    thread_.join();
    close(master_);
  }
  TerminalReader(const TerminalReader&) = delete;
  TerminalReader& operator=(const TerminalReader&) = delete;
  int master() const { return master_; }

 private:
  int master_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Reads what a door sends its watcher, as kivo-watch would, until stopped.
class WatchReader {
 public:
  explicit WatchReader(const std::string& directory) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("kivo-", 0) != 0 || !name.ends_with(".sock")) continue;
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      const std::string path = entry.path().string();
      if (path.size() >= sizeof address.sun_path) continue;
      std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
      fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) break;
      close(fd_);
      fd_ = -1;
    }
    if (fd_ < 0) return;
    thread_ = readUntilStopped(fd_, stop_);
  }
  ~WatchReader() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
  }
  WatchReader(const WatchReader&) = delete;
  WatchReader& operator=(const WatchReader&) = delete;
  bool attached() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

enum class IdleWay { alone, sysopTerminal, watched };

// CPU per cent of one CPU of every thread of the door at its prompt for `span`; below zero
// when it did not get there.
double idleDoorPercent(const std::string& node, IdleWay way, Clock::duration span) {
  std::optional<TerminalReader> sysop;
  if (way == IdleWay::sysopTerminal) sysop.emplace();
  const std::string watchDirectory = node + "/watching";
  std::vector<std::string> extra;
  if (way == IdleWay::watched) {
    std::filesystem::create_directories(watchDirectory);
    std::filesystem::permissions(watchDirectory, std::filesystem::perms::owner_all);
    extra.push_back("KIVO_WATCH=" + watchDirectory);
  }
  Door door(node, {}, false, "fd:3", sysop ? sysop->master() : -1, VEXLUM_BINARY, extra);
  if (!waitForText({&door}, promptText, 20s)) return -1;
  std::optional<WatchReader> watcher;
  if (way == IdleWay::watched) {
    watcher.emplace(watchDirectory);
    if (!watcher->attached()) return -1;
  }
  keepReading({&door}, 1s);  // the whole screen drawn, or sent to the watcher, first
  const double before = door.cpuSeconds();
  keepReading({&door}, span);
  const double used = door.cpuSeconds() - before;
  door.send("\r");
  door.waitForExit(20s);
  return used / seconds(span) * 100;
}

struct IdleFiguresByWay {
  // Each round's CPU of the tick floor, and each way's ratio to it.
  std::vector<double> floorPercent, alone, sysopTerminal, watched;
};

// Rounds of the tick floor and the door's three ways of idling, one after another and
// nothing else meanwhile.
IdleFiguresByWay idleRounds(const std::string& node) {
  IdleFiguresByWay figures;
  for (int round = 0; round < idleRoundCount; ++round) {
    const double floor = bareTickWaitPercent(idleRoundWindow, true);
    const double alone = idleDoorPercent(node, IdleWay::alone, idleRoundWindow);
    const double sysop = idleDoorPercent(node, IdleWay::sysopTerminal, idleRoundWindow);
    const double watched = idleDoorPercent(node, IdleWay::watched, idleRoundWindow);
    if (floor <= 0 || alone < 0 || sysop < 0 || watched < 0) continue;
    figures.floorPercent.push_back(floor);
    figures.alone.push_back(alone / floor);
    figures.sysopTerminal.push_back(sysop / floor);
    figures.watched.push_back(watched / floor);
  }
  return figures;
}

// The built door showing the display file as the gauge's background, first art byte to its
// end as the caller receives them; CPU of all the door's threads meanwhile.
std::optional<Throughput> doorShowing(const std::string& node, const std::string& display,
                                      const std::string& link, bool withSysop) {
  const bool telnet = link.find("telnet") != std::string::npos;
  std::optional<TerminalReader> sysop;
  if (withSysop) sysop.emplace();
  Door door(node, {}, true, link, withSysop ? sysop->master() : -1);
  // A telnet caller's terminal takes binary mode, as today's clients do.
  if (telnet) door.send(std::string("\xFF\xFD\x00\xFF\xFD\x03\xFF\xFD\x01", 9));
  const ReaderPriority reading;
  const std::string expected = onTheLine(display, telnet);
  const std::string head = expected.substr(0, 256);
  std::optional<Clock::time_point> artStart;
  double cpuAtStart = 0;
  const auto deadline = Clock::now() + 120s;
  while (Clock::now() < deadline) {
    pollfd polled{door.caller, POLLIN, 0};
    poll(&polled, 1, 20);
    door.drain();
    if (!artStart && door.received.size() >= head.size() + 64) {
      const std::size_t at = door.received.find(head);
      if (at == std::string::npos) return std::nullopt;
      artStart = door.arrivalOf(at).at;
      cpuAtStart = door.cpuSeconds();
    }
    if (artStart && door.seen(artEnd)) break;
  }
  if (!artStart) return std::nullopt;
  const double cpu = door.cpuSeconds() - cpuAtStart;
  const std::size_t at = door.received.find(head);
  const std::size_t end = door.received.find(artEnd, at);
  if (end == std::string::npos) return std::nullopt;
  Throughput figures;
  const double span = seconds(door.arrivalOf(end + artEnd.size() - 1).at - *artStart);
  figures.megabytesPerSecond = display.size() / span / 1e6;
  figures.cpuNanosecondsPerByte = cpu * 1e9 / display.size();
  figures.bytesRight = door.received.compare(at, expected.size(), expected) == 0;
  return figures;
}

struct Spread {
  double median = 0, low = 0, high = 0;
};
Spread spreadOf(std::vector<double> values) {
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  return {values[values.size() / 2], values.front(), values.back()};
}

struct DisplayFigures {
  struct Way {
    std::string name;
    std::string link;
    bool sysop;
    std::vector<double> megabytesPerSecond, cpuNanosecondsPerByte, ratios;
    bool bytesRight = true;
    int runs = 0;
  };
  std::vector<Way> ways = {{"stdio-like raw socket", "fd:3", false, {}, {}, {}},
                           {"telnet", "fd:3,telnet", false, {}, {}, {}},
                           {"raw socket, sysop terminal attached", "fd:3", true, {}, {}, {}}};
  std::vector<double> vtermMegabytesPerSecond, vtermCpuNanosecondsPerByte;
  std::size_t bytes = 0;
};

// Round by round, each way of the door and then libvterm on the same bytes, so a change in the
// machine's load falls on both.
DisplayFigures displayRounds(const std::filesystem::path& root) {
  DisplayFigures figures;
  const std::string display = largeDisplayFile(20'000'000);
  figures.bytes = display.size();
  int node = 60;
  for (int round = 0; round < displayRoundCount; ++round) {
    const Throughput vterm = libvtermReading(display);
    figures.vtermMegabytesPerSecond.push_back(vterm.megabytesPerSecond);
    figures.vtermCpuNanosecondsPerByte.push_back(vterm.cpuNanosecondsPerByte);
    for (DisplayFigures::Way& way : figures.ways) {
      const std::string dir = makeNode(root, node++);
      std::ofstream(std::filesystem::path(dir) / "VEX_LUM.ANS", std::ios::binary) << display;
      const auto shown = doorShowing(dir, display, way.link, way.sysop);
      std::filesystem::remove_all(dir);
      if (!shown) {
        way.bytesRight = false;
        continue;
      }
      ++way.runs;
      way.bytesRight = way.bytesRight && shown->bytesRight;
      way.megabytesPerSecond.push_back(shown->megabytesPerSecond);
      way.cpuNanosecondsPerByte.push_back(shown->cpuNanosecondsPerByte);
      way.ratios.push_back(shown->megabytesPerSecond / vterm.megabytesPerSecond);
    }
  }
  return figures;
}

// Start to end of a program that does nothing (/bin/true), median of warm runs, in ms.
double emptyProgramMilliseconds() {
  std::vector<double> runs;
  for (int run = 0; run < firstByteNodes; ++run) {
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
      char program[] = "/bin/true";
      char* argv[] = {program, nullptr};
      char* envp[] = {nullptr};
      execve(program, argv, envp);
      _exit(127);
    }
    waitpid(pid, nullptr, 0);
    if (run > 0) runs.push_back(seconds(Clock::now() - start) * 1000);
  }
  std::sort(runs.begin(), runs.end());
  return runs[runs.size() / 2];
}

// The kit's benchmarks, as Google Benchmark's JSON.
std::string runKitBenchmarks() {
  return commandOutput(std::string(OUTPUT_PATH_BENCH_BINARY) +
                       " --benchmark_format=json --benchmark_min_time=1 2>/dev/null");
}

// Instructions callgrind counts inside `function` (in the thread that runs it) while the
// benchmark `name` makes `passes` passes of the art.
std::optional<double> collectedInstructions(const std::string& name, const std::string& function,
                                            int passes) {
  const std::string output = commandOutput(
      "KIVO_BENCH_PASSES=" + std::to_string(passes) +
      " valgrind --tool=callgrind --callgrind-out-file=/dev/null '--toggle-collect=" + function +
      "' " + OUTPUT_PATH_BENCH_BINARY + " '--benchmark_filter=^" + name + "' 2>&1");
  const std::size_t at = output.find("Collected : ");
  if (at == std::string::npos) return std::nullopt;
  return std::strtod(output.c_str() + at + 12, nullptr);
}

// Instructions a byte of the art costs: three passes against one, so that what does not grow
// with the bytes (the session's start, the first pass's allocations) drops out.
std::optional<double> instructionsPerByte(const std::string& name, const std::string& function) {
  std::size_t passBytes = 0;
  for (const std::string& file : benchArt()) passBytes += file.size();
  const auto one = collectedInstructions(name, function, 1);
  const auto three = collectedInstructions(name, function, 3);
  if (!one || !three || passBytes == 0) return std::nullopt;
  return (*three - *one) / (2.0 * static_cast<double>(passBytes));
}

// The total callgrind wrote for a run: every thread of the one process summed.
std::optional<double> callgrindTotal(const std::string& file) {
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("totals: ", 0) == 0 || line.rfind("summary: ", 0) == 0)
      return std::strtod(line.c_str() + line.find(' ') + 1, nullptr);
  }
  return std::nullopt;
}

// Instructions of every thread of the built door (and of nothing it starts) showing `bytes`
// of the generated art, from its start to its end after Enter.
std::optional<double> doorInstructions(const std::filesystem::path& root, int node,
                                       std::size_t bytes, const std::string& valgrind) {
  const std::string dir = makeNode(root, node);
  std::ofstream(std::filesystem::path(dir) / "VEX_LUM.ANS", std::ios::binary)
      << largeDisplayFile(bytes);
  const std::string out = (std::filesystem::path(dir) / "callgrind.out").string();
  std::optional<double> total;
  {
    Door door(dir, {}, false, "fd:3", -1, VEXLUM_BINARY, {},
              {valgrind, "--tool=callgrind", "--trace-children=no", "--callgrind-out-file=" + out});
    if (waitForText({&door}, promptText, 300s)) {
      door.send("\r");
      if (door.waitForExit(120s) == 0) total = callgrindTotal(out);
    }
  }
  std::filesystem::remove_all(dir);
  return total;
}

struct InstructionFigures {
  double door = -1, vterm = -1;  // a byte of the art; below zero when not measured
};

// The door's instructions a byte: two sizes of the art, so that the start and the end drop
// out; libvterm's on the same bytes, in vterm_input_write only.
InstructionFigures instructionsPerArtByte(const std::filesystem::path& root) {
  InstructionFigures figures;
  std::string valgrind = commandOutput("command -v valgrind");
  while (!valgrind.empty() && std::isspace(static_cast<unsigned char>(valgrind.back())))
    valgrind.pop_back();
  if (valgrind.empty()) return figures;
  constexpr std::size_t small = 1'000'000, large = 3'000'000;
  const auto one = doorInstructions(root, 90, small, valgrind);
  const auto three = doorInstructions(root, 91, large, valgrind);
  const double extra = static_cast<double>(largeDisplayFile(large).size()) -
                       static_cast<double>(largeDisplayFile(small).size());
  if (one && three) figures.door = (*three - *one) / extra;
  const std::string file = (root / "vterm-art").string();
  const std::string art = largeDisplayFile(large);
  std::ofstream(file, std::ios::binary) << art;
  const std::string output = commandOutput(
      valgrind +
      " --tool=callgrind --callgrind-out-file=/dev/null --toggle-collect=vterm_input_write " +
      std::filesystem::read_symlink("/proc/self/exe").string() + " --vterm '" + file + "' 2>&1");
  std::filesystem::remove(file);
  const std::size_t at = output.find("Collected : ");
  if (at != std::string::npos)
    figures.vterm =
        std::strtod(output.c_str() + at + 12, nullptr) / static_cast<double>(art.size());
  return figures;
}

// The number after "key": in the entry of the benchmark named `name`.
double jsonNumber(const std::string& json, const std::string& name, const std::string& key) {
  const std::size_t entry = json.find("\"name\": \"" + name);
  if (entry == std::string::npos) return 0;
  const std::size_t at = json.find("\"" + key + "\": ", entry);
  if (at == std::string::npos) return 0;
  return std::strtod(json.c_str() + at + key.size() + 4, nullptr);
}

std::string format(const char* pattern, double value) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

struct Row {
  std::string figure, measured, reference, goal;
  bool met;
};

void printTable(const std::vector<Row>& rows) {
  std::size_t widths[4] = {6, 8, 9, 4};
  for (const Row& row : rows) {
    widths[0] = std::max(widths[0], row.figure.size());
    widths[1] = std::max(widths[1], row.measured.size());
    widths[2] = std::max(widths[2], row.reference.size());
    widths[3] = std::max(widths[3], row.goal.size());
  }
  auto line = [&](const std::string& a, const std::string& b, const std::string& c,
                  const std::string& d, const std::string& e) {
    std::printf("| %-*s | %-*s | %-*s | %-*s | %-4s |\n", static_cast<int>(widths[0]), a.c_str(),
                static_cast<int>(widths[1]), b.c_str(), static_cast<int>(widths[2]), c.c_str(),
                static_cast<int>(widths[3]), d.c_str(), e.c_str());
  };
  line("figure", "measured", "reference", "goal", "met");
  std::printf("|%s|%s|%s|%s|------|\n", std::string(widths[0] + 2, '-').c_str(),
              std::string(widths[1] + 2, '-').c_str(), std::string(widths[2] + 2, '-').c_str(),
              std::string(widths[3] + 2, '-').c_str());
  for (const Row& row : rows)
    line(row.figure, row.measured, row.reference, row.goal, row.met ? "yes" : "NO");
}

std::string spreadText(const Spread& spread, const char* pattern) {
  return format(pattern, spread.median) + " (" + format(pattern, spread.low) + "-" +
         format(pattern, spread.high) + ")";
}

Row startRow(const FirstByteFigures& start, double emptyStart) {
  const Spread startSpread = spreadOf(start.milliseconds);
  const Spread minimalSpread = spreadOf(start.minimalMilliseconds);
  const Spread startRatio = spreadOf(start.ratios);
  return {"process start to first byte, both started by a small parent (ratio, median of " +
              std::to_string(start.ratios.size()) + " turns)",
          spreadText(startRatio, "%.2f") + " x",
          "door " + spreadText(startSpread, "%.2f") + " ms; static one-byte program " +
              spreadText(minimalSpread, "%.2f") + format(" ms; /bin/true runs %.2f ms", emptyStart),
          "<= 1.5 x the static program", !start.ratios.empty() && startRatio.median <= 1.5};
}

// `lonePercent`: a lone idle door's CPU, when the idle rounds ran.
std::vector<Row> manyDoorRows(const ManyDoorFigures& many, std::optional<double> lonePercent) {
  return {
      {"200 doors released at once: CPU per idle door", format("%.3f %%", many.cpuPercentPerDoor),
       lonePercent ? "one door alone " + format("%.3f %%", *lonePercent) : "-", "< 0.1 %",
       many.ok && many.cpuPercentPerDoor < 0.1},
      {"200 doors released at once: memory per door",
       format("%.1f MB resident", many.rssMegabytesPerDoor),
       format("peak mean %.1f MB", many.peakMegabytesMean) +
           format(", max %.1f MB", many.peakMegabytesMax),
       "< 8 MB", many.ok && many.peakMegabytesMax < 8},
      {"200 doors released at once on one system: longest wait beyond a lone start",
       format("%.1f ms", many.longestWaitMs),
       "beyond a lone door's " + format("%.1f ms", many.lone.readyMs) +
           " to ready: " + format("%.1f ms", many.longestAtStartMs) + "; its " +
           format("%.1f ms", many.lone.endingMs) +
           " to end (4 ticks + exit): " + format("%.1f ms", many.longestAtEndMs) +
           "; CPU queueing taken off, at most " + format("%.1f ms", many.longestQueuedMs) + "; " +
           std::to_string(many.measured) + " of " + std::to_string(doorCount) + " measured",
       "< 1 tick (54.9 ms)", many.spansOk && many.longestWaitMs < tickMilliseconds},
      {"200 doors released at once: ended normally after Enter",
       std::to_string(many.endedNormally) + " of " + std::to_string(doorCount), "exit code 0",
       "all", many.endedNormally == doorCount},
  };
}

}  // namespace

int main(int argc, char** argv) {
  // libvterm alone on a file's bytes, for callgrind to count.
  if (argc == 3 && std::string_view(argv[1]) == "--vterm") {
    std::ifstream file(argv[2], std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    return libvtermReading(bytes).bytesRight ? 0 : 1;
  }
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("kivo-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(root);
  signal(SIGPIPE, SIG_IGN);

  // Node 1 idles; nodes 2.. serve the start-up runs; one system holds nodes 1 to 3, which run
  // alone, and 4.., the many at once.
  const std::string idleNode = makeNode(root, 1);
  std::vector<std::string> startNodes, manyNodes;
  for (int n = 0; n < firstByteNodes; ++n) startNodes.push_back(makeNode(root, 2 + n));
  std::vector<int> systemNodes;
  for (int n = 0; n < loneRuns + doorCount; ++n) systemNodes.push_back(1 + n);
  const std::filesystem::path systemRoot = root / "system";
  const std::vector<std::string> systemDirs = makeSharedSystem(systemRoot, systemNodes);
  const std::vector<std::string> loneNodes(systemDirs.begin(), systemDirs.begin() + loneRuns);
  manyNodes.assign(systemDirs.begin() + loneRuns, systemDirs.end());

  // Only the start-up rows: the start to the first byte and the many doors at once.
  if (argc == 2 && std::string_view(argv[1]) == "--start-up") {
    std::fprintf(stderr, "bench: start-up and many doors only ...\n");
    const double emptyStart = emptyProgramMilliseconds();
    const FirstByteFigures start = firstBytes(startNodes);
    const ManyDoorFigures many = manyDoors(loneNodes, manyNodes, systemRoot.string());
    std::filesystem::remove_all(root);
    std::vector<Row> rows = {startRow(start, emptyStart)};
    for (Row& row : manyDoorRows(many, std::nullopt)) rows.push_back(std::move(row));
    printTable(rows);
    return 0;
  }

  std::fprintf(stderr, "bench: the idle rounds first, alone ...\n");
  const IdleFiguresByWay idling = idleRounds(idleNode);
  const double barePercent = bareTickWaitPercent(idleWindow, false);
  const double framePercent = bareTickWaitPercent(idleWindow, true);
  const IdleFigures still = idleDoor(idleNode);
  std::fprintf(stderr, "bench: the kit's benchmarks, start-up, many doors, displays ...\n");
  // Rounds of the kit's benchmarks, each the project's path and libvterm one after the other,
  // so that the machine's load falls on both; the first round's keys and errors stand.
  std::vector<std::string> kitRounds;
  for (int round = 0; round < kitBenchRounds; ++round) kitRounds.push_back(runKitBenchmarks());
  const std::string& json = kitRounds.front();
  const double emptyStart = emptyProgramMilliseconds();
  const FirstByteFigures start = firstBytes(startNodes);
  const ManyDoorFigures many = manyDoors(loneNodes, manyNodes, systemRoot.string());
  const DisplayFigures display = displayRounds(root);
  const InstructionFigures perArtByte = instructionsPerArtByte(root);
  const bool haveValgrind = std::system("command -v valgrind > /dev/null 2>&1") == 0;
  // Below zero: not measured.
  const double oursPerByte =
      haveValgrind ? instructionsPerByte("OutputPathToARemoteCaller", "*writeArt*").value_or(-1)
                   : -1;
  const double vtermPerByte =
      haveValgrind ? instructionsPerByte("LibvtermOnTheSameBytes", "vterm_input_write").value_or(-1)
                   : -1;
  std::filesystem::remove_all(root);

  const std::string pathName = "OutputPathToARemoteCaller/real_time";
  std::vector<double> oursRounds, aloneRounds, vtermRounds, ratioRounds, aloneRatioRounds;
  bool callerBytesRight = true;
  for (const std::string& round : kitRounds) {
    oursRounds.push_back(jsonNumber(round, pathName, "bytes_per_second"));
    aloneRounds.push_back(
        jsonNumber(round, "OutputPathWithoutACaller/real_time", "bytes_per_second"));
    vtermRounds.push_back(
        jsonNumber(round, "LibvtermOnTheSameBytes/real_time", "bytes_per_second"));
    ratioRounds.push_back(vtermRounds.back() > 0 ? oursRounds.back() / vtermRounds.back() : 0);
    aloneRatioRounds.push_back(vtermRounds.back() > 0 ? aloneRounds.back() / vtermRounds.back()
                                                      : 0);
    // A pass whose caller did not get the path's bytes is an error, and has no speed.
    callerBytesRight = callerBytesRight &&
                       round.find("\"error_occurred\": true") == std::string::npos &&
                       oursRounds.back() > 0;
  }
  const Spread oursSpread = spreadOf(oursRounds), ratioSpread = spreadOf(ratioRounds);
  const double ours = oursSpread.median;
  const double alone = spreadOf(aloneRounds).median;
  const double vterm = spreadOf(vtermRounds).median;
  const double keyMedian = jsonNumber(json, "KeyEchoOnTheHostPlatform", "medianMicroseconds");
  const double keyMax = jsonNumber(json, "KeyEchoOnTheHostPlatform", "maxMicroseconds");
  const double line = 115200.0 / 10;  // bytes a second: 8 data bits, a start and a stop bit
  const double idleSeconds = seconds(idleWindow);
  const double idlePercent = still.cpuSeconds / idleSeconds * 100;
  const Spread aloneIdle = spreadOf(idling.alone), sysopIdle = spreadOf(idling.sysopTerminal),
               watchedIdle = spreadOf(idling.watched), floorIdle = spreadOf(idling.floorPercent);
  const std::string idleRounds = std::to_string(idling.floorPercent.size()) + " rounds of " +
                                 format("%.0f s", seconds(idleRoundWindow)) + ", alone";

  std::vector<Row> rows = {
      {"kit's benchmark on the tests' art: output path with a telnet caller (MB/s, median of " +
           std::to_string(kitBenchRounds) + " rounds)",
       format("%.1f", ours / 1e6) + format(" (%.1f-", oursSpread.low / 1e6) +
           format("%.1f)", oursSpread.high / 1e6),
       "libvterm " + format("%.1f", vterm / 1e6) + " MB/s; ratio " +
           format("%.2f", ratioSpread.median) + format(" (%.2f-", ratioSpread.low) +
           format("%.2f)", ratioSpread.high) +
           (callerBytesRight ? "; caller got every byte" : "; BYTES WRONG"),
       ">= 3 x libvterm", callerBytesRight && ratioSpread.median >= 3},
      {"kit's benchmark on the tests' art: instructions per byte in its thread (callgrind)",
       oursPerByte >= 0 ? format("%.1f Ir/B", oursPerByte) : "not measured",
       vtermPerByte >= 0 ? "libvterm " + format("%.1f Ir/B", vtermPerByte)
                         : (haveValgrind ? "libvterm not measured" : "valgrind is missing"),
       "<= 60 Ir/B", oursPerByte >= 0 && oursPerByte <= 60},
      {"kit's benchmark on the tests' art: output path without a caller",
       format("%.1f MB/s", alone / 1e6),
       "ratio to libvterm " + format("%.2f", spreadOf(aloneRatioRounds).median), "-", true},
      {"kit's benchmark on the tests' art: output path against a 115200 bps line",
       format("%.0f x", ours / line), "11520 bytes/s", ">= 1000 x", ours >= 1000 * line},
      {"idle door alone, CPU in its prompt loop for " + format("%.0f s", idleSeconds),
       format("%.4f s", still.cpuSeconds),
       format("%.3f %% of one CPU; a bare wait per tick ", idlePercent) +
           format("%.3f %%, ", barePercent) +
           format("with a frame sent per tick %.3f %%", framePercent),
       "< 0.1 %", still.ok && idlePercent < 0.1},
      {"key to echo, kit's input loop on Linux (median)", format("%.0f us", keyMedian),
       format("max %.0f us of 40", keyMax), "< 1 ms", keyMedian > 0 && keyMax < 1000},
      {"door: Enter to clear screen (after the prompt's cycle)",
       format("%.0f ms", still.enterToClearMs), "one cycle: 12 frames of a tick", "-", still.ok},
      startRow(start, emptyStart),
      {"idle at the prompt, alone (ratio to the tick floor)", spreadText(aloneIdle, "%.2f") + " x",
       "tick floor (a wait and a frame sent per tick) " + spreadText(floorIdle, "%.3f") +
           " % of one CPU; " + idleRounds,
       "<= 1.3 x", !idling.alone.empty() && aloneIdle.median <= 1.3},
      {"idle at the prompt with a sysop terminal (ratio to the tick floor)",
       spreadText(sysopIdle, "%.2f") + " x", "the same rounds; the terminal read as a sysop's",
       "<= 1.3 x", !idling.sysopTerminal.empty() && sysopIdle.median <= 1.3},
      {"idle at the prompt watched (ratio to the tick floor)",
       spreadText(watchedIdle, "%.2f") + " x", "the same rounds; a watcher reading the socket",
       "<= 1.3 x", !idling.watched.empty() && watchedIdle.median <= 1.3},
      {"built door, instructions per byte of " + artName + ", all threads (callgrind)",
       perArtByte.door >= 0 ? format("%.1f Ir/B", perArtByte.door) : "not measured",
       perArtByte.vterm >= 0 ? "libvterm " + format("%.1f Ir/B", perArtByte.vterm) +
                                   format("; ratio %.2f", perArtByte.vterm / perArtByte.door)
                             : "libvterm not measured",
       "-", perArtByte.door >= 0},
      // The door's own high-water mark: ru_maxrss of a forked child starts from the parent's.
      {"peak memory of one door (VmHWM, after " + format("%.0f s", idleSeconds) + " idle)",
       format("%.1f MB", static_cast<double>(still.hwmKilobytes) / 1024),
       format("ru_maxrss %.1f MB", still.peakMegabytes), "< 8 MB",
       still.ok && still.hwmKilobytes > 0 && still.hwmKilobytes < 8 * 1024},
  };
  for (Row& row : manyDoorRows(many, idlePercent)) rows.push_back(std::move(row));
  const Spread vtermSpeed = spreadOf(display.vtermMegabytesPerSecond);
  const Spread vtermCpu = spreadOf(display.vtermCpuNanosecondsPerByte);
  for (const DisplayFigures::Way& way : display.ways) {
    const Spread speed = spreadOf(way.megabytesPerSecond);
    const Spread ratio = spreadOf(way.ratios);
    const Spread cpu = spreadOf(way.cpuNanosecondsPerByte);
    rows.push_back(
        {"built door showing a " + format("%.0f MB", display.bytes / 1e6) + " display file of " +
             artName + ", " + way.name + " (MB/s, median of " + std::to_string(way.runs) + ")",
         format("%.1f", speed.median) + format(" (%.1f-", speed.low) + format("%.1f)", speed.high),
         "libvterm " + format("%.1f MB/s", vtermSpeed.median) + format(" (%.1f-", vtermSpeed.low) +
             format("%.1f); ", vtermSpeed.high) + "ratio " + format("%.2f", ratio.median) +
             format(" (%.2f-", ratio.low) + format("%.2f); ", ratio.high) + "CPU " +
             format("%.0f ns/B", cpu.median) + format(" against %.1f ns/B", vtermCpu.median) +
             (way.bytesRight ? "; caller got every byte" : "; BYTES WRONG"),
         ">= 6 x libvterm", way.bytesRight && way.runs == displayRoundCount && ratio.median >= 6});
    if (way.sysop || way.link != "fd:3") continue;
    rows.push_back(
        {"built door, CPU per byte of the display, all threads (" + way.name + ")",
         format("%.2f ns/B", cpu.median) + format(" (%.2f-", cpu.low) + format("%.2f)", cpu.high),
         format("libvterm %.2f ns/B", vtermCpu.median), "<= 3 ns/B",
         way.runs == displayRoundCount && cpu.median <= 3});
  }
  printTable(rows);
  return 0;
}
