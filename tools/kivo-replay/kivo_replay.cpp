// kivo-replay: plays a session recorded under KIVO_RECORD in the sysop's terminal, through the
// kit's own local emulator and the door's presenter, so that it looks as the local screen did;
// or writes its last screen to a file in the form of KIVO_SCREEN_DUMP. The whole file is read
// and checked before anything is shown: a broken or hostile one ends with a message and never
// reaches the terminal.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ascii.h"
#include "platform/host/asciicast.h"
#include "platform/host/host_platform.h"
#include "platform/host/host_waiter.h"
#include "platform/host/screen_dump.h"
#include "platform/scan_codes.h"
#include "state/session_state.h"
#include "term/ansi_emulator.h"

namespace {

using namespace kivo::platform;
using namespace kivo::platform::host;

// Far longer than any line a door writes (an event holds at most 16 KiB of output).
constexpr std::size_t longestLine = 1024 * 1024;
constexpr double skipSeconds = 5;

int usage(bool asked = false) {
  std::fputs(
      "usage: kivo-replay [--speed N] FILE       play a recording in this terminal\n"
      "       kivo-replay --dump OUT FILE         write its last screen to OUT (as\n"
      "                                           KIVO_SCREEN_DUMP writes the door's)\n"
      "       kivo-replay --help | --version      this text, or the version\n"
      "FILE is a session recorded with KIVO_RECORD (asciicast v2). --speed N plays N times\n"
      "as fast. While it plays: Space pauses and goes on, Right skips 5 seconds ahead, Left\n"
      "goes 5 seconds back, q or Esc ends.\n",
      asked ? stdout : stderr);
  return asked ? 0 : 2;
}

// A name from outside as it may be shown: no byte of it reaches the terminal as a control.
std::string printable(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    out += byte < kivo::ascii::space || byte == kivo::ascii::del ? '?' : c;
  }
  return out;
}

struct Output {
  double seconds = 0;
  std::vector<std::uint8_t> bytes;
};

struct Recording {
  asciicast::Header header;
  std::vector<Output> outputs;
};

// Reads the file line by line, none longer than longestLine; false with `error` otherwise.
bool load(const std::string& path, Recording& recording, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    error = "not a regular file";
    close(fd);
    return false;
  }
  std::string line;
  std::size_t number = 0;
  bool headerRead = false;
  bool ok = true;
  const auto take = [&]() {
    ++number;
    if (!headerRead) {
      const auto header = asciicast::parseHeader(line, error);
      if (!header) {
        error = "line 1: " + error;
        return false;
      }
      recording.header = *header;
      headerRead = true;
      return true;
    }
    if (line.find_first_not_of(" \t\r") == std::string::npos) return true;
    const auto event = asciicast::parseEvent(line, error);
    if (!event) {
      error = "line " + std::to_string(number) + ": " + error;
      return false;
    }
    if (event->type == 'o')
      recording.outputs.push_back({event->seconds, asciicast::cp437Of(event->text)});
    return true;
  };
  std::vector<char> chunk(65536);
  for (;;) {
    const ssize_t got = ::read(fd, chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = std::strerror(errno);
      ok = false;
      break;
    }
    if (got == 0) break;
    for (ssize_t i = 0; i < got && ok; ++i) {
      if (chunk[static_cast<std::size_t>(i)] == '\n') {
        ok = take();
        line.clear();
      } else if (line.size() >= longestLine) {
        error = "line " + std::to_string(number + 1) + " is longer than " +
                std::to_string(longestLine) + " bytes";
        ok = false;
      } else {
        line += chunk[static_cast<std::size_t>(i)];
      }
    }
    if (!ok) break;
  }
  close(fd);
  if (ok && !line.empty()) ok = take();
  if (ok && !headerRead) {
    error = "empty: no asciicast header";
    ok = false;
  }
  // Events out of order are played in the order of their times, as a player would.
  std::stable_sort(recording.outputs.begin(), recording.outputs.end(),
                   [](const Output& a, const Output& b) { return a.seconds < b.seconds; });
  return ok;
}

// The local screen and the emulator as at the start of the recording: the caller's output in
// the rows the door's own screen gave it.
void restart(TextScreen& screen, const asciicast::Header& header) {
  kivo::resetSessionState();
  auto bell = std::move(screen.onBell);
  screen = TextScreen();
  screen.onBell = std::move(bell);
  screen.window(1, 1, TextScreen::columns, header.rows);
}

std::unique_ptr<HostPlatform> platformFor(bool onTerminal) {
  // The replay is nobody's session: no line, no watch, no recording of its own.
  for (int port = 1; port <= 8; ++port) unsetenv(("KIVO_COM" + std::to_string(port)).c_str());
  for (const char* name : {"KIVO_WATCH", "KIVO_RECORD", "KIVO_SCREEN_DUMP"}) unsetenv(name);
  if (onTerminal)
    unsetenv("KIVO_SCREEN");
  else
    setenv("KIVO_SCREEN", "none", 1);
  auto platform = HostPlatform::create();
  install(platform.get());
  return platform;
}

int dump(const Recording& recording, const std::string& out) {
  auto platform = platformFor(false);
  restart(platform->screen(), recording.header);
  for (const Output& output : recording.outputs) kivo::ansiEmulate(output.bytes);
  const bool written = writeScreenDump(platform->screen(), out);
  platform->shutdown();
  if (!written) {
    std::fprintf(stderr, "kivo-replay: %s: %s\n", printable(out).c_str(), std::strerror(errno));
    return 1;
  }
  return 0;
}

int play(const Recording& recording, double speed) {
  if (const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC); tty >= 0) {
    close(tty);
  } else {
    std::fputs("kivo-replay: it needs a terminal to play on (--dump writes the last screen)\n",
               stderr);
    return 1;
  }
  auto platform = platformFor(true);
  TextScreen& screen = platform->screen();
  restart(screen, recording.header);
  Keyboard& keys = platform->keyboard();
  const auto& outputs = recording.outputs;
  std::size_t next = 0;
  double position = 0;
  bool paused = false;
  bool quit = false;
  std::int64_t last = HostWaiter::monotonicNanoseconds();
  const auto playTo = [&](double seconds) {
    for (; next < outputs.size() && outputs[next].seconds <= seconds; ++next)
      kivo::ansiEmulate(outputs[next].bytes);
  };
  while (next < outputs.size() && !quit && !platform->signals().quitRequested() &&
         !platform->signals().hangUpRequested()) {
    while (keys.keyPressed()) {
      const std::uint8_t key = keys.readKey();
      if (key == 0) {
        const std::uint8_t code = keys.readKey();
        if (code == kivo::scan::right) {
          position += skipSeconds;
        } else if (code == kivo::scan::left) {
          position = std::max(0.0, position - skipSeconds);
          restart(screen, recording.header);
          next = 0;
          playTo(position);
        }
      } else if (key == ' ') {
        paused = !paused;
      } else if (key == 'q' || key == 'Q' || key == kivo::ascii::esc || key == kivo::ascii::ctrlC) {
        quit = true;
      }
    }
    const std::int64_t now = HostWaiter::monotonicNanoseconds();
    if (!paused) position += static_cast<double>(now - last) / 1e9 * speed;
    last = now;
    playTo(position);
    // Shows the screen, then waits for a key or the next tick.
    platform->clock().releaseTimeSlice();
  }
  platform->shutdown();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h"))
    return usage(true);
  if (arguments.size() == 1 && arguments[0] == "--version") {
    std::puts("kivo-replay (kivo) " KIVO_VERSION);
    return 0;
  }
  double speed = 1;
  std::string dumpPath;
  bool dumping = false;
  std::string file;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--speed" && i + 1 < arguments.size()) {
      char* end = nullptr;
      speed = std::strtod(arguments[++i].c_str(), &end);
      if (*end != 0 || !(speed > 0) || speed > 1e6) {
        std::fputs("kivo-replay: --speed takes a number above 0\n", stderr);
        return 2;
      }
    } else if (argument == "--dump" && i + 1 < arguments.size()) {
      dumpPath = arguments[++i];
      dumping = true;
    } else if (argument.starts_with("-") || !file.empty()) {
      return usage();
    } else {
      file = argument;
    }
  }
  if (file.empty() || (dumping && dumpPath.empty())) return usage();
  Recording recording;
  std::string error;
  if (!load(file, recording, error)) {
    std::fprintf(stderr, "kivo-replay: %s: %s\n", printable(file).c_str(), error.c_str());
    return 1;
  }
  return dumping ? dump(recording, dumpPath) : play(recording, speed);
}
