// The built door looking for its background on a node as ranode makes it: the language's text
// directory is the node directory, where the door runs.

#include <gtest/gtest.h>

#include <fstream>

#include "support/caller_line.h"
#include "support/child_process.h"
#include "support/ranode_run.h"

namespace kivo::testing {

namespace {

using namespace std::chrono_literals;

// A plain caller's look in the language's directory takes only the .ASC; the same directory
// searched again as the current one shows the .KVO.
TEST(DisplayFileBinary, APlainCallerGetsTheKvoBackgroundOfTheNodeDirectory) {
  TempDirectory work;
  const std::string node = work.path() + "/node1";
  const RanodeRun made =
      runRanode({"make", node, "--com", "1", "--baud", "38400", "--no-ansi"}, work.path());
  ASSERT_EQ(made.exitCode, 0) << made.err;
  std::ofstream(node + "/VEX_LUM.KVO", std::ios::binary) << "[THE KVO BACKGROUND]\r\n";

  SocketPair line;
  ChildProcess door(
      {VEXLUM_BINARY, {}, node, {{"KIVO_COM1", "fd:3"}, {"KIVO_SCREEN", "none"}}, line.door});
  line.closeDoorEnd();
  EXPECT_TRUE(line.caller.readUntil("[THE KVO BACKGROUND]", 20s)) << line.caller.received();
  ASSERT_TRUE(line.caller.readUntil("PReSS eNTeR", 20s)) << line.caller.received();
  line.caller.send("\r");
  EXPECT_TRUE(line.caller.readToEnd(20s));
  EXPECT_EQ(door.waitForExit(20s), 0);
}

}  // namespace
}  // namespace kivo::testing
