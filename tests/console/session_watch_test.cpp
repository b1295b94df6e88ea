// The whole door watched in virtual time: the caller idles or runs out of minutes, and the
// sysop's status line stays on the local screen.

#include <gtest/gtest.h>

#include "lang/prompt_texts.h"
#include "platform/sim/sim_modem.h"
#include "support/door_harness.h"

namespace kivo::testing {
namespace {

// Runs the complete door against a simulated modem and checks at which tick each warning and
// farewell goes out. startRemote() only writes the files the door reads; door.run() then plays the
// whole session, after which the modem's record, the log and the rewritten exit record are
// examined. A minute is 1092 ticks.
class WatchedDoor : public ::testing::Test {
 protected:
  void startRemote(std::uint16_t minutes, std::uint8_t page = 8) {
    door.putNodeFile("VEX_LUM.CFG", "1\r\n");
    door.putRaNode(sampleConfig());
    ExitInfoRecord record = sampleExitInfo();
    // The sample record has rate 0, which stands for a local caller.
    record.baudRate() = 19200;
    record.minutesLeft() = minutes;
    record.minutesUsedToday() = 20;
    record.statusPage() = page;
    door.putExitInfo(record);
  }
  DoorHarness door;
  // Declared after door because it is built on door.sim.
  platform::sim::SimModem modem{door.sim};
};

TEST_F(WatchedDoor, AnIdleCallerIsWarnedAfterThreeMinutesAndDroppedAfterFour) {
  startRemote(60);
  EXPECT_EQ(door.run(), 0);
  const std::string warning = promptText(67).str() + "\a\r\n";
  const std::string farewell = promptText(66).str() + "\a\r\n";
  // One tick is added per idle minute: 3279 for the warning, 4372 for the farewell.
  EXPECT_EQ(modem.tickWhenSent(warning), 3 * 1092 + 3);
  EXPECT_EQ(modem.tickWhenSent(farewell, 3 * 1092 + 3), 4 * 1092 + 4);
  EXPECT_NE(door.log().find("Keyboard inactivity timeout. User disconnected.\r\n"),
            std::string::npos);
  EXPECT_TRUE(modem.dtrLowered());
  EXPECT_EQ(door.exitInfoAfter().minutesLeft(), 56);
  EXPECT_EQ(door.exitInfoAfter().minutesUsedToday(), 24);
}

TEST_F(WatchedDoor, ACallerOutOfTimeIsWarnedAtThreeTwoAndOneMinutes) {
  startRemote(4);
  EXPECT_EQ(door.run(), 0);
  for (int left = 3; left >= 1; --left) {
    const std::string warning =
        promptText(65).str() + " " + std::to_string(left) + " " + promptText(40).str() + "!\a\r\n";
    // Warnings fall at ticks 1092, 2184 and 3276; time runs out at 4368, just before the idle
    // limit of 4372.
    EXPECT_EQ(modem.tickWhenSent(warning), (4 - left) * 1092) << left;
  }
  const std::string farewell = promptText(64).str() + "\r\n";
  EXPECT_EQ(modem.tickWhenSent(farewell, 4 * 1092 - 1), 4 * 1092);
  EXPECT_EQ(door.exitInfoAfter().minutesLeft(), 0);
  EXPECT_EQ(door.exitInfoAfter().minutesUsedToday(), 24);
}

TEST_F(WatchedDoor, NothingOfTheStatusLineReachesTheCaller) {
  startRemote(60, 1);
  // Tick 3000 lies between the second and third minute, so 60 - 2 = 58 minutes remain.
  modem.arrive("\r", 3000);
  EXPECT_EQ(door.run(), 0);
  // Page 1 was drawn at start-up and redrawn every minute; the door then locked page 8.
  EXPECT_EQ(modem.received().find("Security:"), std::string::npos);
  EXPECT_EQ(modem.received().find("[F9]=Help"), std::string::npos);
  EXPECT_EQ(modem.received().find("John Doe of"), std::string::npos);
  EXPECT_EQ(door.exitInfoAfter().minutesLeft(), 58);
}

}  // namespace
}  // namespace kivo::testing
