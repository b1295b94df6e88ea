// The built door showing a background far larger than the line holds: the caller's stop key,
// typed while the art streams, ends the display, and the gauge goes on after it.

#include <gtest/gtest.h>

#include "support/caller_line.h"
#include "support/child_process.h"
#include "support/ranode_run.h"

namespace kivo::testing {
namespace {

using namespace std::chrono_literals;

TEST(DisplayStopBinary, TheCallersStopKeyEndsALongBackgroundAndTheGaugeGoesOn) {
  TempDirectory work;
  const std::string node = work.path() + "/node1";
  std::string art;
  for (int line = 0; art.size() < 4'000'000; ++line)
    art += "\x1b[1;3" + std::to_string(line % 8) + "m line " + std::to_string(line) +
           " of the background \xdb\xdb\xb2\xb1\xb0\r\n";
  makeGaugeNode(node, art + "[END OF THE ART]");

  SocketPair line;
  ChildProcess door(
      {VEXLUM_BINARY, {}, node, {{"KIVO_COM1", "fd:3"}, {"KIVO_SCREEN", "none"}}, line.door});
  line.closeDoorEnd();
  ASSERT_TRUE(line.caller.readUntil(" line 1000 of the background", 20s));
  line.caller.send("S");
  ASSERT_TRUE(line.caller.readUntil("eNTeR", 30s)) << line.caller.received().size();
  EXPECT_EQ(line.caller.received().find("[END OF THE ART]"), std::string::npos);
  EXPECT_LT(line.caller.received().size(), art.size());
  line.caller.send("\r");
  EXPECT_TRUE(line.caller.readToEnd(20s));
  EXPECT_EQ(door.waitForExit(20s), 0);
}

}  // namespace
}  // namespace kivo::testing
