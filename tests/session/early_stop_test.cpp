// A door that stops before its session starts has only the local screen to say why; the host
// gets a copy of that text (the built door puts it on standard error), and a door whose
// session runs gives it nothing.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/sim/sim_modem.h"
#include "support/door_harness.h"

namespace kivo::testing {
namespace {

struct EarlyStop {
  const char* name;
  std::function<void(DoorHarness&)> arrange;  // on a node that has everything
  std::string told;
};

void remoteCaller(DoorHarness& door) {
  ExitInfoRecord record = sampleExitInfo();
  record.baudRate() = 19200;
  door.putExitInfo(record);
}

const EarlyStop earlyStops[] = {
    {"NoLevelList", [](DoorHarness& d) { d.sim.fileSystem.remove("C:\\NODE1\\VEX_LUM.CFG"); },
     "\r\nError! VEX_LUM.CFG not found!\r\n"},
    {"NoRemoteAccess", [](DoorHarness& d) { d.sim.fileSystem.remove("C:\\NODE1\\CONFIG.RA"); },
     " \xFE No BBS system detected, halting !\r\n"},
    {"OlderRemoteAccess",
     [](DoorHarness& d) {
       RaConfigImage config = sampleConfig();
       config.configVersion() = 0x0110;
       d.putRaNode(config);
     },
     " \xFE Incompatible Remote Access version\r\n"},
    {"NoExitInfo", [](DoorHarness& d) { d.sim.fileSystem.remove("C:\\NODE1\\EXITINFO.BBS"); },
     "\xFE Error opening EXITINFO.BBS! (READ)\r\n"},
    {"NoFossilDriver", remoteCaller, "Unable to initialize fossil driver!!\r\n\a\a\a"},
};

void PrintTo(const EarlyStop& stop, std::ostream* out) {
  *out << stop.name;
}

class DoorStoppingEarly : public ::testing::TestWithParam<EarlyStop> {
 protected:
  void SetUp() override { putSampleNode(door); }
  DoorHarness door;
};

TEST_P(DoorStoppingEarly, GivesTheHostItsMessage) {
  GetParam().arrange(door);

  EXPECT_EQ(door.run(), 0);

  EXPECT_EQ(door.sim.localOnlyWritten, GetParam().told);
  EXPECT_EQ(door.log(), "");
}

INSTANTIATE_TEST_SUITE_P(Table, DoorStoppingEarly, ::testing::ValuesIn(earlyStops),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(DoorStoppingEarly, ARunningSessionGivesTheHostNothing) {
  remoteCaller(door);
  platform::sim::SimModem modem{door.sim};
  modem.arrive("\r", 400);

  EXPECT_EQ(door.run(), 0);

  EXPECT_NE(modem.received().find("[VEX] LuM GaUGeR!"), std::string::npos);
  EXPECT_EQ(door.sim.localOnlyWritten, "");
}

}  // namespace
}  // namespace kivo::testing
