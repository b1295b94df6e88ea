#pragma once
// A remote session's console device, the caller on the simulated modem: what the caller types
// goes in, what the caller receives and what the local screen shows come out.

#include <gtest/gtest.h>

#include "comm/console_device.h"
#include "comm/fossil_port.h"
#include "comm/text_stream.h"
#include "platform/sim/sim_modem.h"
#include "support/door_harness.h"

namespace kivo::testing {

class RemoteConsoleTest : public ::testing::Test {
 protected:
  RemoteConsoleTest() {
    bindLocalConsoleStreams();
    modem.attach(door.sim, 0);
    state.started = true;
    state.localMode = false;
    setComPort(0);
    installConsoleDevice();
  }
  ~RemoteConsoleTest() override { removeConsoleDevice(); }
  DoorHarness door;
  platform::sim::SimModem modem;
};

}  // namespace kivo::testing
