// The built door as a BBS starts it: its own process, working directory and environment.

#include <signal.h>

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "session/exit_info_record.h"
#include "session/ra_records.h"
#include "support/child_process.h"
#include "support/gauge_session.h"

namespace kivo::testing {
namespace {

using namespace std::chrono_literals;

// Each test gets its own empty node directory and adds just the files its case needs before
// starting the door there.
class DoorBinary : public ::testing::Test {
 protected:
  void writeFile(const std::string& name, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // door process can read it.
    std::ofstream(node.path() + "/" + name, std::ios::binary) << bytes;
  }
  void writeExitInfo() {
    ExitInfoRecord record;
    record.userName() = "John Doe";
    record.securityLevel() = 100;
    record.minutesLeft() = 60;
    writeFile("EXITINFO.BBS", std::string(record.bytes.begin(), record.bytes.end()));
    // The node's Remote Access installation: drop files and the log in the node directory.
    RaConfigImage config;
    config.configVersion() = 0x0200;
    config.perNodeFiles() = 1;
    config.logPath() = "RA.LOG";
    writeFile("CONFIG.RA", std::string(config.bytes.begin(), config.bytes.end()));
    writeFile("MODEM.RA", std::string(ModemConfigImage::size, '\0'));
  }
  ChildProcess::Options options() {
    return {VEXLUM_BINARY,
            {},
            node.path(),
            {{"KIVO_SCREEN", "none"}, {"KIVO_SCREEN_DUMP", node.path() + "/screen.txt"}}};
  }
  // The dump holds 25 rows of characters followed by 25 rows of colours, two hex digits per cell.
  // Screen row r is therefore lines[r], with its colours in lines[25 + r].
  std::vector<std::string> dumpLines() {
    std::vector<std::string> lines;
    std::ifstream dump(node.path() + "/screen.txt");
    for (std::string line; std::getline(dump, line);) lines.push_back(line);
    return lines;
  }
  TempDirectory node;
};

// No file is written first, so the missing list is met in an empty directory; the door still exits
// with code 0.
TEST_F(DoorBinary, WithoutItsLevelListItEndsAtOnceWithTheMessageOnTheScreen) {
  ChildProcess door(options());
  EXPECT_EQ(door.waitForExit(20s), 0);
  const auto lines = dumpLines();
  ASSERT_EQ(lines.size(), 50u);
  EXPECT_EQ(lines[1].substr(0, 29), "Error! VEX_LUM.CFG not found!");
  EXPECT_EQ(lines[25 + 1].substr(0, 4), "0303");  // colour 3 on black
}

TEST_F(DoorBinary, AnOrderlyStopRequestEndsTheSessionWithExitInfoWrittenBack) {
  writeFile("VEX_LUM.CFG", "1\r\n");
  writeExitInfo();
  ChildProcess door(options());
  // Until the door has installed its handler, SIGTERM's default action would kill it with nothing
  // written back, so the signal must wait.
  ASSERT_TRUE(door.waitUntilHandling(SIGTERM, 20s));
  door.sendSignal(SIGTERM);

  EXPECT_EQ(door.waitForExit(20s), 0);

  const std::string bytes = readHostFile(node.path() + "/EXITINFO.BBS");
  // Asserted, not expected: a record of the wrong length must stop the test before its bytes are
  // decoded.
  ASSERT_EQ(bytes.size(), 2363u);
  const ExitInfoRecord after = exitInfoFrom(bytes);
  expectExitTimeSet(after);
  // The name written beforehand must survive, which shows the record was updated rather than
  // replaced by a blank one.
  EXPECT_EQ(after.userName(), Text("John Doe"));
}

TEST_F(DoorBinary, AHangUpEndsTheSessionLikeALostCarrier) {
  writeFile("VEX_LUM.CFG", "1\r\n");
  writeExitInfo();
  ChildProcess door(options());
  // SIGHUP also kills a process by default, so the same wait is needed; exit code 0 then shows the
  // door ended by itself.
  ASSERT_TRUE(door.waitUntilHandling(SIGHUP, 20s));
  door.sendSignal(SIGHUP);

  EXPECT_EQ(door.waitForExit(20s), 0);
  EXPECT_EQ(readHostFile(node.path() + "/EXITINFO.BBS").size(), 2363u);
}

}  // namespace
}  // namespace kivo::testing
