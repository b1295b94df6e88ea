// The README's recipes for the ways a BBS starts a native door, each run as a sysop copies it:
// the installed vexlum on a node made by the installed ranode, with the door's files from the
// installed sample node, and the caller on the line the recipe names.

#include <gtest/gtest.h>

#include <filesystem>

#include "session/exit_info_record.h"
#include "support/caller_line.h"
#include "support/child_process.h"
#include "support/installed_kit.h"

namespace kivo::testing {
namespace {

using namespace std::chrono_literals;

class InstalledRecipe : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(kit.error, "");
    // ranode make NODEDIR --com 1 --baud 38400 --log RA.LOG, then the sample's door files.
    ASSERT_EQ(runCommand("'" + kit.program("ranode") + "' make '" + node +
                             "' --com 1 --baud 38400 --log RA.LOG",
                         work.path() + "/ranode.log"),
              0)
        << readHostFile(work.path() + "/ranode.log");
    for (const char* name : {"VEX_LUM.CFG", "VEX_LUM.ANS"})
      std::filesystem::copy_file(kit.sampleNode() + "/" + name, node + "/" + name,
                                 std::filesystem::copy_options::overwrite_existing);
    for (const char* name : {"VEX_LUM.CFG", "VEX_LUM.ANS"})
      std::filesystem::permissions(node + "/" + name, std::filesystem::perms::owner_write,
                                   std::filesystem::perm_options::add);
    exitInfoBefore = readHostFile(node + "/EXITINFO.BBS");
  }
  ChildProcess::Options door(const std::string& link, int extraFd = -1) {
    return {kit.program("vexlum"), {}, node, {{"KIVO_COM1", link}}, extraFd};
  }
  // The caller sees the gauge, presses Enter, and the door ends with 0 and writes back.
  void callThrough(CallerEnd& caller, ChildProcess& vexlum, const std::string& enter) {
    ASSERT_TRUE(caller.readUntil("eNTeR", 20s)) << caller.received();
    EXPECT_NE(caller.received().find("Regular caller"), std::string::npos);
    caller.send(enter);
    EXPECT_EQ(vexlum.waitForExit(20s), 0);
    const std::string after = readHostFile(node + "/EXITINFO.BBS");
    ASSERT_EQ(after.size(), 2363u);
    EXPECT_NE(after, exitInfoBefore);
    ExitInfoRecord record;
    std::copy(after.begin(), after.end(), record.bytes.begin());
    const ExitInfoRecord& written = record;
    EXPECT_EQ(written.exitTime().length(), 5u);  // HH:MM of the write-back
    EXPECT_NE(readHostFile(node + "/RA.LOG").find("eXeCuTeD"), std::string::npos);
  }

  const InstalledKit& kit = installedKit();
  TempDirectory work;
  std::string node = work.path() + "/node1";
  std::string exitInfoBefore;
};

TEST_F(InstalledRecipe, RedirectedStandardIoWithTelnet) {
  ChildProcess vexlum(door("stdio,telnet"));  // its standard input and output: two pipes
  CallerEnd caller(dup(vexlum.stdoutFd()), dup(vexlum.stdinFd()));
  callThrough(caller, vexlum, std::string("\r\0", 2));
}

TEST_F(InstalledRecipe, AnInheritedSocketHandleWithTelnet) {
  SocketPair line;
  ChildProcess vexlum(door("fd:3,telnet", line.door));
  line.closeDoorEnd();
  callThrough(line.caller, vexlum, std::string("\r\0", 2));
}

TEST_F(InstalledRecipe, ALocalTcpPort) {
  LoopbackListener bbs;
  ChildProcess vexlum(door("tcp:127.0.0.1:" + std::to_string(bbs.port())));
  CallerEnd caller = bbs.accept(20s);
  ASSERT_GE(caller.fd(), 0);
  callThrough(caller, vexlum, "\r");
}

TEST_F(InstalledRecipe, ASerialLine) {
  PseudoTerminal serial;
  ChildProcess vexlum(door("tty:" + serial.device + ":38400"));
  callThrough(serial.caller, vexlum, "\r");
}

}  // namespace
}  // namespace kivo::testing
