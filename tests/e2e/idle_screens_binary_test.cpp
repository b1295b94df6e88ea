// A door idle at a key with the sysop's terminal and a watcher on it: a tick that changes no
// cell sends neither of them a byte, a change sends only the cells it changed, and what the
// terminal was sent shows every cell of the screen in its colours.

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <vterm.h>

#include <memory>
#include <string>
#include <vector>

#include "nodefiles/node_builder.h"
#include "platform/host/watch_client.h"
#include "support/child_process.h"
#include "support/sysop_terminal.h"
#include "support/watched_node.h"

namespace kivo::testing {
namespace {

using namespace std::chrono_literals;
using platform::host::WatchClient;

constexpr int waitMilliseconds = 20000;

class IdleDoorOnATerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    nodefiles::NodeOptions options;
    options.baudRate = 0;
    options.systemPath = "C:\\";
    options.minutesLeft = 60;
    nodefiles::writeNode(nodefiles::buildNode(options), node.path());
    door = std::make_unique<ChildProcess>(ChildProcess::Options{STATUS_DOOR_BINARY,
                                                                {},
                                                                node.path(),
                                                                {{"KIVO_DRIVE_C", node.path()},
                                                                 {"KIVO_WATCH", watchDir.path()},
                                                                 {"TERM", "xterm-256color"},
                                                                 {"LINES", "25"},
                                                                 {"COLUMNS", "80"}},
                                                                -1,
                                                                true});
    ASSERT_TRUE(waitForEntry(watchDir.path(), "node1", waitMilliseconds));
    std::string error;
    watcher = WatchClient::connect(watchDir.path() + "/node1", error);
    ASSERT_TRUE(watcher) << error;
    ASSERT_TRUE(watcher->askForStatus());
    // The whole screen, then the status: the door is in its key wait, the terminal drawn.
    while (!(watcher->hasScreen() && watcher->status()) &&
           watcher->waitAndUpdate(waitMilliseconds)) {
    }
    ASSERT_TRUE(watcher->hasScreen() && watcher->status());
  }
  void TearDown() override {
    if (door) {
      ::write(door->stdinFd(), "\r", 1);
      door->waitForExit(20s);
    }
  }

  // Reads the watcher until its status shows other idle seconds than `seconds`.
  bool nextIdleSecond(std::uint16_t seconds) {
    while (watcher->status()->idleSeconds == seconds && watcher->waitAndUpdate(waitMilliseconds)) {
    }
    return watcher->status()->idleSeconds != seconds;
  }

  TempDirectory node, watchDir;
  std::unique_ptr<ChildProcess> door;
  std::unique_ptr<WatchClient> watcher;
};

TEST_F(IdleDoorOnATerminal, ASecondOfTicksThatChangeNothingSendsNothing) {
  // Each new idle second comes at a wait after the terminal was drawn for it: what the
  // terminal got by then is read, and the next second must find nothing new.
  ASSERT_TRUE(nextIdleSecond(watcher->status()->idleSeconds));
  waitingBytes(door->stdoutFd());
  const std::size_t frames = watcher->framesApplied();
  for (int second = 0; second < 2; ++second) {
    ASSERT_TRUE(nextIdleSecond(watcher->status()->idleSeconds));
    EXPECT_EQ(waitingBytes(door->stdoutFd()), "");
  }
  EXPECT_EQ(watcher->framesApplied(), frames);
}

// The terminal's bytes for one change, drawn over a screen of marks: the marks left standing
// are the cells it did not draw.
std::vector<std::string> rowsDrawnOverMarks(const std::string& bytes) {
  VTerm* vt = vterm_new(25, 80);
  vterm_set_utf8(vt, 1);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  const std::string marks(25 * 80, '#');
  vterm_input_write(vt, marks.data(), marks.size() - 1);  // the last would scroll
  vterm_input_write(vt, bytes.data(), bytes.size());
  std::vector<std::string> rows;
  for (int row = 0; row < 25; ++row) {
    std::string text;
    for (int column = 0; column < 80; ++column) {
      VTermScreenCell cell;
      vterm_screen_get_cell(screen, {row, column}, &cell);
      text += cell.chars[0] == '#' ? '#' : cell.chars[0] == 0 ? ' ' : '.';
    }
    rows.push_back(text);
  }
  vterm_free(vt);
  return rows;
}

TEST_F(IdleDoorOnATerminal, AMinuteMoreDrawsOnlyTheMinutes) {
  ASSERT_TRUE(nextIdleSecond(watcher->status()->idleSeconds));
  waitingBytes(door->stdoutFd());
  // Up gives the caller a minute: 60 becomes 61 in row 25, whose minutes start in column 22.
  ASSERT_TRUE(watcher->sendKeys(std::vector<std::uint8_t>{0, 72}));
  const std::size_t frames = watcher->framesApplied();
  while (watcher->framesApplied() == frames && watcher->waitAndUpdate(waitMilliseconds)) {
  }
  ASSERT_EQ(watchedRow(watcher->screen(), 24).substr(22, 8), "61 mins ");
  const std::vector<std::string> rows = rowsDrawnOverMarks(waitingBytes(door->stdoutFd()));
  const std::string marked(80, '#');
  for (int row = 0; row < 24; ++row) EXPECT_EQ(rows[row], marked) << "row " << row + 1;
  // Only the digit that changed; the last cell was never marked.
  EXPECT_EQ(rows[24], marked.substr(0, 23) + "." + marked.substr(24, 55) + " ");
}

TEST_F(IdleDoorOnATerminal, TheTerminalShowsEveryCellInItsColours) {
  const std::string first = waitingBytes(door->stdoutFd());
  EXPECT_EQ(cellsShownOtherwise(first, watcher->screen()), std::vector<std::string>{});
  // A change drawn over the first screen leaves the whole screen right.
  ASSERT_TRUE(watcher->sendKeys(std::vector<std::uint8_t>{0, 72}));
  const std::size_t frames = watcher->framesApplied();
  while (watcher->framesApplied() == frames && watcher->waitAndUpdate(waitMilliseconds)) {
  }
  ASSERT_TRUE(nextIdleSecond(watcher->status()->idleSeconds));
  const std::string both = first + waitingBytes(door->stdoutFd());
  EXPECT_EQ(cellsShownOtherwise(both, watcher->screen()), std::vector<std::string>{});
}

}  // namespace
}  // namespace kivo::testing
