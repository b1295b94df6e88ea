// The built door on a ",utf8" link: a caller whose terminal knows only UTF-8 gets the node's
// CP437 art as UTF-8 glyphs, and its Enter ends the door.

#include <gtest/gtest.h>

#include "support/caller_line.h"
#include "support/child_process.h"
#include "support/ranode_run.h"

namespace kivo::testing {
namespace {

using namespace std::chrono_literals;

TEST(Utf8Caller, SeesTheBoxDrawingArtAsUtf8AndEndsTheDoorWithEnter) {
  TempDirectory work;
  const std::string node = work.path() + "/node1";
  // A small frame in CP437: double lines, a light line, shades.
  makeGaugeNode(
      node, "\x1b[1;36m\xc9\xcd\xcd\xbb\r\n\xba\xb0\xb2\xba\r\n\xc8\xcd\xcd\xbc\x1b[0m \xb3\r\n");

  SocketPair line;
  ChildProcess door({VEXLUM_BINARY,
                     {},
                     node,
                     {{"KIVO_COM1", "fd:3,telnet,utf8"}, {"KIVO_SCREEN", "none"}},
                     line.door});
  line.closeDoorEnd();
  ASSERT_TRUE(line.caller.readUntil("eNTeR", 20s)) << line.caller.received();
  line.caller.send(std::string("\r\0", 2));
  EXPECT_TRUE(line.caller.readToEnd(20s));
  EXPECT_EQ(door.waitForExit(20s), 0);

  const std::string screen = withoutTelnetCommands(line.caller.received());
  EXPECT_TRUE(isValidUtf8(screen));
  EXPECT_NE(screen.find("\x1b[1;36m╔══╗\r\n║░▓║\r\n╚══╝\x1b[0m │"), std::string::npos) << screen;
}

}  // namespace
}  // namespace kivo::testing
