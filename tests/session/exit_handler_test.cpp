// The exit handler drains the caller's output through the console device, whose every block
// runs a monitoring pass. What lands after the door's last pass of its own (a hang-up, a quit
// request, the last minute, the idle limit, a sysop key) must not end the program a second
// time inside the handler: EXITINFO.BBS is written back and the activity file goes, always.

#include <gtest/gtest.h>

#include <functional>

#include "console/console_fixture.h"
#include "session/system_log.h"

namespace kivo::testing {
namespace {

struct LateEnd {
  const char* name;
  std::function<void(DoorHarness&)> land;  // after the door's last monitoring pass
  bool fatalEnd;                           // the door itself ends on a fatal error
};

const LateEnd lateEnds[] = {
    {"HangUp", [](DoorHarness& d) { d.sim.simSignals.hangUp = true; }, false},
    {"QuitRequest", [](DoorHarness& d) { d.sim.simSignals.quit = true; }, false},
    {"LastMinute",
     [](DoorHarness& d) {
       state.exitInfo.minutesLeft() = 1;
       d.sim.simClock.advanceTicks(1100);
     },
     false},
    {"IdleLimit", [](DoorHarness& d) { d.sim.simClock.advanceTicks(4 * 1092 + 50); }, false},
    {"SysopQuitKey", [](DoorHarness& d) { d.sim.simKeyboard.typeExtended(16); }, false},
    {"HangUpAfterAFatalError", [](DoorHarness& d) { d.sim.simSignals.hangUp = true; }, true},
};

void PrintTo(const LateEnd& c, std::ostream* out) {
  *out << c.name;
}

class LateEndInTheExitHandler : public ConsoleSession,
                                public ::testing::WithParamInterface<LateEnd> {};

const LateEnd* landing = nullptr;
DoorHarness* landingDoor = nullptr;

TEST_P(LateEndInTheExitHandler, StillWritesEverythingBack) {
  startRemote();
  logLine("Door running.");
  ASSERT_TRUE(door.sim.fileSystem.fileBytes("C:\\RA\\USERDOES.1").has_value());
  landing = &GetParam();
  landingDoor = &door;

  const int code = runToEnd([] {
    landing->land(*landingDoor);
    if (landing->fatalEnd) runtimeError(100, ErrorLocation{0x1200, 0x0002});
    halt(0);
  });

  EXPECT_EQ(code, GetParam().fatalEnd ? 100 : 0);
  const Text exitTime = door.exitInfoAfter().exitTime();  // written back at HH:MM
  ASSERT_EQ(exitTime.length(), 5u);
  EXPECT_EQ(exitTime[2], ':');
  EXPECT_FALSE(door.sim.fileSystem.fileBytes("C:\\RA\\USERDOES.1").has_value());
  // Nothing that the late event would have said is logged: the door had already ended.
  const std::string lastLine = GetParam().fatalEnd
                                   ? "Runtime error 100 at 1200:0002 within door, back to the BBS."
                                   : "Door running.";
  const std::string log = door.log();
  ASSERT_GE(log.size(), lastLine.size() + 2) << log;
  EXPECT_EQ(log.substr(log.size() - lastLine.size() - 2), lastLine + "\r\n") << log;
  EXPECT_EQ(modem.received().find("Disconnecting"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Table, LateEndInTheExitHandler, ::testing::ValuesIn(lateEnds),
                         [](const auto& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace kivo::testing
