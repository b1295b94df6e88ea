// The built door with a remote caller on COM1 over each kind of link: the test plays the
// caller on its end of the line.

#include <gtest/gtest.h>
#include <vterm.h>

#include <fstream>
#include <memory>
#include <string>
#include <utility>

#include "nodefiles/node_builder.h"
#include "support/caller_line.h"
#include "support/child_process.h"
#include "support/gauge_session.h"

namespace kivo::testing {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

constexpr auto patience = 20s;

struct LinkCase {
  const char* name;
  Link link;
  bool telnet;
};

void PrintTo(const LinkCase& c, std::ostream* out) {
  *out << c.name;
}

const LinkCase stdio{"Stdio", Link::stdio, false};
const LinkCase fdTelnet{"FdSocketTelnet", Link::fd, true};
const LinkCase tcp{"TcpLoopback", Link::tcp, false};
const LinkCase tcpTelnet{"TcpLoopbackTelnet", Link::tcp, true};
const LinkCase tcpByName{"TcpToLocalhostByName", Link::tcpByName, false};
const LinkCase tty{"PseudoTerminal", Link::tty, false};

std::string linkName(const ::testing::TestParamInfo<LinkCase>& info) {
  return info.param.name;
}

class CallerLine : public ::testing::TestWithParam<LinkCase> {
 protected:
  void SetUp() override {
    for (const auto& [name, bytes] : nodefiles::buildNode(remoteCallerNode()))
      std::ofstream(node.path() + "/" + name, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()),
                 static_cast<std::streamsize>(bytes.size()));
    exitInfoWritten = readHostFile(node.path() + "/EXITINFO.BBS");
  }
  void TearDown() override { line.reset(); }

  ChildProcess::Options door(const std::string& program = VEXLUM_BINARY,
                             const std::vector<std::string>& arguments = {}) const {
    return {
        program, arguments, node.path(), {{"KIVO_SCREEN", "none"}, {"KIVO_DRIVE_C", node.path()}}};
  }
  // Starts `program` in the node directory with the caller on COM1 over `link`.
  void call(const LinkCase& link, const std::string& program = VEXLUM_BINARY,
            const std::vector<std::string>& arguments = {}) {
    line = std::make_unique<DoorLine>(link.link, link.telnet);
    ASSERT_TRUE(line->start(door(program, arguments))) << "the door never connected";
  }
  CallerEnd& caller() { return line->caller(); }

  TempDirectory node;
  std::string exitInfoWritten;
  std::unique_ptr<DoorLine> line;
};

TEST_P(CallerLine, TheCallerSeesTheGaugeAndEnterEndsTheSession) {
  line = std::make_unique<DoorLine>(GetParam().link, GetParam().telnet);
  playWholeSession(*line, door(), node.path());
}

TEST_P(CallerLine, ACallerWhoHangsUpMidOutputIsLoggedAsCarrierLost) {
  call(GetParam());
  ASSERT_TRUE(caller().readUntil("\x1b[2J", patience)) << caller().received();
  line->hangUp();

  EXPECT_EQ(line->door().waitForExit(patience), 0);
  const std::string log = readHostFile(node.path() + "/RA.LOG");
  EXPECT_NE(log.find("RA01 Carrier lost.\r\n"), std::string::npos) << log;
  const std::string bytes = readHostFile(node.path() + "/EXITINFO.BBS");
  ASSERT_EQ(bytes.size(), 2363u);
  expectExitTimeSet(exitInfoFrom(bytes));
}

INSTANTIATE_TEST_SUITE_P(EveryLink, CallerLine,
                         ::testing::Values(stdio, fdTelnet, tcp, tcpByName, tty), linkName);

class TelnetCaller : public CallerLine {};

// IAC DO ECHO, IAC WILL NAWS, a window-size subnegotiation, IAC DONT LINEMODE, IAC NOP.
const std::string negotiations(
    "\xFF\xFD\x01\xFF\xFB\x1F\xFF\xFA\x1F\x00\x50\x00\x18\xFF\xF0"
    "\xFF\xFE\x22\xFF\xF1",
    20);

TEST_F(TelnetCaller, NegotiationsAreNoKeysAndCrNulIsOneEnter) {
  call(fdTelnet);
  ASSERT_TRUE(caller().readUntil("PReSS eNTeR", patience)) << caller().received();
  const std::size_t sent = caller().received().size();
  caller().send(negotiations);
  // Frame one of the prompt shows the word whole; it comes back only when a full pass of the
  // prompt ended without a key.
  ASSERT_TRUE(caller().readUntil("PReSS eNTeR", patience, sent, 3))
      << caller().received().substr(sent);
  EXPECT_EQ(caller().received().find("[VEX] LuM GaUGeR!"), std::string::npos);

  caller().send(line->enter());
  EXPECT_TRUE(caller().readUntil("[VEX] LuM GaUGeR! CoDeD By ZeNiTh", patience, 0, 4))
      << caller().received();
  EXPECT_EQ(line->door().waitForExit(patience), 0);
  expectExitInfoWrittenBack(node.path(), exitInfoWritten);
}

TEST_F(TelnetCaller, TheDoorSeesExactlyTheKeysTyped) {
  call(fdTelnet, KIT_TEST_DOOR_BINARY, {"keys"});
  ASSERT_TRUE(caller().readUntil("\x1b[2J", patience)) << caller().received();
  // a, an escaped 0xFF, b, CR NUL, c, CR LF, a negotiation between d and q.
  caller().send(negotiations + "a\xFF\xFF" + "b\r" + std::string(1, '\0') + "c\r\nd\xFF\xFB\x1Fq");

  ASSERT_TRUE(caller().readUntil("keys:", patience)) << caller().received();
  const std::size_t at = caller().received().find("keys:");
  ASSERT_TRUE(caller().readUntil("\r\n", patience, at)) << caller().received();
  EXPECT_EQ(caller().received().substr(at, caller().received().find("\r\n", at) - at),
            "keys: 61 FF 62 0D 63 0D 64");
  EXPECT_EQ(line->door().waitForExit(patience), 0);
}

// The caller's terminal, libvterm on a screen of 132 x 50, answers the door's cursor position
// requests as a terminal does; the caller's telnet reports that size when the door asks, or
// refuses to. The caller types a key before the first answer. Answers what the door wrote
// of the terminal, once it did.
std::string detectedOverTelnet(CallerEnd& caller, bool reportsWindow) {
  VTerm* terminal = vterm_new(50, 132);
  vterm_screen_reset(vterm_obtain_screen(terminal), 1);
  std::string answers;
  vterm_output_set_callback(
      terminal,
      [](const char* bytes, std::size_t size, void* to) {
        static_cast<std::string*>(to)->append(bytes, size);
      },
      &answers);
  bool negotiated = false, typed = false;
  std::size_t fed = 0;
  const auto deadline = std::chrono::steady_clock::now() + patience;
  std::size_t at = std::string::npos;
  while (std::chrono::steady_clock::now() < deadline) {
    caller.readUntil("\r\n", 50ms, at == std::string::npos ? caller.received().size() : at);
    at = caller.received().find("terminal: ");
    if (at != std::string::npos && caller.received().find("\r\n", at) != std::string::npos) break;
    if (!negotiated && caller.received().find("\xff\xfd\x1f") != std::string::npos) {
      negotiated = true;  // IAC DO NAWS: WILL NAWS and the size, or WONT NAWS
      caller.send(reportsWindow ? "\xff\xfb\x1f\xff\xfa\x1f\x00\x84\x00\x32\xff\xf0"s
                                : "\xff\xfc\x1f"s);
    }
    const std::string shown = withoutTelnetCommands(caller.received());
    vterm_input_write(terminal, shown.data() + fed, shown.size() - fed);
    fed = shown.size();
    if (answers.empty()) continue;
    if (!std::exchange(typed, true)) caller.send("a");
    caller.send(answers);
    answers.clear();
  }
  vterm_free(terminal);
  if (at == std::string::npos) return caller.received();
  return caller.received().substr(at, caller.received().find("\r\n", at) - at);
}

TEST_F(TelnetCaller, TheDoorLearnsTheTerminalFromItsAnswerAndTheTelnetWindowSize) {
  call(tcpTelnet, KIT_TEST_DOOR_BINARY, {"detect"});
  EXPECT_EQ(detectedOverTelnet(caller(), true), "terminal: ansi 132x50");
  EXPECT_EQ(caller().received().find("\x1b[999;999H"), std::string::npos);
  caller().send("q");
  ASSERT_TRUE(caller().readUntil("keys: 61\r\n", patience)) << caller().received();
  EXPECT_EQ(line->door().waitForExit(patience), 0);
}

TEST_F(TelnetCaller, WithoutAWindowSizeTheDoorMeasuresTheTerminalAtItsFarCorner) {
  call(tcpTelnet, KIT_TEST_DOOR_BINARY, {"detect"});
  EXPECT_EQ(detectedOverTelnet(caller(), false), "terminal: ansi 132x50");
  EXPECT_NE(caller().received().find("\x1b[999;999H\x1b[6n"), std::string::npos);
  caller().send("q");
  ASSERT_TRUE(caller().readUntil("keys: 61\r\n", patience)) << caller().received();
  EXPECT_EQ(line->door().waitForExit(patience), 0);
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
    ASSERT_TRUE(caller().readUntil(text, patience, from))
        << text << " missing in " << caller().received();
    from = caller().received().find(text, from) + 1;
  }
  EXPECT_EQ(line->door().waitForExit(patience), 0);
}

// Released or held, the door's own connection to the BBS stays the caller's line.
TEST_F(ChildOnLine, AReleasedTcpPortKeepsItsConnection) {
  const std::string child = TEST_CHILD_BINARY;
  call(tcp, KIT_TEST_DOOR_BINARY, {"children", child + " exit 0 *H", child + " exit 3"});

  std::size_t from = 0;
  for (const char* text : {"before child", "between children", "after children"}) {
    ASSERT_TRUE(caller().readUntil(text, patience, from))
        << text << " missing in " << caller().received();
    from = caller().received().find(text, from) + 1;
  }
  EXPECT_EQ(line->door().waitForExit(patience), 0);
  EXPECT_LT(line->listener()->accept(0ms).fd(), 0) << "the door called the BBS again";
}

INSTANTIATE_TEST_SUITE_P(InheritedLinks, ChildOnLine, ::testing::Values(stdio, fdTelnet), linkName);

}  // namespace
}  // namespace kivo::testing
