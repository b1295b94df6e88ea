// The wait at the end of a display file for the caller's output to go out: a line that never
// drains must neither keep the door nor hide it from the session's rules meanwhile.

#include <gtest/gtest.h>

#include "comm/fossil_port.h"
#include "console/console_fixture.h"
#include "console/display_file.h"
#include "console/input_monitor.h"

namespace kivo::testing {
namespace {

constexpr std::uint64_t drainLimitTicks = 30 * 1092 / 60;  // 30 seconds
constexpr std::uint64_t lineFreesAt = 40000;               // far past every limit

class DisplayDrain : public ConsoleSession {
 protected:
  void SetUp() override {
    door.putNodeFile("NEWS.ASC", "The news of the day.\r\n");
    startRemote();
    state.onIdleMinute = nullptr;
    // The line stops taking bytes; long after every limit it frees itself, so that a wait
    // without one ends.
    modem.stallOutput(true);
    door.sim.simClock.onAdvance = [this](std::uint64_t ticks) {
      if (ticks >= lineFreesAt) modem.stallOutput(false);
    };
  }
};

TEST_F(DisplayDrain, AStuckLineHoldsTheDisplayNoLongerThanTheDrainLimit) {
  const std::uint64_t before = elapsed();

  EXPECT_EQ(showDisplayFile("C:\\NODE1\\NEWS.ASC", {}, 0), 0);

  // The end's own wait, then disarming the stop keys waits once more, each within the limit.
  EXPECT_LE(elapsed() - before, 2 * drainLimitTicks + 2);
  EXPECT_GE(modem.bufferedOutput(), 20u);  // still stuck: the wait gave up, it did not see it go
}

TEST_F(DisplayDrain, AStopKeyStillCutsTheWaitShort) {
  const std::uint64_t before = elapsed();
  modem.arrive("xs", before + 50);

  EXPECT_EQ(showDisplayFile("C:\\NODE1\\NEWS.ASC", "sS", 0), 's');

  EXPECT_LT(elapsed() - before, drainLimitTicks);
}

bool displayReturned = false;

TEST_F(DisplayDrain, TheLastMinuteEndsTheSessionWhileTheLineIsStuck) {
  state.exitInfo.minutesLeft() = 1;
  state.minuteTicks = 1092 - 100;  // runs out 100 ticks from now
  displayReturned = false;

  EXPECT_EQ(runToEnd([] {
              showDisplayFile("C:\\NODE1\\NEWS.ASC", {}, 0);
              displayReturned = true;
            }),
            0);

  EXPECT_FALSE(displayReturned);
  EXPECT_EQ(door.exitInfoAfter().minutesLeft(), 0);
  EXPECT_LT(elapsed(), lineFreesAt);
}

}  // namespace
}  // namespace kivo::testing
