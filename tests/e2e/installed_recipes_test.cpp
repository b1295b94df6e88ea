// The README's recipes for the ways a BBS starts a native door, each run as a sysop copies it:
// the installed vexlum on a node made by the installed ranode, with the door's files from the
// installed sample node, and the caller on the line the recipe names.

#include <gtest/gtest.h>

#include <filesystem>

#include "support/child_process.h"
#include "support/gauge_session.h"
#include "support/installed_kit.h"

namespace kivo::testing {
namespace {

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
  }
  // The caller sees the gauge, presses Enter, and the door ends with 0 and writes back.
  void callThrough(Link link, bool telnet) {
    DoorLine line(link, telnet);
    playWholeSession(line, {kit.program("vexlum"), {}, node, {}}, node);
  }

  const InstalledKit& kit = installedKit();
  TempDirectory work;
  std::string node = work.path() + "/node1";
};

// Its standard input and output: two pipes.
TEST_F(InstalledRecipe, RedirectedStandardIoWithTelnet) {
  callThrough(Link::stdio, true);
}

TEST_F(InstalledRecipe, AnInheritedSocketHandleWithTelnet) {
  callThrough(Link::fd, true);
}

TEST_F(InstalledRecipe, ALocalTcpPort) {
  callThrough(Link::tcp, false);
}

TEST_F(InstalledRecipe, ASerialLine) {
  callThrough(Link::tty, false);
}

}  // namespace
}  // namespace kivo::testing
