// A node directory far past DOS's 80 characters, as Linux installations have them: the door
// finds its drop files there, writes EXITINFO.BBS back there and comes back to it after a
// child program.

#include <gtest/gtest.h>

#include <string>

#include "console/input_monitor.h"
#include "console/paging_status.h"
#include "console/status_line.h"
#include "core/program_end.h"
#include "lang/prompt_texts.h"
#include "nodefiles/language_files.h"
#include "session/node_files.h"
#include "session/ra_config.h"
#include "session/session.h"
#include "session/system_log.h"
#include "support/door_harness.h"
#include "term/display_file.h"

namespace kivo::testing {
namespace {

// C:\BBS\NODES\... 200 characters, without the closing backslash.
std::string longNodeDir() {
  // The base has 12 characters and a level adds 23, so eight levels give 196 and the ninth, number
  // 8, brings the path to 219.
  std::string path = "C:\\BBS\\NODES";
  for (int level = 0; path.size() < 200; ++level)
    path += "\\LEVEL_" + std::to_string(level) + "_OF_A_DEEP_TREE";
  // The cut leaves \LEV as the last directory, so the path ends in a letter and not in a
  // backslash.
  return path.substr(0, 200);
}

class LongNodePath : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tests rest on both facts: put() adds its own separator, and the comparisons with the
    // current directory expect no closing one.
    ASSERT_EQ(nodeDir.size(), 200u);
    ASSERT_NE(nodeDir.back(), '\\');
    put("VEX_LUM.CFG", std::string("1\r\n"));
    put("CONFIG.RA", DoorHarness::bytesOf(sampleConfig()));
    put("MODEM.RA", DoorHarness::bytesOf(ModemConfigImage{}));
    const ExitInfoRecord record = sampleExitInfo();
    put("EXITINFO.BBS", std::vector<std::uint8_t>(record.bytes.begin(), record.bytes.end()));
    door.sim.fileSystem.setCurrentDirectoryForTest(nodeDir);
  }
  // The exit procedure is set through a free function and outlives the fixture, so it is cleared
  // here to keep it out of the next test.
  void TearDown() override { setExitProcedure(nullptr); }
  template <typename Bytes>
  void put(const std::string& name, const Bytes& bytes) {
    door.sim.fileSystem.putFile(nodeDir + "\\" + name, bytes);
  }
  ExitInfoRecord exitInfoAfter() const {
    ExitInfoRecord record;
    // A missing file makes value() throw, which fails the test. A file shorter than the record
    // fills just its front, and a longer one is cut.
    const auto bytes = door.sim.fileSystem.fileBytes(nodeDir + "\\EXITINFO.BBS").value();
    std::copy_n(bytes.begin(), std::min(bytes.size(), record.bytes.size()), record.bytes.begin());
    return record;
  }
  Text currentDirectory() {
    Text current;
    door.sim.fileSystem.currentDirectory(current);
    return current;
  }

  DoorHarness door;
  const std::string nodeDir = longNodeDir();
};

TEST_F(LongNodePath, TheGaugeRunsAndWritesExitInfoBackInTheNodeDirectory) {
  // The Enter has to come from inside the running door, since run() does not return before the
  // end; it is typed when the hook is handed exactly 200.
  door.sim.simClock.onAdvance = [this](std::uint64_t ticks) {
    if (ticks == 200) door.sim.simKeyboard.type("\r");
  };

  EXPECT_EQ(door.run(), 0);

  const ExitInfoRecord after = exitInfoAfter();
  EXPECT_EQ(after.exitTime().length(), 5u);  // written back at HH:MM
  EXPECT_EQ(after.userName(), Text("John Doe"));
  EXPECT_NE(door.log().find("VEX LUM GAUGER"), std::string::npos) << door.log();
  EXPECT_FALSE(door.sim.fileSystem.fileBytes("C:\\RA\\USERDOES.1").has_value());
  EXPECT_EQ(currentDirectory(), Text(nodeDir));
}

void shellThenQuitDoor() {
  startProgram();
  startSession();
  // The loop has no way out of its own: the program ends inside getKey(), and runProgram() hands
  // back the exit code.
  for (;;) getKey();
}

TEST_F(LongNodePath, TheSysopsShellStartsThereAndTheDoorComesBackToIt) {
  door.sim.simProcesses.interpreter = "C:\\COMMAND.COM";
  door.sim.simKeyboard.typeExtended(36);  // Alt-J
  // Alt-Q is queued from inside the child's run, so the door must have started the shell and gone
  // back to reading keys before it can quit by that key.
  door.sim.simProcesses.effect = [this](const platform::sim::SimProcessRunner::Run&) {
    door.sim.simKeyboard.typeExtended(16);  // Alt-Q once the shell is over
    return 0;
  };

  EXPECT_EQ(runProgram(shellThenQuitDoor), 0);

  ASSERT_EQ(door.sim.simProcesses.runs.size(), 1u);
  EXPECT_EQ(door.sim.simProcesses.runs[0].currentDirectory, Text(nodeDir));
  const ExitInfoRecord after = exitInfoAfter();
  EXPECT_EQ(after.exitTime().length(), 5u);
  EXPECT_EQ(currentDirectory(), Text(nodeDir));
}

}  // namespace
}  // namespace kivo::testing
