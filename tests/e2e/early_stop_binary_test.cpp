// The built door stopping before its session starts: its message goes to standard error,
// which BBS hosts keep for a door, never into the caller's line; on the sysop's terminal the
// last screen stays in view after the door has left its alternate screen. A session that
// runs writes nothing to standard error.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "nodefiles/node_builder.h"
#include "support/caller_line.h"
#include "support/child_process.h"
#include "support/gauge_session.h"

namespace kivo::testing {
namespace {

using namespace std::chrono_literals;

constexpr auto patience = 20s;

class EarlyStopBinary : public ::testing::Test {
 public:
  // A node that has everything; `baudRate` 0 is a local caller.
  void writeNode(std::uint32_t baudRate = 0) {
    nodefiles::NodeOptions options = remoteCallerNode(baudRate);
    options.logPath = "RA.LOG";
    nodefiles::writeNode(nodefiles::buildNode(options), node.path());
  }
  void remove(const std::string& name) { std::remove((node.path() + "/" + name).c_str()); }
  ChildProcess::Options door(std::map<std::string, std::string> extra = {}) const {
    std::map<std::string, std::string> environment = {{"KIVO_SCREEN", "none"},
                                                      {"KIVO_DRIVE_C", node.path()}};
    for (auto& [name, value] : extra) environment[name] = value;
    ChildProcess::Options options{VEXLUM_BINARY, {}, node.path(), environment};
    options.standardErrorFile = errors.path() + "/stderr.txt";
    return options;
  }
  std::string standardError() const { return readHostFile(errors.path() + "/stderr.txt"); }

  TempDirectory node;
  TempDirectory errors;
};

struct EarlyStop {
  const char* name;
  std::uint32_t baudRate;
  std::function<void(EarlyStopBinary&)> arrange;
  std::map<std::string, std::string> environment;
  const char* standardError;
  bool sessionStarted;  // then EXITINFO.BBS is written back, else left as it was
};

const EarlyStop earlyStops[] = {
    {"NoLevelList",
     0,
     [](EarlyStopBinary& t) { t.remove("VEX_LUM.CFG"); },
     {},
     "Error! VEX_LUM.CFG not found!\n",
     false},
    {"NoRemoteAccess",
     0,
     [](EarlyStopBinary& t) { t.remove("CONFIG.RA"); },
     {},
     " \u25A0 No BBS system detected, halting !\n",
     false},
    {"NoExitInfo",
     0,
     [](EarlyStopBinary& t) { t.remove("EXITINFO.BBS"); },
     {},
     "\u25A0 Error opening EXITINFO.BBS! (READ)\n",
     false},
    {"ALinkThatCannotOpen",
     38400,
     [](EarlyStopBinary&) {},
     {{"KIVO_COM1", "tcp:127.0.0.1:1"}},
     "Unable to initialize fossil driver!!\n",
     true},
    // Standard output is the caller's line here: the message stays off it.
    {"NoLevelListWithTheCallerOnStdio",
     38400,
     [](EarlyStopBinary& t) { t.remove("VEX_LUM.CFG"); },
     {{"KIVO_COM1", "stdio"}},
     "Error! VEX_LUM.CFG not found!\n",
     false},
};

class DoorBinaryStoppingEarly : public EarlyStopBinary,
                                public ::testing::WithParamInterface<EarlyStop> {};

void PrintTo(const EarlyStop& stop, std::ostream* out) {
  *out << stop.name;
}

TEST_P(DoorBinaryStoppingEarly, SaysWhyOnStandardErrorOnly) {
  writeNode(GetParam().baudRate);
  GetParam().arrange(*this);
  const std::string exitInfoBefore = readHostFile(node.path() + "/EXITINFO.BBS");
  ChildProcess process(door(GetParam().environment));
  process.closeStdin();

  EXPECT_EQ(process.waitForExit(patience), 0);
  process.readUntilClosed(patience);

  EXPECT_EQ(standardError(), GetParam().standardError);
  EXPECT_EQ(process.output(), "");
  if (GetParam().sessionStarted) {
    expectExitTimeSet(exitInfoFrom(readHostFile(node.path() + "/EXITINFO.BBS")));
  } else {
    EXPECT_TRUE(readHostFile(node.path() + "/EXITINFO.BBS") == exitInfoBefore);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, DoorBinaryStoppingEarly, ::testing::ValuesIn(earlyStops),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(EarlyStopBinary, AWholeSessionWritesNothingToStandardError) {
  writeNode(38400);
  DoorLine line(Link::stdio, true);
  playWholeSession(line, door(), node.path());
  EXPECT_EQ(standardError(), "");
}

TEST_F(EarlyStopBinary, TheSysopsTerminalKeepsTheLastScreenAfterExit) {
  writeNode();
  remove("VEX_LUM.CFG");
  ChildProcess::Options options{VEXLUM_BINARY, {}, node.path(), {{"KIVO_DRIVE_C", node.path()}}};
  options.terminal = true;  // standard error is that terminal too
  ChildProcess process(options);

  EXPECT_EQ(process.waitForExit(patience), 0);
  process.readUntilClosed(patience);

  const std::string& shown = process.output();
  const std::size_t left = shown.rfind("\x1b[?1049l");  // xterm's way out of its alternate screen
  ASSERT_NE(left, std::string::npos) << shown;
  const std::string after = shown.substr(left);
  const std::string message = "Error! VEX_LUM.CFG not found!";
  const std::size_t at = after.find(message);
  EXPECT_NE(at, std::string::npos) << after;
  EXPECT_EQ(after.find(message, at + 1), std::string::npos) << "shown twice: " << after;
}

}  // namespace
}  // namespace kivo::testing
