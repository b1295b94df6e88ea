#pragma once
// A started door session on the simulated platform, local or remote, for the console's tests.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "console/display_file.h"
#include "console/input_monitor.h"
#include "console/paging_status.h"
#include "console/status_line.h"
#include "core/program_end.h"
#include "lang/prompt_texts.h"
#include "platform/sim/sim_modem.h"
#include "platform/text_screen.h"
#include "session/node_files.h"
#include "session/ra_config.h"
#include "session/session.h"
#include "session/system_log.h"
#include "support/door_harness.h"

namespace kivo::testing {

class ConsoleSession : public ::testing::Test {
 protected:
  void TearDown() override { setExitProcedure(nullptr); }

  // Starts the session with `record` as EXITINFO.BBS; a record with a speed is a remote caller.
  void start(const ExitInfoRecord& record) {
    door.putRaNode(config);
    door.putExitInfo(record);
    startProgram();
    startSession();
  }
  void startLocal() { start(sampleExitInfo()); }
  void startRemote() {
    ExitInfoRecord record = sampleExitInfo();
    record.baudRate() = 19200;
    start(record);
  }
  // Runs `body` as the rest of the program, through the exit procedure; answers the exit code.
  int runToEnd(std::function<void()> body) {
    pending() = std::move(body);
    return runProgram([] { pending()(); });
  }
  std::uint64_t elapsed() const { return door.sim.simClock.elapsedTicks(); }
  std::uint32_t biosTicks() { return door.sim.simClock.biosTicks(); }
  // Polls like a waiting door, once after each of `ticks` more ticks.
  void idleFor(std::uint32_t ticks) {
    for (std::uint32_t i = 0; i < ticks; ++i) {
      const std::uint32_t from = biosTicks();
      while (biosTicks() == from) door.sim.simClock.releaseTimeSlice();
      pollInput();
    }
  }
  std::string row(int r) const {  // all 80 cells of a row (1-based)
    std::string text;
    for (int c = 0; c < platform::TextScreen::columns; ++c)
      text += static_cast<char>(door.sim.textScreen.charAt(c, r - 1));
    return text;
  }

  DoorHarness door;
  RaConfigImage config = sampleConfig();
  platform::sim::SimModem modem{door.sim};

 private:
  static std::function<void()>& pending() {
    static std::function<void()> body;
    return body;
  }
};

}  // namespace kivo::testing
