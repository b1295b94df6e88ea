// A door writing a large display without waiting, with the sysop's terminal attached: the
// caller gets every byte whether or not that terminal is read meanwhile, and at the door's next
// wait the terminal shows every cell of the local screen.

#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "nodefiles/node_builder.h"
#include "platform/host/watch_client.h"
#include "support/caller_line.h"
#include "support/child_process.h"
#include "support/sysop_terminal.h"
#include "support/watched_node.h"

namespace kivo::testing {
namespace {

using namespace std::chrono_literals;
using platform::host::WatchClient;

constexpr int waitMilliseconds = 20000;
const std::string artEnd = "[END OF THE ART]";

// Lines of art as drawing programs write them: runs of block glyphs, colour changes and
// cursor moves, each line ended with a reset; far more than a terminal holds unread. A seed of
// its own: the bench measures on art no test shows.
std::string largeArt(std::size_t size) {
  std::uint32_t seed = 1987;
  auto next = [&seed](std::uint32_t below) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % below;
  };
  static const std::string glyphs = "\xB0\xB1\xB2\xDB\xDC\xDF\xDD\xDE\xFE\xFA\xC4\xCD .:$sSP/|";
  std::string art;
  while (art.size() < size) {
    for (int column = 0; column < 79;) {
      const std::uint32_t choice = next(8);
      if (choice == 0) {
        const int step = 1 + static_cast<int>(next(6));
        art += "\x1b[" + std::to_string(step) + "C";
        column += step;
      } else if (choice == 1) {
        art += "\x1b[" + std::string(next(2) == 0 ? "0;" : "1;") + "3" + std::to_string(next(8)) +
               ";4" + std::to_string(next(8)) + "m";
      } else {
        for (int run = 1 + static_cast<int>(next(9)); run > 0 && column < 79; --run, ++column)
          art += glyphs[next(static_cast<std::uint32_t>(glyphs.size()))];
      }
    }
    art += "\x1b[0m\r\n";
  }
  return art + artEnd;
}

struct Reading {
  const char* name;
  bool terminalReadMeanwhile;  // the sysop's terminal read while the display runs
};

class LargeDisplayOnATerminal : public ::testing::TestWithParam<Reading> {
 protected:
  void SetUp() override {
    nodefiles::NodeOptions options;
    options.baudRate = 38400;
    options.comPort = 1;
    options.systemPath = "C:\\";
    options.minutesLeft = 60;
    nodefiles::writeNode(nodefiles::buildNode(options), node.path());
    std::ofstream(node.path() + "/BIG.ANS", std::ios::binary) << largeArt(16'000'000);
    door = std::make_unique<ChildProcess>(ChildProcess::Options{STATUS_DOOR_BINARY,
                                                                {"BIG"},
                                                                node.path(),
                                                                {{"KIVO_DRIVE_C", node.path()},
                                                                 {"KIVO_COM1", "fd:3"},
                                                                 {"KIVO_WATCH", watchDir.path()},
                                                                 {"TERM", "xterm-256color"},
                                                                 {"LINES", "25"},
                                                                 {"COLUMNS", "80"}},
                                                                line.door,
                                                                true});
    line.closeDoorEnd();
  }
  void TearDown() override {
    line.caller.send("\r");
    terminal += waitingBytes(door->stdoutFd());
    door->waitForExit(20s);
  }

  // Reads the caller's line until the display's end has come, and the sysop's terminal
  // meanwhile when `readTerminal`.
  bool callerGetsTheDisplay(bool readTerminal) {
    const auto end = std::chrono::steady_clock::now() + 60s;
    std::string tail;  // the last bytes the caller got
    char bytes[65536];
    while (tail.find(artEnd) == std::string::npos) {
      if (std::chrono::steady_clock::now() > end) return false;
      pollfd polled[2] = {{line.caller.fd(), POLLIN, 0}, {door->stdoutFd(), POLLIN, 0}};
      poll(polled, readTerminal ? 2 : 1, 100);
      if (readTerminal) terminal += waitingBytes(door->stdoutFd());
      if ((polled[0].revents & (POLLIN | POLLHUP)) == 0) continue;
      const ssize_t got = read(line.caller.fd(), bytes, sizeof bytes);
      if (got <= 0) return false;
      callerBytes += static_cast<std::size_t>(got);
      tail = tail.substr(tail.size() - std::min(tail.size(), artEnd.size())) +
             std::string(bytes, static_cast<std::size_t>(got));
    }
    return true;
  }

  // Reads the terminal until a watcher has the local screen and the session's status: the
  // door is then at its key wait, which drew the terminal before it.
  bool watcherAtTheKeyWait() {
    if (!waitForEntry(watchDir.path(), "node1", waitMilliseconds)) return false;
    std::string error;
    watcher = WatchClient::connect(watchDir.path() + "/node1", error);
    if (!watcher || !watcher->askForStatus()) return false;
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (!(watcher->hasScreen() && watcher->status())) {
      if (std::chrono::steady_clock::now() > end) return false;
      terminal += waitingBytes(door->stdoutFd());
      if (!watcher->waitAndUpdate(50)) {
        if (!watcher->update()) return false;
      }
    }
    terminal += waitingBytes(door->stdoutFd());
    return true;
  }

  TempDirectory node, watchDir;
  SocketPair line;
  std::unique_ptr<ChildProcess> door;
  std::unique_ptr<WatchClient> watcher;
  std::string terminal;  // every byte the sysop's terminal was sent
  std::size_t callerBytes = 0;
};

TEST_P(LargeDisplayOnATerminal, TheCallerGetsItAllAndTheWaitShowsTheLastFrame) {
  ASSERT_TRUE(callerGetsTheDisplay(GetParam().terminalReadMeanwhile))
      << "the caller got " << callerBytes << " bytes";
  ASSERT_TRUE(watcherAtTheKeyWait());
  // The local screen ends with the display's last line, above the status line.
  EXPECT_EQ(watchedRow(watcher->screen(), 22).substr(0, artEnd.size()), artEnd);
  EXPECT_EQ(cellsShownOtherwise(terminal, watcher->screen()), std::vector<std::string>{});
}

std::string readingName(const ::testing::TestParamInfo<Reading>& reading) {
  return reading.param.name;
}

INSTANTIATE_TEST_SUITE_P(Readings, LargeDisplayOnATerminal,
                         ::testing::Values(Reading{"TerminalReadMeanwhile", true},
                                           Reading{"TerminalUnreadUntilTheCallerHasAll", false}),
                         readingName);

}  // namespace
}  // namespace kivo::testing
