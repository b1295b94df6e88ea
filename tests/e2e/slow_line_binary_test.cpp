// The built door on lines far slower than its output, with the test as a caller who reads as
// a 300 bps line does (or not at all) on real pipes, socket pairs and TCP connections: who
// reads stays on line, a stop key ends the display with no more than the kernel held, and a
// signal ends the door at once however full the line is.

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "support/caller_line.h"
#include "support/child_process.h"
#include "support/gauge_session.h"
#include "support/ranode_run.h"

namespace kivo::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const char startLine[] = "-=\xF0\xFE VEX LUM GAUGER \xFE\xF0=- eXeCuTeD! Code by ZeNiTh";

// Background art of at least `size` bytes, numbered lines the caller can tell apart.
std::string art(std::size_t size) {
  std::string text;
  for (int line = 0; text.size() < size; ++line)
    text += "\x1b[1;3" + std::to_string(line % 8) + "m line " + std::to_string(line) +
            " of the background \xdb\xdb\xb2\xb1\xb0\r\n";
  return text + "[END OF THE ART]";
}

ChildProcess::Options door(const std::string& node) {
  return {VEXLUM_BINARY, {}, node, {{"KIVO_SCREEN", "none"}}};
}

std::string lastLogLine(const std::string& node) {
  std::string log = readHostFile(node + "/RA.LOG");
  while (log.ends_with("\r\n")) log.resize(log.size() - 2);
  const std::size_t start = log.rfind("\r\n");
  return start == std::string::npos ? log : log.substr(start + 2);
}

// What the caller has received that it has not read yet.
int unreadAt(int fd) {
  int bytes = 0;
  ioctl(fd, FIONREAD, &bytes);
  return bytes;
}

// Takes at most `most` bytes that are there now.
std::size_t readSome(int fd, std::size_t most, std::string& into) {
  pollfd polled{fd, POLLIN, 0};
  if (poll(&polled, 1, 0) <= 0) return 0;
  char bytes[8192];
  const ssize_t got = read(fd, bytes, std::min(most, sizeof bytes));
  if (got <= 0) return 0;
  into.append(bytes, static_cast<std::size_t>(got));
  return static_cast<std::size_t>(got);
}

// The door takes nothing of its caller's for a second: its line holds all it will.
void waitUntilTheLineIsFull(int callerFd) {
  int last = -1;
  auto still = Clock::now();
  for (const auto until = Clock::now() + 20s; Clock::now() < until;) {
    const int now = unreadAt(callerFd);
    if (now != last) still = Clock::now();
    if (now > 0 && Clock::now() - still > 1s) return;
    last = now;
    std::this_thread::sleep_for(100ms);
  }
  FAIL() << "the line never filled";
}

struct SlowCaller {
  const char* what;
  Link link;
  std::size_t bytesPerSecond;  // 30 is a 300 bps line; 0 reads nothing
};

// The kernels free a line's buffer in chunks (a pipe's page, a socket pair's buffer, a TCP
// window), so what the door hands them says nothing of a slow caller for a minute or more:
// each door here runs past the stall limit, side by side.
TEST(SlowLineBinary, CallersReadingAt300BpsStayOnLineAndOneReadingNothingIsDropped) {
  const SlowCaller callers[] = {
      {"pipe at 300 bps", Link::stdio, 30},
      {"socket pair at 300 bps", Link::fd, 30},
      {"TCP at 300 bps", Link::tcp, 30},
      {"pipe read by nobody", Link::stdio, 0},
  };
  TempDirectory work;
  // More than TCP's buffers take at once, so that output waits on every line to the end.
  const std::string background = art(6'000'000);
  std::vector<std::string> nodes;
  std::vector<std::unique_ptr<DoorLine>> lines;
  for (const SlowCaller& caller : callers) {
    nodes.push_back(work.path() + "/node" + std::to_string(nodes.size() + 1));
    makeGaugeNode(nodes.back(), background);
    lines.push_back(std::make_unique<DoorLine>(caller.link, false));
    ASSERT_TRUE(lines.back()->start(door(nodes.back()))) << caller.what;
  }
  const std::size_t idle = std::size(callers) - 1;

  // A minute is the stall limit; a quarter more lets the slowest door see its minute out.
  const auto start = Clock::now();
  std::vector<std::string> received(std::size(callers));
  std::optional<int> idleExit;
  for (auto second = start; second < start + 75s; second += 1s) {
    for (std::size_t i = 0; i < std::size(callers); ++i)
      readSome(lines[i]->caller().fd(), callers[i].bytesPerSecond, received[i]);
    if (!idleExit) idleExit = lines[idle]->door().waitForExit(0ms);
    std::this_thread::sleep_until(second + 1s);
  }

  EXPECT_EQ(idleExit, 0) << "a line that takes nothing is dead";
  EXPECT_TRUE(lastLogLine(nodes[idle]).ends_with("Carrier lost.")) << lastLogLine(nodes[idle]);
  for (std::size_t i = 0; i < idle; ++i) {
    SCOPED_TRACE(callers[i].what);
    EXPECT_FALSE(lines[i]->door().waitForExit(0ms)) << "dropped though it reads";
    EXPECT_GE(received[i].size(), 30u * 70) << "the caller had nothing to read";
    EXPECT_NE(lastLogLine(nodes[i]).find(startLine), std::string::npos) << lastLogLine(nodes[i]);
  }
  for (std::size_t i = 0; i < idle; ++i) {
    lines[i]->hangUp();
    EXPECT_EQ(lines[i]->door().waitForExit(20s), 0) << callers[i].what;
  }
}

// A caller who reads 8 KB a second through a socket pair with small buffers presses the stop
// key early in a display of megabytes: what follows the key is at most what the kernel held
// for the caller then, and what it took before the door saw the key, never the door's own.
TEST(SlowLineBinary, AStopKeyOnASlowLineLeavesNoMoreThanTheKernelHeld) {
  TempDirectory work;
  const std::string node = work.path() + "/node1";
  makeGaugeNode(node, art(4'000'000));
  SocketPair line;
  const int small = 4096;
  setsockopt(line.door, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  setsockopt(line.caller.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  int held = 0;
  socklen_t size = sizeof held;
  getsockopt(line.door, SOL_SOCKET, SO_SNDBUF, &held, &size);
  ChildProcess::Options options = door(node);
  options.environment["KIVO_COM1"] = "fd:3";
  options.extraFd = line.door;
  ChildProcess vexlum(options);
  line.closeDoorEnd();

  std::string got;
  // 800 bytes every tenth of a second until `needle` came.
  auto readSlowly = [&](const std::string& needle, std::size_t from) {
    for (const auto until = Clock::now() + 60s; Clock::now() < until;) {
      if (got.find(needle, from) != std::string::npos) return true;
      readSome(line.caller.fd(), 800, got);
      std::this_thread::sleep_for(100ms);
    }
    return false;
  };
  ASSERT_TRUE(readSlowly(" line 100 of the background", 0)) << got.size();
  line.caller.send("S");
  const std::size_t stoppedAt = got.size();
  ASSERT_TRUE(readSlowly("eNTeR", stoppedAt)) << got.size() - stoppedAt;

  // The kernel holds a socket pair's buffer and, past it, the one message that filled it.
  const std::size_t lastArt = got.rfind(" of the background");
  const std::size_t artAfterStop = lastArt > stoppedAt ? lastArt - stoppedAt : 0;
  EXPECT_LT(artAfterStop, 3 * static_cast<std::size_t>(held) + 4096)
      << "the door's own buffers went out after the stop key";
  line.caller.send("\r");
  EXPECT_TRUE(line.caller.readToEnd(20s));
  EXPECT_EQ(vexlum.waitForExit(20s), 0);
}

struct EndingSignal {
  const char* name;
  int signal;
  const char* logEnd;
};

void PrintTo(const EndingSignal& c, std::ostream* out) {
  *out << c.name;
}

class SignalOnAFullLine : public ::testing::TestWithParam<EndingSignal> {};

// The caller stopped reading and the door waits for room on the line: SIGTERM (an orderly end)
// and SIGHUP (the line hung up) end it at once, long before a stalled line would, with
// EXITINFO.BBS written back as the BBS wants it.
TEST_P(SignalOnAFullLine, EndsTheDoorAtOnceWithExitInfoWrittenBack) {
  TempDirectory work;
  const std::string node = work.path() + "/node1";
  makeGaugeNode(node, art(4'000'000));
  const std::string before = readHostFile(node + "/EXITINFO.BBS");
  SocketPair line;
  ChildProcess::Options options = door(node);
  options.environment["KIVO_COM1"] = "fd:3";
  options.extraFd = line.door;
  ChildProcess vexlum(options);
  line.closeDoorEnd();
  waitUntilTheLineIsFull(line.caller.fd());
  ASSERT_TRUE(vexlum.waitUntilHandling(GetParam().signal, 20s));

  vexlum.sendSignal(GetParam().signal);
  EXPECT_EQ(vexlum.waitForExit(10s), 0) << "the door waited for its line";
  const std::string after = readHostFile(node + "/EXITINFO.BBS");
  ASSERT_EQ(after.size(), 2363u);
  EXPECT_TRUE(after != before) << "EXITINFO.BBS as the BBS wrote it";
  expectExitTimeSet(exitInfoFrom(after));
  const std::string last = lastLogLine(node);
  EXPECT_TRUE(last.ends_with(GetParam().logEnd)) << last;
}

INSTANTIATE_TEST_SUITE_P(EndingSignals, SignalOnAFullLine,
                         ::testing::Values(EndingSignal{"Sigterm", SIGTERM, startLine},
                                           EndingSignal{"Sighup", SIGHUP, "Carrier lost."}),
                         [](const ::testing::TestParamInfo<EndingSignal>& signal) {
                           return std::string(signal.param.name);
                         });

}  // namespace
}  // namespace kivo::testing
