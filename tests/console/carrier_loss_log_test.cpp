// A node whose CONFIG.RA names no log file shows the log's lines on the screen instead; when
// the caller's carrier goes, the "Carrier lost." line itself goes through the output path,
// which watches the session again. Found by fuzzing the caller's bytes.

#include <gtest/gtest.h>

#include "platform/sim/sim_modem.h"
#include "support/door_harness.h"

namespace kivo::testing {
namespace {

TEST(CarrierLossWithoutLogFile, EndsTheSessionOnceWithExitInfoWrittenBack) {
  DoorHarness door;
  platform::sim::SimModem modem{door.sim};
  door.putNodeFile("VEX_LUM.CFG", "1\r\n");
  RaConfigImage config = sampleConfig();
  config.logPath() = "";
  door.putRaNode(config);
  ExitInfoRecord record = sampleExitInfo();
  record.baudRate() = 19200;
  door.putExitInfo(record);
  door.sim.simClock.onAdvance = [&modem](std::uint64_t ticks) {
    if (ticks >= 182) modem.dropCarrier();
  };

  EXPECT_EQ(door.run(), 0);

  EXPECT_EQ(door.exitInfoAfter().exitTime(), Text("14:03"));
  const std::string screen = door.rows(1, 25);
  const std::size_t first = screen.find("Carrier lost.");
  EXPECT_NE(first, std::string::npos) << screen;
  EXPECT_EQ(screen.find("Carrier lost.", first + 1), std::string::npos) << screen;
}

}  // namespace
}  // namespace kivo::testing
