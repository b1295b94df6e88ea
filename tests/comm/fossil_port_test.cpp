// The port as the kit sees it: driver calls counted on the simulated FOSSIL driver.

#include "comm/fossil_port.h"

#include <gtest/gtest.h>

#include "comm/text_stream.h"
#include "core/program_end.h"
#include "platform/sim/sim_modem.h"
#include "support/door_harness.h"

namespace kivo::testing {
namespace {

// Drives the port functions against a simulated FOSSIL driver that records the registers of each
// call, and checks both those records and what the simulated modem received. A test picks the port
// with setComPort(1), the one the modem is attached to, then sends, purges, drains or queries. The
// recorded calls add up over a test, so counts include earlier sends unless the list is cleared
// first. Waiting passes in the simulated clock's ticks, and its onAdvance callback lets a test
// change the line in the middle of a wait.
class FossilPortTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so recorded calls and modem state do not carry
  // over. Attaching makes no driver call itself, or the first test could not expect a count of 0.
  FossilPortTest() {
    bindLocalConsoleStreams();
    modem.attach(door.sim, 1);
  }
  // Counts calls of all functions together, where modem.callsOf counts one function; comparing the
  // total shows that nothing else reached the driver.
  std::size_t calls() const { return door.sim.fossilDriver.calls.size(); }
  // Declared before modem, so it is destroyed after the modem that was attached to its sim.
  DoorHarness door;
  platform::sim::SimModem modem;
};

// No setComPort here: sends, control calls and waits must return without a driver call, and the
// queries answer false or 0 by themselves.
TEST_F(FossilPortTest, WithoutAPortNothingReachesTheDriver) {
  sendString("Hello");
  purgeOutput();
  setDtr(false);
  fossilDeinit();
  fossilInit();
  waitOutputDrained();
  EXPECT_FALSE(carrierPresent());
  EXPECT_FALSE(remoteCharWaiting());
  EXPECT_EQ(portStatus(), 0);
  EXPECT_EQ(calls(), 0u);
}

TEST_F(FossilPortTest, EveryByteCostsAStatusCallAndATransmit) {
  setComPort(1);
  sendString("Hi!");
  EXPECT_EQ(modem.received(), "Hi!");
  EXPECT_EQ(modem.callsOf(fossilFunction::status), 3);
  EXPECT_EQ(modem.callsOf(fossilFunction::transmit), 3);
  // Three bytes at two calls each. The assertion stops the test here on a wrong count, as the next
  // lines index the second call.
  ASSERT_EQ(calls(), 6u);
  // Call 0 is the status read for 'H', call 1 its transmit.
  EXPECT_EQ(door.sim.fossilDriver.calls[1].ax, platform::fossilAx(fossilFunction::transmit, 'H'));
  EXPECT_EQ(door.sim.fossilDriver.calls[1].dx, 1);
  sendString({});
  EXPECT_EQ(calls(), 6u);
}

// One condition at a time stops a send: a lost carrier in a remote session, or a local session
// while the carrier is still up.
struct DroppedCase {
  const char* name;
  bool carrier;
  bool local;
};

// GoogleTest finds this by argument lookup and prints the name in failure messages instead of the
// raw bytes.
void PrintTo(const DroppedCase& c, std::ostream* out) {
  *out << c.name;
}

class FossilPortDrops : public FossilPortTest, public ::testing::WithParamInterface<DroppedCase> {};

TEST_P(FossilPortDrops, OnlyTheStatusIsReadAndNothingIsSent) {
  setComPort(1);
  if (!GetParam().carrier) modem.dropCarrier();
  state.localMode = GetParam().local;
  sendChar('x');
  EXPECT_EQ(calls(), 1u);
  EXPECT_EQ(modem.callsOf(fossilFunction::status), 1);
  EXPECT_EQ(modem.received(), "");
}

// The name becomes part of the test's name, so it must be unique in the table and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(, FossilPortDrops,
                         ::testing::Values(DroppedCase{"NoCarrier", false, false},
                                           DroppedCase{"LocalSession", true, true}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(FossilPortTest, InitWithTheSignatureSaysNothing) {
  setComPort(1);
  fossilInit();
  EXPECT_TRUE(modem.initialised());
  ASSERT_EQ(calls(), 1u);
  EXPECT_EQ(door.sim.fossilDriver.calls[0].ax, platform::fossilAx(fossilFunction::initialise));
  EXPECT_EQ(door.sim.fossilDriver.calls[0].bx, 0);
  EXPECT_EQ(door.row(1), "");
}

// Only port 1 has a modem, so the init call on port 4 comes back without the signature. The empty
// second row proves that fossilInit did not return, and the exit code is still 0.
TEST_F(FossilPortTest, InitWithoutTheSignatureEndsTheProgramWithTheMessageAndBells) {
  const int code = runProgram([] {
    setComPort(4);  // no driver answers for this port
    fossilInit();
    writeLine("not reached");
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(door.row(1), "Unable to initialize fossil driver!!");
  EXPECT_EQ(door.row(2), "");
  EXPECT_EQ(door.sim.simSpeaker.bells, 3);
}

// Whole AX values are compared in order, so a case fixes the function, its argument and the
// sequence of calls.
struct PurgeCase {
  const char* name;
  std::uint8_t sendBreak;
  std::vector<std::uint16_t> functions;  // AX of every call
  std::uint64_t ticks;                   // 500 ms of plain waiting is 9 ticks
};

void PrintTo(const PurgeCase& c, std::ostream* out) {
  *out << c.name;
}

class FossilPortPurge : public FossilPortTest, public ::testing::WithParamInterface<PurgeCase> {};

TEST_P(FossilPortPurge, DiscardsTheOutputAndSendsABreakWhenConfigured) {
  setComPort(1);
  state.modemConfig.sendBreak() = GetParam().sendBreak;
  // A stalled line keeps the four bytes in the driver's buffer, so that the purge has something to
  // discard.
  modem.stallOutput(true);
  sendString("lost");
  // Drops the eight calls made by sending "lost"; only those of the purge are compared.
  door.sim.fossilDriver.calls.clear();
  const std::uint64_t before = door.sim.simClock.elapsedTicks();

  purgeOutput();

  std::vector<std::uint16_t> functions;
  for (const auto& call : door.sim.fossilDriver.calls) functions.push_back(call.ax);
  EXPECT_EQ(functions, GetParam().functions);
  EXPECT_EQ(door.sim.simClock.elapsedTicks() - before, GetParam().ticks);
  EXPECT_EQ(modem.bufferedOutput(), 0u);
  // Letting the line run again shows that the bytes were discarded and not merely held back.
  modem.stallOutput(false);
  EXPECT_EQ(modem.received(), "");
}

// With the break configured, the purge comes first, then the break goes on (1) and off (0). Half a
// second at about 18.2 ticks per second is 9.1, hence 9 whole ticks.
INSTANTIATE_TEST_SUITE_P(
    , FossilPortPurge,
    ::testing::Values(PurgeCase{.name = "WithoutBreak",
                                .sendBreak = 0,
                                .functions = {platform::fossilAx(fossilFunction::purgeOutput)},
                                .ticks = 0},
                      PurgeCase{.name = "WithBreak",
                                .sendBreak = 1,
                                .functions = {platform::fossilAx(fossilFunction::purgeOutput),
                                              platform::fossilAx(fossilFunction::sendBreak, 1),
                                              platform::fossilAx(fossilFunction::sendBreak, 0)},
                                .ticks = 9}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(FossilPortTest, DrainingEndsAtOnceWithoutCarrierEvenWithOutputBuffered) {
  setComPort(1);
  modem.stallOutput(true);
  sendString("abc");
  modem.dropCarrier();
  door.sim.fossilDriver.calls.clear();
  waitOutputDrained();
  // The one status read shows the missing carrier and ends the wait, with the three bytes still in
  // the buffer.
  EXPECT_EQ(calls(), 1u);
  EXPECT_EQ(modem.bufferedOutput(), 3u);
}

TEST_F(FossilPortTest, DrainingWaitsForTheLineWithoutSpinning) {
  setComPort(1);
  modem.stallOutput(true);
  sendString("abc");
  const std::uint32_t start = door.sim.simClock.biosTicks();
  // Runs as the clock advances inside the wait and frees the line once 20 ticks have passed.
  door.sim.simClock.onAdvance = [this, start](std::uint64_t) {
    if (door.sim.simClock.biosTicks() - start >= 20) modem.stallOutput(false);
  };
  const std::uint64_t before = door.sim.simClock.timeSlicesReleased();
  waitOutputDrained();
  EXPECT_EQ(modem.received(), "abc");
  EXPECT_EQ(door.sim.simClock.biosTicks() - start, 20u);
  // One status read per tick waited, and the slice given up between them.
  EXPECT_EQ(door.sim.simClock.timeSlicesReleased() - before, 20u);
  // Three reads belong to sending "abc". Draining adds one before the first wait and one after
  // each of the 20 ticks, which makes 21.
  EXPECT_EQ(modem.callsOf(fossilFunction::status), 3 + 21);
}

// Asked to end, the door waits for no line: closing the port is the output's last chance.
TEST_F(FossilPortTest, DrainingEndsAtOnceOnceTheDoorIsAskedToEnd) {
  setComPort(1);
  modem.stallOutput(true);
  sendString("abc");
  // Each flag is set alone and cleared again, so either one must be enough to end the wait without
  // a tick passing.
  for (bool* asked : {&door.sim.simSignals.quit, &door.sim.simSignals.hangUp}) {
    *asked = true;
    const std::uint32_t start = door.sim.simClock.biosTicks();
    waitOutputDrained();
    EXPECT_EQ(door.sim.simClock.biosTicks(), start);
    EXPECT_EQ(modem.bufferedOutput(), 3u);
    *asked = false;
  }
}

TEST_F(FossilPortTest, AStuckLineIsGivenUpAfterThirtySeconds) {
  setComPort(1);
  modem.stallOutput(true);
  sendString("abc");
  const std::uint32_t start = door.sim.simClock.biosTicks();
  waitOutputDrained();
  // 30 seconds at 18.2 ticks per second is 546. The wait then returns normally and leaves the
  // bytes buffered.
  EXPECT_EQ(door.sim.simClock.biosTicks() - start, 546u);
  EXPECT_EQ(modem.bufferedOutput(), 3u);
}

TEST_F(FossilPortTest, AStuckLineIsGivenUpAfterThirtySecondsAlsoAcrossMidnight) {
  door.sim.simClock.set(2024, 3, 5, 23, 59, 50);
  setComPort(1);
  modem.stallOutput(true);
  sendString("abc");
  const std::uint32_t start = door.sim.simClock.biosTicks();
  waitOutputDrained();
  EXPECT_LT(door.sim.simClock.biosTicks(), start);  // the count went back at midnight
  // Adding a day's ticks undoes the wrap. Starting about 182 ticks before midnight, the count ends
  // near 364, and 364 + 182 is 546.
  EXPECT_EQ(door.sim.simClock.biosTicks() + platform::ticksPerDay - start, 546u);
  EXPECT_EQ(modem.bufferedOutput(), 3u);
}

TEST_F(FossilPortTest, TheQueriesReadTheStatusBits) {
  setComPort(1);
  EXPECT_TRUE(carrierPresent());
  EXPECT_FALSE(remoteCharWaiting());
  modem.type("k");
  EXPECT_TRUE(remoteCharWaiting());
  EXPECT_EQ(receiveChar(), 'k');
  // Reading the 'k' emptied the input, so the data bit must be off again while the other two stay
  // on.
  EXPECT_EQ(portStatus() & (fossilStatus::outputEmpty | fossilStatus::dataWaiting |
                            fossilStatus::carrierDetect),
            fossilStatus::outputEmpty | fossilStatus::carrierDetect);
  setDtr(false);
  EXPECT_FALSE(modem.dtr());
  setDtr(true);
  EXPECT_TRUE(modem.dtr());
  EXPECT_EQ(door.sim.fossilDriver.calls.back().ax, platform::fossilAx(fossilFunction::setDtr, 1));
}

TEST_F(FossilPortTest, AClosedPortOpensAgainWithInitAlone) {
  setComPort(1);
  fossilInit();
  fossilDeinit();
  EXPECT_FALSE(modem.initialised());
  // No second setComPort: closing keeps the port number in state, and init alone reopens it.
  fossilInit();
  EXPECT_TRUE(modem.initialised());
  EXPECT_EQ(state.comPort, 1);
}

}  // namespace
}  // namespace kivo::testing
