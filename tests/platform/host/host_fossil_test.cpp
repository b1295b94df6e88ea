// The host's FOSSIL driver over real descriptors: a socket pair, a loopback listener and a
// pseudo-terminal stand for the caller's end.

#include "platform/host/host_fossil.h"

#include "platform/host/host_signals.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <future>
#include <map>
#include <span>
#include <string>
#include <thread>
#include <utility>

namespace kivo::platform::host {
namespace {

using namespace std::string_literals;

constexpr int waitLimitMs = 10'000;

// Reads from the caller's end until `size` bytes came or the line went quiet for the limit.
std::string readPeer(int fd, std::size_t size) {
  std::string got;
  while (got.size() < size) {
    pollfd polled{fd, POLLIN, 0};
    if (poll(&polled, 1, waitLimitMs) <= 0) break;
    char bytes[4096];
    const ssize_t n = read(fd, bytes, std::min(sizeof bytes, size - got.size()));
    if (n <= 0) break;
    got.append(bytes, static_cast<std::size_t>(n));
  }
  return got;
}

void writePeer(int fd, const std::string& bytes) {
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

std::string bytes(std::initializer_list<int> values) {
  std::string text;
  for (int value : values) text += static_cast<char>(value);
  return text;
}

bool readable(int fd) {
  pollfd polled{fd, POLLIN, 0};
  return poll(&polled, 1, waitLimitMs) == 1;
}

class HostFossil : public ::testing::Test {
 protected:
  HostFossilDriver& driver() {
    if (!driver_) useWaiter(nullptr);
    return *driver_;
  }
  // The driver, made anew, with the door's wait: a burst goes out when the door blocks.
  void useWaiter(HostWaiter* waiter) {
    driver_ = std::make_unique<HostFossilDriver>(waiter, [this](const char* name) {
      const auto found = settings.find(name);
      return found == settings.end() ? nullptr : found->second.c_str();
    });
  }
  FossilRegisters call(std::uint8_t function, std::uint8_t al = 0, std::uint16_t port = 0) {
    FossilRegisters registers;
    registers.ax = fossilAx(function, al);
    registers.dx = port;
    driver().call(registers);
    return registers;
  }
  std::uint16_t status() { return call(fossilFunction::status).ax; }
  void send(const std::string& bytes) {
    for (char ch : bytes) call(fossilFunction::transmit, static_cast<std::uint8_t>(ch));
  }
  // The caller's end of a socket pair on COM1.
  int connectSocketPair(const std::string& options = "") {
    int pair[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    doorEnd = pair[0];
    settings["KIVO_COM1"] = "fd:" + std::to_string(doorEnd) + options;
    return pair[1];
  }
  // Reads what the door has received, waiting for the driver's thread to deliver it.
  std::string receiveAll(std::size_t size) {
    std::string got;
    CallerLink* link = driver().link(0);
    while (got.size() < size) {
      if ((status() & fossilStatus::dataWaiting) == 0) {
        if (!readable(link->wakeFd())) break;
        link->drainWake();
        continue;
      }
      got += static_cast<char>(call(fossilFunction::receive).al());
    }
    return got;
  }
  void TearDown() override {
    driver_.reset();
    if (doorEnd >= 0) close(doorEnd);
  }

  std::map<std::string, std::string> settings;
  int doorEnd = -1;
  std::unique_ptr<HostFossilDriver> driver_;
};

struct SettingCase {
  const char* text;
  bool valid;
  LinkSetting::Kind kind;
  bool telnet;
  bool utf8 = false;
};

TEST(LinkSettings, AreReadAsTheyAreWritten) {
  const SettingCase cases[] = {
      {"stdio", true, LinkSetting::Kind::stdio, false},
      {"stdio,telnet", true, LinkSetting::Kind::stdio, true},
      {"fd:3,telnet", true, LinkSetting::Kind::fd, true},
      {"tcp:127.0.0.1:2323", true, LinkSetting::Kind::tcp, false},
      {"tty:/dev/ttyS0:115200", true, LinkSetting::Kind::tty, false},
      {"tty:/dev/ttyUSB0", true, LinkSetting::Kind::tty, false},
      {"fd:", false, {}, false},
      {"fd:x", false, {}, false},
      {"tcp:host", false, {}, false},
      {"tty:/dev/ttyS0:1234", false, {}, false},
      {"stdio,ssh", false, {}, false},
      {"stdio,telnet,utf8", true, LinkSetting::Kind::stdio, true, true},
      {"stdio,utf8,telnet", true, LinkSetting::Kind::stdio, true, true},
      {"tcp:127.0.0.1:2323,utf8", true, LinkSetting::Kind::tcp, false, true},
      {"stdio,utf8,utf8", false, {}, false},
      {"stdio,", false, {}, false},
      {"stdio,telnet,ssh", false, {}, false},
      {"utf8", false, {}, false},
      {"serial", false, {}, false},
  };
  for (const auto& c : cases) {
    const auto parsed = parseLinkSetting(c.text);
    ASSERT_EQ(parsed.has_value(), c.valid) << c.text;
    if (!parsed) continue;
    EXPECT_EQ(parsed->kind, c.kind) << c.text;
    EXPECT_EQ(parsed->telnet, c.telnet) << c.text;
    EXPECT_EQ(parsed->utf8, c.utf8) << c.text;
  }
  EXPECT_EQ(parseLinkSetting("fd:3")->fd, 3);
  EXPECT_EQ(parseLinkSetting("tcp:localhost:23")->host, "localhost");
  EXPECT_EQ(parseLinkSetting("tcp:localhost:23")->port, "23");
  EXPECT_EQ(parseLinkSetting("tty:/dev/ttyS0:115200")->device, "/dev/ttyS0");
  EXPECT_EQ(parseLinkSetting("tty:/dev/ttyS0:115200")->baud, 115200u);
}

TEST_F(HostFossil, APortWithoutAWorkingLinkDoesNotAnswerInit) {
  settings["KIVO_COM2"] = "nonsense";
  settings["KIVO_COM3"] = "tty:/nonexistent/ttyS9";
  settings["KIVO_COM4"] = "fd:987";
  for (std::uint16_t port : {0, 1, 2, 3, 8, 254}) {
    FossilRegisters registers;
    registers.ax = fossilAx(fossilFunction::initialise);
    registers.bx = 0x1234;
    registers.dx = port;
    driver().call(registers);
    EXPECT_EQ(registers.ax, fossilAx(fossilFunction::initialise)) << "port " << port;
    EXPECT_EQ(registers.bx, 0x1234) << "port " << port;
    EXPECT_EQ(call(fossilFunction::status, 0, port).ax, fossilAx(fossilFunction::status))
        << "port " << port;
  }
}

TEST_F(HostFossil, BytesGoBothWaysOnARawLink) {
  const int caller = connectSocketPair();
  EXPECT_EQ(call(fossilFunction::initialise).ax, fossilSignature);
  EXPECT_EQ(status() & (fossilStatus::carrierDetect | fossilStatus::outputRoom),
            fossilStatus::carrierDetect | fossilStatus::outputRoom);
  send("Hello\xff");
  EXPECT_EQ(readPeer(caller, 6), "Hello\xff");
  writePeer(caller, std::string("k\r\0\xff", 4));
  EXPECT_EQ(receiveAll(4), std::string("k\r\0\xff", 4));
  EXPECT_EQ(status() & fossilStatus::outputEmpty, fossilStatus::outputEmpty);
  close(caller);
}

TEST_F(HostFossil, TelnetOffersItsOptionsEscapesIacAndHidesTheProtocol) {
  const int caller = connectSocketPair(",telnet");
  EXPECT_EQ(call(fossilFunction::initialise).ax, fossilSignature);
  EXPECT_EQ(readPeer(caller, 15), bytes({255, 251, 1,      // WILL ECHO
                                         255, 251, 3,      // WILL SUPPRESS-GO-AHEAD
                                         255, 251, 0,      // WILL BINARY
                                         255, 253, 0,      // DO BINARY
                                         255, 253, 31}));  // DO NAWS
  send("a\xff"s + "b");
  EXPECT_EQ(readPeer(caller, 4), "a\xff\xff"s + "b");

  // Agreement, a window-size offer, a doubled IAC, and both telnet line ends.
  writePeer(caller, bytes({255, 253, 1, 255, 253, 3, 255, 251, 0, 255, 251, 31}) +
                        std::string("x\xff\xffy\r\0z\r\nw\xff\xf1!", 13));
  EXPECT_EQ(receiveAll(8), "x\xffy\rz\rw!");
  // The caller's WILL NAWS agrees to the door's DO and is not answered, nor is anything twice:
  // the answer to the next request is the next the caller gets.
  EXPECT_EQ(driver().windowSize(0), std::nullopt);
  writePeer(caller, bytes({255, 250, 31, 0, 132, 0, 50, 255, 240, 255, 253, 24}) + "k");
  EXPECT_EQ(receiveAll(1), "k");
  EXPECT_EQ(driver().windowSize(0), (WindowSize{132, 50}));
  EXPECT_EQ(readPeer(caller, 3), "\xff\xfc\x18");  // WONT TERMINAL-TYPE
  close(caller);
}

TEST_F(HostFossil, ASubnegotiationLongerThanTelnetsBufferNeverBecomesKeys) {
  const int caller = connectSocketPair(",telnet");
  EXPECT_EQ(call(fossilFunction::initialise).ax, fossilSignature);
  EXPECT_EQ(readPeer(caller, 15).size(), 15u);
  // Twenty thousand bytes of terminal type, Enters and doubled IACs among them, then keys.
  std::string inside;
  for (int i = 0; inside.size() < 20'000; ++i) inside += i % 100 == 0 ? "\xff\xff" : "\rk";
  writePeer(caller, bytes({255, 250, 24}) + inside + bytes({255, 240}) + "x");
  // A short one after it is still a subnegotiation, and the keys around it still keys.
  writePeer(caller, "y" + bytes({255, 250, 31, 0, 80, 0, 25, 255, 240}) + "z");
  EXPECT_EQ(receiveAll(3), "xyz");
  EXPECT_EQ(status() & fossilStatus::dataWaiting, 0);  // nothing more waiting
  close(caller);
}

// A caller who asks and asks but never reads the answers: once the answers fill the way out
// the caller is not read, so what the door holds stays bounded; none is lost, and reading
// goes on once the caller takes them.
TEST_F(HostFossil, NegotiationsWhoseAnswersAreNotReadStopTheReading) {
  const int caller = connectSocketPair(",telnet");
  const int small = 4096;
  setsockopt(doorEnd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  setsockopt(caller, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  setsockopt(caller, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  EXPECT_EQ(call(fossilFunction::initialise).ax, fossilSignature);
  std::string asks;
  for (int i = 0; i < 1024; ++i) asks += bytes({255, 253, 0x99});  // DO an option it lacks
  // Written until the door takes no more for half a second, or far past any bound.
  constexpr std::size_t farPast = 16 << 20;
  std::size_t written = 0;
  while (written < farPast) {
    // From where the last send stopped, so that the stream stays whole asks.
    const ssize_t n = ::send(caller, asks.data() + written % 3, asks.size() - 3, MSG_DONTWAIT);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
      continue;
    }
    pollfd polled{caller, POLLOUT, 0};
    if (poll(&polled, 1, 500) <= 0) break;
  }
  EXPECT_LT(written, std::size_t{1} << 20) << "the door went on reading";
  // Every ask is answered, in order, as the caller reads.
  const std::size_t whole = written / 3 * 3;
  std::string refusals;
  for (std::size_t i = 0; i < whole; i += 3) refusals += bytes({255, 252, 0x99});
  EXPECT_EQ(readPeer(caller, 15).size(), 15u);  // the door's own offers come first
  EXPECT_EQ(readPeer(caller, whole), refusals);
  writePeer(caller, asks.substr(written % 3, (3 - written % 3) % 3) + "k");  // the last ask whole
  EXPECT_EQ(receiveAll(1), "k");
  close(caller);
}

// The rule for a dead line, in virtual time, fed what each kernel shows of a caller's reads:
// a pipe's count falls byte by byte, a loopback TCP connection's a segment (65,483 bytes) at
// a time, once the caller has read that much.
TEST(LineStallRule, ALineIsDeadWhenItsCallerTookTooLittleAsTheKernelShowsIt) {
  using Clock = LineStall::Clock;
  using std::chrono::seconds;
  constexpr std::size_t segment = 65'483;
  struct Line {
    const char* what;
    std::size_t unseen;  // what the caller may take before the count shows it
    int everySeconds;    // how often the count falls
    std::size_t bytes;   // by how much
    bool dead;           // within three hours
    int deadAfter = 0;   // seconds, at the earliest
  };
  const Line lines[] = {
      {"a pipe read by nobody", 0, 1, 0, true, 60},
      {"a pipe read a byte every twenty seconds", 0, 20, 1, true, 60},
      {"a pipe read ten bytes a second", 0, 1, 10, true, 60},
      {"a pipe read at 300 bps", 0, 1, 30, false},
      {"a pipe read at 33600 bps", 0, 1, 3360, false},
      {"TCP read by nobody", LinkEnds::largestUnseenTake, 1, 0, true, 60 + 65536 / 30},
      {"TCP read ten bytes a second", LinkEnds::largestUnseenTake, 6548, segment, true},
      {"TCP read at 300 bps", LinkEnds::largestUnseenTake, 2183, segment, false},
  };
  for (const Line& line : lines) {
    Clock::time_point now{};
    LineStall stall(now, line.unseen);
    stall.update(0, 100'000, now);
    bool dead = false;
    for (int second = 1; second <= 3 * 3600 && !dead; ++second) {
      now += seconds(1);
      stall.update(second % line.everySeconds == 0 ? line.bytes : 0, 100'000, now);
      dead = stall.dead(now);
      if (dead) {
        EXPECT_GT(second, line.deadAfter) << line.what;
      }
    }
    EXPECT_EQ(dead, line.dead) << line.what;
  }
  // Nothing to send is no stall, and output that comes to an idle line gets its own minute.
  Clock::time_point now{};
  LineStall stall(now);
  stall.update(0, 0, now);
  now += seconds(600);
  EXPECT_FALSE(stall.dead(now));
  stall.update(0, 500, now);
  EXPECT_FALSE(stall.dead(now + seconds(59)));
  EXPECT_TRUE(stall.dead(now + seconds(61)));
}

// What the kernel holds for the caller, as the link counts it on real descriptors: a pipe's
// count falls by each byte read, a socket pair's once a write is read whole.
TEST(LinkCount, FallsAsTheCallerReads) {
  int pipeEnds[2];
  ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  struct Line {
    const char* what;
    int door, caller;
    bool byteByByte;
  };
  for (const Line& line : {Line{"pipe", pipeEnds[1], pipeEnds[0], true},
                           Line{"socket pair", pair[0], pair[1], false}}) {
    const auto ends = LinkEnds::open(*parseLinkSetting("fd:" + std::to_string(line.door)));
    ASSERT_TRUE(ends) << line.what;
    EXPECT_EQ(ends->unseenTake() == 0, line.byteByByte) << line.what;
    ASSERT_EQ(ends->put(std::string(100, 'a').data(), 100), 100);
    ASSERT_EQ(ends->put(std::string(100, 'b').data(), 100), 100);
    const std::size_t before = ends->unread().value_or(0);
    EXPECT_GE(before, 200u) << line.what;
    EXPECT_EQ(readPeer(line.caller, 100), std::string(100, 'a'));
    const std::size_t after = ends->unread().value_or(before);
    EXPECT_LT(after, before) << line.what;
    if (line.byteByByte) {
      EXPECT_EQ(after, 100u) << line.what;
    }
    EXPECT_EQ(readPeer(line.caller, 100), std::string(100, 'b'));
    EXPECT_EQ(ends->unread(), 0u) << line.what;
  }
  for (int fd : {pipeEnds[0], pipeEnds[1], pair[0], pair[1]}) close(fd);
}

TEST_F(HostFossil, AUtf8TelnetLinkCarriesGlyphsAsUtf8BothWays) {
  const int caller = connectSocketPair(",telnet,utf8");
  EXPECT_EQ(call(fossilFunction::initialise).ax, fossilSignature);
  EXPECT_EQ(readPeer(caller, 15).size(), 15u);  // the telnet offers, untouched
  send("\x1b[1m\xc9\xcd\xbb\x01\xff\r\n");
  EXPECT_EQ(readPeer(caller, 18), "\x1b[1m\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97\x01\xc2\xa0\r\n");

  // "é" split between two reads, a character CP437 lacks, and a telnet Enter after them.
  writePeer(caller, "x\xc3");
  writePeer(caller, "\xa9\xe2\x82\xac\r\n");
  EXPECT_EQ(receiveAll(4), "x\x82?\r");
  EXPECT_EQ(status() & (fossilStatus::outputEmpty | fossilStatus::dataWaiting),
            fossilStatus::outputEmpty);
  close(caller);
}

TEST_F(HostFossil, ACallerHangingUpTakesTheCarrier) {
  const int caller = connectSocketPair();
  call(fossilFunction::initialise);
  close(caller);
  ASSERT_TRUE(readable(driver().link(0)->wakeFd()));
  EXPECT_EQ(status() & fossilStatus::carrierDetect, 0);
  send("dropped");  // no wait on a dead line
  EXPECT_EQ(call(fossilFunction::receive).ax, fossilReceiveTimedOut);
}

TEST_F(HostFossil, OutputIsBufferedWhileTheCallerDoesNotReadAndArrivesInOrder) {
  const int caller = connectSocketPair();
  const int small = 4096;
  setsockopt(doorEnd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  setsockopt(caller, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  call(fossilFunction::initialise);
  std::string sent;
  // Never more than the wire and the driver's buffer can hold: the room bit says when to stop.
  while ((status() & fossilStatus::outputRoom) != 0 && sent.size() < 10'000'000) {
    const char ch = static_cast<char>('a' + sent.size() % 23);
    call(fossilFunction::transmit, static_cast<std::uint8_t>(ch));
    sent += ch;
  }
  EXPECT_EQ(status() & fossilStatus::outputEmpty, 0);  // not empty
  EXPECT_GE(sent.size(), CallerLink::transmitRoom);
  EXPECT_EQ(readPeer(caller, sent.size()), sent);
  close(caller);
}

// A purge drops what the driver holds, its own copy for the wire too: the caller gets what
// the kernel held then, and nothing more before what the door sends next.
TEST_F(HostFossil, PurgeDiscardsWhatIsStillBuffered) {
  const int caller = connectSocketPair();
  const int small = 4096;
  setsockopt(doorEnd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  setsockopt(caller, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  call(fossilFunction::initialise);
  std::size_t queued = 0;
  for (; (status() & fossilStatus::outputRoom) != 0; ++queued) call(fossilFunction::transmit, 'p');
  call(fossilFunction::purgeOutput);
  int held = 0;
  ioctl(caller, FIONREAD, &held);
  EXPECT_EQ(status() & fossilStatus::outputRoom, fossilStatus::outputRoom);
  send("END");
  // Everything the caller gets ends with END, and no more came than the kernel held.
  std::string got;
  for (;;) {
    const std::string chunk = readPeer(caller, 1);
    if (chunk.empty()) break;
    got += chunk;
    if (got.ends_with("END")) break;
  }
  EXPECT_TRUE(got.ends_with("pEND") || got == "END") << got.size();
  EXPECT_LE(got.size(), static_cast<std::size_t>(held) + 3) << "of " << queued << " queued";
  close(caller);
}

// A door waiting for room on a line its caller does not read is let go as soon as a signal
// asks it to end: what it sends from then on is dropped, and it goes on to its end.
TEST_F(HostFossil, ASignalFreesADoorWaitingForRoomOnAFullLine) {
  int caller = connectSocketPair();
  const int small = 4096;
  setsockopt(doorEnd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  setsockopt(caller, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  HostWaiter waiter;
  HostSignals signals(&waiter);
  useWaiter(&waiter);
  call(fossilFunction::initialise);
  waiter.beforeBlocking();
  // Far more than the driver and the kernel hold: the door comes to wait, signal or not.
  constexpr std::size_t farMore = std::size_t{1} << 20;
  auto sending = std::async(std::launch::async, [this] {
    for (std::size_t i = 0; i < farMore; ++i) call(fossilFunction::transmit, 'p');
  });
  ASSERT_EQ(raise(SIGTERM), 0);
  const bool freed = sending.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  if (!freed) close(std::exchange(caller, -1));  // the carrier lost frees it
  sending.get();
  EXPECT_TRUE(freed) << "the door waited for the line";
  EXPECT_TRUE(signals.quitRequested());
  if (caller >= 0) {
    EXPECT_NE(status() & fossilStatus::carrierDetect, 0);  // the caller is still there
    close(caller);
  }
  driver_.reset();  // before its waiter goes
}

TEST_F(HostFossil, LoweringDtrHangsUpASocketAfterTheQueuedOutput) {
  const int caller = connectSocketPair();
  call(fossilFunction::initialise);
  send("bye");
  call(fossilFunction::setDtr, 0);
  EXPECT_EQ(readPeer(caller, 100), "bye");  // then end of file
  ASSERT_TRUE(readable(driver().link(0)->wakeFd()));
  EXPECT_EQ(status() & fossilStatus::carrierDetect, 0);
  close(caller);
}

TEST_F(HostFossil, ThePortClosesAndOpensAgainOnTheSameLine) {
  const int caller = connectSocketPair(",telnet");
  call(fossilFunction::initialise);
  EXPECT_EQ(readPeer(caller, 15).size(), 15u);
  send("one");
  call(fossilFunction::deinitialise);
  EXPECT_EQ(readPeer(caller, 3), "one");  // written out before the driver let go
  writePeer(caller, "k");
  EXPECT_EQ(call(fossilFunction::initialise).ax, fossilSignature);
  send("two");
  EXPECT_EQ(readPeer(caller, 3), "two");  // no second negotiation
  EXPECT_EQ(receiveAll(1), "k");
  close(caller);
}

TEST_F(HostFossil, ATcpLinkConnectsToTheBbsPort) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  listen(listener, 1);
  settings["KIVO_COM2"] = "tcp:127.0.0.1:" + std::to_string(ntohs(address.sin_port));

  EXPECT_EQ(call(fossilFunction::initialise, 0, 1).ax, fossilSignature);
  const int caller = accept(listener, nullptr, nullptr);
  ASSERT_GE(caller, 0);
  for (char ch : std::string("tcp"))
    call(fossilFunction::transmit, static_cast<std::uint8_t>(ch), 1);
  EXPECT_EQ(readPeer(caller, 3), "tcp");
  close(caller);
  close(listener);
  ASSERT_TRUE(readable(driver().link(1)->wakeFd()));
  EXPECT_EQ(call(fossilFunction::status, 0, 1).ax & fossilStatus::carrierDetect, 0);
}

TEST_F(HostFossil, ATcpPortNobodyListensOnDoesNotAnswer) {
  const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  settings["KIVO_COM1"] = "tcp:127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  EXPECT_EQ(call(fossilFunction::initialise).ax,
            fossilAx(fossilFunction::initialise));  // bound, not listening: refused
  close(probe);
}

TEST_F(HostFossil, ATtyLinkIsRawAndLosesCarrierWhenTheOtherSideCloses) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  settings["KIVO_COM1"] = std::string("tty:") + ptsname(master) + ":38400";
  EXPECT_EQ(call(fossilFunction::initialise).ax, fossilSignature);
  send("a\nb\r");
  EXPECT_EQ(readPeer(master, 4), "a\nb\r");  // no output processing
  writePeer(master, "q\r\x03");
  EXPECT_EQ(receiveAll(3), "q\r\x03");  // no line discipline, no signal keys
  driver().link(0)->drainWake();        // the bytes' own wake-up is not the carrier's
  close(master);
  ASSERT_TRUE(readable(driver().link(0)->wakeFd()));
  EXPECT_EQ(status() & fossilStatus::carrierDetect, 0);
}

// The caller's bytes end the door's wait; a door of the kit that polls the line in a loop of
// its own, never waiting, still gets them, a tick after it opened the port.
TEST_F(HostFossil, BytesFromTheCallerReachTheDoorWhetherItWaitsOrNot) {
  for (const bool waits : {true, false}) {
    SCOPED_TRACE(waits ? "the door waits" : "the door never waits");
    const int caller = connectSocketPair();
    HostWaiter waiter;
    useWaiter(&waiter);
    call(fossilFunction::initialise);
    writePeer(caller, "w");
    const std::int64_t start = HostWaiter::monotonicNanoseconds();
    const std::int64_t limit = 20'000'000'000;
    while ((status() & fossilStatus::dataWaiting) == 0 &&
           HostWaiter::monotonicNanoseconds() - start < limit) {
      if (!waits) continue;
      waiter.beforeBlocking();  // as the door's every wait begins
      waiter.waitUntil(start + limit);
    }
    EXPECT_LT(HostWaiter::monotonicNanoseconds() - start, limit / 2);
    EXPECT_EQ(call(fossilFunction::receive).ax, 'w');
    driver_.reset();  // before its waiter goes
    close(caller);
    close(std::exchange(doorEnd, -1));
  }
}

// A door with a wait of its own queues a burst without waking the driver's thread; the
// burst leaves when the door waits, in the line's own form.
TEST_F(HostFossil, QueuedOutputLeavesWhenTheDoorWaits) {
  const int caller = connectSocketPair(",utf8");
  HostWaiter waiter;
  useWaiter(&waiter);
  call(fossilFunction::initialise);
  send("a\xDB");
  waiter.beforeBlocking();
  EXPECT_EQ(readPeer(caller, 4), "a\xE2\x96\x88");  // the full block as UTF-8
  send("b");
  waiter.beforeBlocking();
  EXPECT_EQ(readPeer(caller, 1), "b");
  driver_.reset();  // before its waiter goes
  close(caller);
}

// Until the door first waits, or closes the port, its output waits for it: then the caller
// gets the telnet offers first and the door's first screen after them, and from then on the
// caller's keys are read.
TEST_F(HostFossil, TheFirstScreenFollowsTheOffersWhenTheDoorFirstWaitsOrCloses) {
  for (const bool closes : {false, true}) {
    SCOPED_TRACE(closes ? "the port closes" : "the door waits");
    const int caller = connectSocketPair(",telnet");
    HostWaiter waiter;
    useWaiter(&waiter);
    call(fossilFunction::initialise);
    send("hi");
    if (closes)
      call(fossilFunction::deinitialise);
    else
      waiter.beforeBlocking();
    EXPECT_EQ(readPeer(caller, 17),
              bytes({255, 251, 1, 255, 251, 3, 255, 251, 0, 255, 253, 0, 255, 253, 31}) + "hi");
    if (!closes) {
      writePeer(caller, "k");
      EXPECT_EQ(receiveAll(1), "k");
    }
    driver_.reset();  // before its waiter goes
    close(caller);
    close(std::exchange(doorEnd, -1));
  }
}

// A run is taken as far as the buffer holds it; what is left goes byte by byte, and the
// caller reads every byte once, in order.
TEST_F(HostFossil, ARunTakesWhatTheBufferHoldsAndTheRestFollowsByteByByte) {
  const int caller = connectSocketPair();
  HostWaiter waiter;
  useWaiter(&waiter);
  call(fossilFunction::initialise);
  std::string sent;
  for (std::size_t i = 0; i < 3 * CallerLink::transmitRoom + 17; ++i)
    sent += static_cast<char>('a' + i % 23);
  const std::span<const std::uint8_t> run{reinterpret_cast<const std::uint8_t*>(sent.data()),
                                          sent.size()};
  std::size_t at = driver().transmitRun(0, run);
  EXPECT_GT(at, 0u);
  EXPECT_LE(at, CallerLink::transmitRoom);
  std::string got;
  std::thread reader([&] { got = readPeer(caller, sent.size()); });
  while (at < sent.size()) {
    at += driver().transmitRun(0, run.subspan(at));
    if (at < sent.size()) send(sent.substr(at++, 1));
  }
  waiter.beforeBlocking();
  reader.join();
  EXPECT_EQ(got, sent);
  driver_.reset();  // before its waiter goes
  close(caller);
}

// Closing the port while the line is still full writes out everything queued, on a link
// whose bytes go to the line as they are and on links that encode them, the ring wrapped
// round its end several times on the way.
TEST_F(HostFossil, ClosingThePortWritesOutWhatAFullLineStillHolds) {
  for (const std::string options : {"", ",utf8", ",telnet"}) {
    SCOPED_TRACE("link fd:N" + options);
    const int caller = connectSocketPair(options);
    const int small = 4096;
    setsockopt(doorEnd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    setsockopt(caller, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    HostWaiter waiter;
    useWaiter(&waiter);
    call(0x04);
    std::string sent;
    for (std::size_t i = 0; i < 5 * CallerLink::transmitRoom / 2 + 5; ++i)
      sent += static_cast<char>('a' + i % 23);
    const std::size_t offers = options == ",telnet" ? 15 : 0;
    std::string got;
    std::thread reader([&] { got = readPeer(caller, offers + sent.size()); });
    const std::span<const std::uint8_t> all{reinterpret_cast<const std::uint8_t*>(sent.data()),
                                            sent.size()};
    // Runs as far as the buffer holds them, and byte by byte where it is full.
    for (std::size_t at = 0; at < sent.size();) {
      at += driver().transmitRun(0, all.subspan(at, std::min<std::size_t>(1000, sent.size() - at)));
      if (at < sent.size() && at % 7 == 0) send(sent.substr(at++, 1));
      if (at % 3000 == 0) waiter.beforeBlocking();
    }
    call(0x05);
    reader.join();
    EXPECT_EQ(got.size(), offers + sent.size());
    EXPECT_TRUE(got.ends_with(sent));
    driver_.reset();  // before its waiter goes
    close(caller);
    close(std::exchange(doorEnd, -1));
  }
}

TEST_F(HostFossil, ARunTakesNothingOnALineWithoutCarrierOrAPort) {
  const int caller = connectSocketPair();
  HostWaiter waiter;
  useWaiter(&waiter);
  const std::uint8_t text[] = {'h', 'i'};
  EXPECT_EQ(driver().transmitRun(0, text), 0u);  // not opened yet
  call(fossilFunction::initialise);
  EXPECT_EQ(driver().transmitRun(1, text), 0u);  // COM2 has no link
  close(caller);
  waiter.beforeBlocking();  // the door waits: its line is watched from then on
  ASSERT_TRUE(readable(driver().link(0)->wakeFd()));
  EXPECT_EQ(driver().transmitRun(0, text), 0u);
  driver_.reset();
}

}  // namespace
}  // namespace kivo::platform::host
