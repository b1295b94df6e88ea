// The built door with a remote caller on COM1 over each kind of link: the test plays the
// caller on its end of the line.

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <memory>

#include "nodefiles/node_builder.h"
#include "session/exit_info_record.h"
#include "support/child_process.h"

namespace kivo::testing {
namespace {

using namespace std::chrono_literals;

constexpr auto patience = 20s;

int remainingMs(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

enum class Link { stdio, fdTelnet, tcp, tty };

std::string linkName(const ::testing::TestParamInfo<Link>& info) {
  switch (info.param) {
    case Link::stdio:
      return "Stdio";
    case Link::fdTelnet:
      return "FdSocketTelnet";
    case Link::tcp:
      return "TcpLoopback";
    case Link::tty:
      return "PseudoTerminal";
  }
  return "";
}

// The caller's end of the line: what the door sent so far, and keys to type.
class CallerEnd {
 public:
  CallerEnd(int readFd, int writeFd, bool owned) : read_(readFd), write_(writeFd), owned_(owned) {}
  ~CallerEnd() { hangUp(); }
  CallerEnd(const CallerEnd&) = delete;
  CallerEnd& operator=(const CallerEnd&) = delete;

  // Reads until `needle` shows up `times` times after `from`, the line ends or time runs out.
  bool readUntil(const std::string& needle, std::size_t from = 0, int times = 1) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (count(needle, from) < times) {
      pollfd fd{read_, POLLIN, 0};
      if (poll(&fd, 1, remainingMs(deadline)) <= 0) return false;
      char buffer[4096];
      const ssize_t got = ::read(read_, buffer, sizeof buffer);
      if (got <= 0) return false;
      received.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
  }
  void type(const std::string& bytes) {
    ASSERT_EQ(::write(write_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void hangUp() {
    if (owned_) {
      if (read_ >= 0) ::close(read_);
      if (write_ >= 0 && write_ != read_) ::close(write_);
    }
    read_ = write_ = -1;
  }
  int count(const std::string& needle, std::size_t from) const {
    int found = 0;
    for (std::size_t at = received.find(needle, from); at != std::string::npos;
         at = received.find(needle, at + needle.size()))
      ++found;
    return found;
  }

  std::string received;

 private:
  int read_, write_;
  bool owned_;
};

// The time of the write-back, HH:MM.
void expectExitTimeSet(const ExitInfoRecord& record) {
  const Text time = record.exitTime();
  ASSERT_EQ(time.length(), 5u);
  EXPECT_EQ(time[2], ':');
  EXPECT_TRUE(std::isdigit(time[0]) && std::isdigit(time[1]) && std::isdigit(time[3]) &&
              std::isdigit(time[4]))
      << time.str();
}

class CallerLine : public ::testing::TestWithParam<Link> {
 protected:
  void SetUp() override {
    nodefiles::NodeOptions options;
    options.baudRate = 38400;
    options.comPort = 1;
    options.systemPath = "C:\\";
    for (const auto& [name, bytes] : nodefiles::buildNode(options)) {
      std::ofstream(node.path() + "/" + name, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()),
                 static_cast<std::streamsize>(bytes.size()));
      if (name == "EXITINFO.BBS") exitInfoWritten.assign(bytes.begin(), bytes.end());
    }
  }
  void TearDown() override {
    caller.reset();
    door.reset();
    if (ptySlave >= 0) ::close(ptySlave);
    if (listener >= 0) ::close(listener);
  }

  // Starts `program` in the node directory with the caller on COM1 over `link`.
  void call(Link link, const std::string& program = VEXLUM_BINARY,
            const std::vector<std::string>& arguments = {}) {
    ChildProcess::Options options{
        program, arguments, node.path(), {{"KIVO_SCREEN", "none"}, {"KIVO_DRIVE_C", node.path()}}};
    int doorEnd = -1, callerFd = -1;
    switch (link) {
      case Link::stdio:
        options.environment["KIVO_COM1"] = "stdio";
        break;
      case Link::fdTelnet: {
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        callerFd = pair[0];
        doorEnd = pair[1];
        options.extraFd = doorEnd;
        options.environment["KIVO_COM1"] = "fd:3,telnet";
        break;
      }
      case Link::tcp: {
        listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(listen(listener, 1), 0);
        socklen_t size = sizeof address;
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
        options.environment["KIVO_COM1"] =
            "tcp:127.0.0.1:" + std::to_string(ntohs(address.sin_port));
        break;
      }
      case Link::tty: {
        callerFd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(callerFd, 0);
        ASSERT_EQ(grantpt(callerFd), 0);
        ASSERT_EQ(unlockpt(callerFd), 0);
        const std::string device = ptsname(callerFd);
        // Held open so that the terminal is there before the door opens it.
        ptySlave = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(ptySlave, 0);
        options.environment["KIVO_COM1"] = "tty:" + device + ":38400";
        break;
      }
    }
    door = std::make_unique<ChildProcess>(options);
    if (doorEnd >= 0) ::close(doorEnd);
    if (link == Link::stdio) {
      caller = std::make_unique<CallerEnd>(door->stdoutFd(), door->stdinFd(), false);
      return;
    }
    if (link == Link::tcp) {
      pollfd waiting{listener, POLLIN, 0};
      ASSERT_EQ(poll(&waiting, 1, 20000), 1) << "the door never connected";
      callerFd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      ASSERT_GE(callerFd, 0);
    }
    caller = std::make_unique<CallerEnd>(callerFd, callerFd, true);
  }

  // The caller hangs up: its end of the line goes away.
  void hangUp(Link link) {
    if (link == Link::stdio) {
      door->closeStdin();
      door->closeStdout();
    }
    caller->hangUp();
  }

  static std::string enter(Link link) {
    return link == Link::fdTelnet ? std::string("\r\0", 2) : "\r";
  }

  // EXITINFO.BBS as the door wrote it back: the record as the BBS wrote it, with the time of
  // the write-back and the gauge's status page.
  void expectExitInfoWrittenBack() {
    const std::string bytes = readHostFile(node.path() + "/EXITINFO.BBS");
    ASSERT_EQ(bytes.size(), 2363u);
    ExitInfoRecord after;
    std::copy(bytes.begin(), bytes.end(), after.bytes.begin());
    expectExitTimeSet(after);
    EXPECT_EQ(after.statusPage(), 8);
    ExitInfoRecord written;
    std::copy(exitInfoWritten.begin(), exitInfoWritten.end(), written.bytes.begin());
    const ExitInfoRecord& before = written;
    after.exitTime() = before.exitTime();
    after.statusPage() = before.statusPage();
    EXPECT_TRUE(after.bytes == before.bytes) << "bytes the door had no reason to touch changed";
  }

  TempDirectory node;
  std::string exitInfoWritten;
  std::unique_ptr<ChildProcess> door;
  std::unique_ptr<CallerEnd> caller;
  int listener = -1;
  int ptySlave = -1;
};

TEST_P(CallerLine, TheCallerSeesTheGaugeAndEnterEndsTheSession) {
  call(GetParam());
  ASSERT_TRUE(caller->readUntil("PReSS eNTeR")) << caller->received;
  EXPECT_NE(caller->received.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(caller->received.find("\x1b[8;18HRegular caller"), std::string::npos);
  EXPECT_NE(caller->received.find("\x1b[22;35H"), std::string::npos);
  if (GetParam() == Link::fdTelnet) {
    // WILL ECHO, WILL SUPPRESS-GO-AHEAD, WILL BINARY.
    EXPECT_NE(caller->received.find("\xFF\xFB\x01"), std::string::npos);
    EXPECT_NE(caller->received.find("\xFF\xFB\x03"), std::string::npos);
    EXPECT_NE(caller->received.find(std::string("\xFF\xFB\x00", 3)), std::string::npos);
  }
  // The highlight sweeps on across the prompt: a later frame, moved back over the word.
  ASSERT_TRUE(caller->readUntil("\x1b[11D")) << caller->received;

  caller->type(enter(GetParam()));
  EXPECT_TRUE(caller->readUntil("[VEX] LuM GaUGeR! CoDeD By ZeNiTh", 0, 4)) << caller->received;
  EXPECT_EQ(door->waitForExit(patience), 0);
  expectExitInfoWrittenBack();
}

TEST_P(CallerLine, ACallerWhoHangsUpMidOutputIsLoggedAsCarrierLost) {
  call(GetParam());
  ASSERT_TRUE(caller->readUntil("\x1b[2J")) << caller->received;
  hangUp(GetParam());

  EXPECT_EQ(door->waitForExit(patience), 0);
  const std::string log = readHostFile(node.path() + "/RA.LOG");
  EXPECT_NE(log.find("RA01 Carrier lost.\r\n"), std::string::npos) << log;
  const std::string bytes = readHostFile(node.path() + "/EXITINFO.BBS");
  ASSERT_EQ(bytes.size(), 2363u);
  ExitInfoRecord after;
  std::copy(bytes.begin(), bytes.end(), after.bytes.begin());
  expectExitTimeSet(after);
}

INSTANTIATE_TEST_SUITE_P(EveryLink, CallerLine,
                         ::testing::Values(Link::stdio, Link::fdTelnet, Link::tcp, Link::tty),
                         linkName);

class TelnetCaller : public CallerLine {};

// IAC DO ECHO, IAC WILL NAWS, a window-size subnegotiation, IAC DONT LINEMODE, IAC NOP.
const std::string negotiations(
    "\xFF\xFD\x01\xFF\xFB\x1F\xFF\xFA\x1F\x00\x50\x00\x18\xFF\xF0"
    "\xFF\xFE\x22\xFF\xF1",
    20);

TEST_F(TelnetCaller, NegotiationsAreNoKeysAndCrNulIsOneEnter) {
  call(Link::fdTelnet);
  ASSERT_TRUE(caller->readUntil("PReSS eNTeR")) << caller->received;
  const std::size_t sent = caller->received.size();
  caller->type(negotiations);
  // Frame one of the prompt shows the word whole; it comes back only when a full pass of the
  // prompt ended without a key.
  ASSERT_TRUE(caller->readUntil("PReSS eNTeR", sent, 3)) << caller->received.substr(sent);
  EXPECT_EQ(caller->received.find("[VEX] LuM GaUGeR!"), std::string::npos);

  caller->type(enter(Link::fdTelnet));
  EXPECT_TRUE(caller->readUntil("[VEX] LuM GaUGeR! CoDeD By ZeNiTh", 0, 4)) << caller->received;
  EXPECT_EQ(door->waitForExit(patience), 0);
  expectExitInfoWrittenBack();
}

TEST_F(TelnetCaller, TheDoorSeesExactlyTheKeysTyped) {
  call(Link::fdTelnet, KIT_TEST_DOOR_BINARY, {"keys"});
  ASSERT_TRUE(caller->readUntil("\x1b[2J")) << caller->received;
  // a, an escaped 0xFF, b, CR NUL, c, CR LF, a negotiation between d and q.
  caller->type(negotiations + "a\xFF\xFF" + "b\r" + std::string(1, '\0') + "c\r\nd\xFF\xFB\x1Fq");

  ASSERT_TRUE(caller->readUntil("keys:")) << caller->received;
  const std::size_t at = caller->received.find("keys:");
  ASSERT_TRUE(caller->readUntil("\r\n", at)) << caller->received;
  EXPECT_EQ(caller->received.substr(at, caller->received.find("\r\n", at) - at),
            "keys: 61 FF 62 0D 63 0D 64");
  EXPECT_EQ(door->waitForExit(patience), 0);
}

// A child program of the door opens the caller's line itself, through the same setting.
class ChildOnLine : public CallerLine {};

TEST_P(ChildOnLine, TheCallerStaysOnLineAcrossChildProgramsWithAndWithoutHoldingThePort) {
  const std::string child = KIT_TEST_DOOR_BINARY;
  call(GetParam(), KIT_TEST_DOOR_BINARY,
       {"children", child + " on-line first-child *H", child + " on-line second-child"});

  const char* expected[] = {"before child", "first-child\r\n", "between children",
                            "second-child\r\n", "after children"};
  std::size_t from = 0;
  for (const char* text : expected) {
    ASSERT_TRUE(caller->readUntil(text, from)) << text << " missing in " << caller->received;
    from = caller->received.find(text, from) + 1;
  }
  EXPECT_EQ(door->waitForExit(patience), 0);
}

// Released or held, the door's own connection to the BBS stays the caller's line.
TEST_F(ChildOnLine, AReleasedTcpPortKeepsItsConnection) {
  const std::string child = TEST_CHILD_BINARY;
  call(Link::tcp, KIT_TEST_DOOR_BINARY, {"children", child + " exit 0 *H", child + " exit 3"});

  std::size_t from = 0;
  for (const char* text : {"before child", "between children", "after children"}) {
    ASSERT_TRUE(caller->readUntil(text, from)) << text << " missing in " << caller->received;
    from = caller->received.find(text, from) + 1;
  }
  EXPECT_EQ(door->waitForExit(patience), 0);
  pollfd another{listener, POLLIN, 0};
  EXPECT_EQ(poll(&another, 1, 0), 0) << "the door called the BBS again";
}

INSTANTIATE_TEST_SUITE_P(InheritedLinks, ChildOnLine,
                         ::testing::Values(Link::stdio, Link::fdTelnet), linkName);

}  // namespace
}  // namespace kivo::testing
