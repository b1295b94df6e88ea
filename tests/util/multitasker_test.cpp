/*
 * Checks detection and time-slice release against a simulated platform, which the fixture installs
 * after clearing the session state and removes again after each test.
 */
#include "util/multitasker.h"

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/sim/sim_platform.h"
#include "state/session_state.h"

namespace kivo {
namespace {

class Multitasker : public ::testing::Test {
 protected:
  void SetUp() override {
    resetSessionState();
    platform::install(&sim);
  }
  void TearDown() override { platform::install(nullptr); }

  platform::sim::SimPlatform sim;
};

TEST_F(Multitasker, DetectionChoosesThePlatformScreenAndSwitchesDirectVideoOff) {
  // Both flags start as the opposite of what is expected below, so a detection that leaves either
  // one untouched fails the test.
  state.multitaskerPresent = true;
  sim.textScreen.directVideo = true;
  detectMultitasker();
  EXPECT_FALSE(state.multitaskerPresent);
  EXPECT_FALSE(sim.textScreen.directVideo);
  EXPECT_EQ(state.videoSegment, sim.textScreen.memory().data());
}

TEST_F(Multitasker, ReleasingTheTimeSliceWaitsForTheNextTick) {
  detectMultitasker();
  // Taken after detection, so only the ticks of the two releases are counted.
  const std::uint32_t ticksBefore = sim.simClock.biosTicks();
  releaseTimeSlice();
  releaseTimeSlice();
  EXPECT_EQ(sim.simClock.timeSlicesReleased(), 2u);
  // Each release waits for the next BIOS tick.
  EXPECT_EQ(sim.simClock.biosTicks(), ticksBefore + 2);
}

}  // namespace
}  // namespace kivo
