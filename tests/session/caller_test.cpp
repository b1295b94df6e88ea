// The caller as a door sees it: read from the node's EXITINFO.BBS, and the level and minutes a
// door sets carried back in it after the door ends.

#include "session/caller.h"

#include <gtest/gtest.h>

#include "console/console_fixture.h"
#include "console/input_monitor.h"
#include "state/session_state.h"

namespace kivo::testing {
namespace {

using CallerView = ConsoleSession;

TEST_F(CallerView, ReadsTheCallerFromTheNodesExitInfo) {
  ExitInfoRecord record = sampleExitInfo();
  record.baudRate() = 19200;
  // The node number comes from this record, whose name is the caller's and whose line is 3. It is
  // stored before the session starts.
  UserOnRecord onNode3;
  onNode3.name() = "John Doe";
  onNode3.line() = 3;
  door.putSystemFile("USERON.BBS", DoorHarness::bytesOf(onNode3));
  EXPECT_FALSE(caller().inSession());
  start(record);

  const Caller seen = caller();
  EXPECT_TRUE(seen.inSession());
  EXPECT_EQ(seen.name(), Text("John Doe"));
  EXPECT_EQ(seen.handle(), Text("Johnny"));
  EXPECT_EQ(seen.location(), Text("Springfield"));
  EXPECT_EQ(seen.securityLevel(), 100);
  EXPECT_EQ(seen.minutesLeft(), 60);
  EXPECT_EQ(seen.screenLength(), 24);
  EXPECT_EQ(seen.baudRate(), 19200);
  EXPECT_FALSE(seen.local());
  EXPECT_EQ(seen.node(), 3);
  EXPECT_EQ(seen.terminal(), Terminal::ansi);
}

TEST_F(CallerView, TheSysopAtTheLocalKeyboardIsLocalAtNoSpeed) {
  startLocal();
  EXPECT_TRUE(caller().local());
  EXPECT_EQ(caller().baudRate(), 0);
  EXPECT_EQ(caller().node(), 1);  // no USERON.BBS record: the first node
}

TEST_F(CallerView, TellsTheTerminalFromTheCallersAttributes) {
  struct Case {
    std::uint8_t attributes1;
    std::uint8_t attributes2;
    std::uint8_t ripGraphics;
    Terminal terminal;
  };
  // The rows show which mark wins: 0x02 in the second byte means AVATAR with or without the ANSI
  // bit 0x08 of the first, and the RIP flag goes before ANSI. With none of them set the terminal
  // is plain.
  for (const Case& c :
       {Case{0x00, 0x00, 0, Terminal::plain}, Case{0x08, 0x00, 0, Terminal::ansi},
        Case{0x08, 0x02, 0, Terminal::avatar}, Case{0x00, 0x02, 0, Terminal::avatar},
        Case{0x08, 0x00, 1, Terminal::rip}}) {
    // One test body starts five sessions here, so what the previous one left in the global state
    // is cleared first.
    resetSessionState();
    ExitInfoRecord record = sampleExitInfo();
    record.attributes1() = c.attributes1;
    record.attributes2() = c.attributes2;
    record.ripGraphics() = c.ripGraphics;
    start(record);
    EXPECT_EQ(caller().terminal(), c.terminal)
        << int{c.attributes1} << " " << int{c.attributes2} << " " << int{c.ripGraphics};
  }
}

TEST_F(CallerView, ALevelAndMinutesTheDoorSetsAreInExitInfoAfterItEnds) {
  startRemote();
  // The lambda plays the door's body. The new values are looked for in the file only after halt
  // has ended the run, since the ending carries them back.
  EXPECT_EQ(runToEnd([] {
              caller().setSecurityLevel(250);
              caller().setMinutesLeft(15);
              halt(0);
            }),
            0);
  const ExitInfoRecord after = door.exitInfoAfter();
  EXPECT_EQ(after.securityLevel(), 250);
  EXPECT_EQ(after.minutesLeft(), 15);
  EXPECT_EQ(after.userName(), Text("John Doe"));
}

TEST_F(CallerView, ANewLevelTakesItsTimeFromLimitsThenTheDoorsMinutesHold) {
  LimitsRecord limits;
  // The record's level equals the one set below, so its daily minutes apply to the caller.
  limits.securityLimit() = 200;
  limits.dailyMinutes() = 90;
  door.putSystemFile("LIMITS.RA", DoorHarness::bytesOf(limits));
  ExitInfoRecord record = sampleExitInfo();
  record.minutesUsedToday() = 20;
  start(record);
  caller().setSecurityLevel(200);
  EXPECT_EQ(caller().minutesLeft(), 70);  // the level's 90 a day, 20 of them used
  EXPECT_EQ(runToEnd([] {
              // Makes 70 + 5 = 75. The file must show 75 afterwards, so the ending does not work
              // the minutes out from the limits a second time.
              caller().setMinutesLeft(caller().minutesLeft() + 5);
              halt(0);
            }),
            0);
  EXPECT_EQ(door.exitInfoAfter().securityLevel(), 200);
  EXPECT_EQ(door.exitInfoAfter().minutesLeft(), 75);
}

// What the sysop's board shows of a node: the caller's port, a wish to chat, the idle time.
TEST_F(CallerView, TellsThePortAWishToChatAndTheTimeSinceTheLastKey) {
  startRemote();
  EXPECT_EQ(caller().port(), state.comPort);
  // A port of -1 marks a local caller, so this keeps the comparison above from passing with no
  // port on either side.
  EXPECT_NE(caller().port(), -1);
  EXPECT_FALSE(caller().wantsChat());
  state.exitInfo.wantsChat() = 1;
  EXPECT_TRUE(caller().wantsChat());
  delayMonitored(10000);  // ten seconds without a key
  // Idle time is counted in whole seconds, so ten seconds may still show as 9.
  EXPECT_GE(caller().idleSeconds(), 9u);
  EXPECT_LE(caller().idleSeconds(), 10u);
  resetSessionState();
  startLocal();
  EXPECT_EQ(caller().port(), -1);
}

// Setting zero minutes does not return to the door: the flag after it stays false although the
// lambda never calls halt. The run still ends with code 0, and the zero reaches the file.
TEST_F(CallerView, MinutesSetToNoneEndTheSession) {
  startRemote();
  bool after = false;
  EXPECT_EQ(runToEnd([&after] {
              caller().setMinutesLeft(0);
              after = true;
            }),
            0);
  EXPECT_FALSE(after);
  EXPECT_EQ(door.exitInfoAfter().minutesLeft(), 0);
}

}  // namespace
}  // namespace kivo::testing
