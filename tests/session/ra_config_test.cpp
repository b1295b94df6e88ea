/*
 * Checks how setSecurityLevel() turns a level into the caller's minutes and speed limit with the
 * records of LIMITS.RA. The generated file gives its values numbers that reveal record and slot,
 * so an expected figure shows which record was taken and which field was read. Inputs and results
 * both pass through the global session state, which has to be filled before the call.
 */
#include "session/ra_config.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/program_end.h"
#include "state/session_state.h"
#include "support/door_harness.h"

namespace kivo::testing {
namespace {

std::vector<std::uint8_t> limitsFile(const std::vector<std::uint16_t>& levels) {
  std::vector<std::uint8_t> bytes;
  for (const std::uint16_t level : levels) {
    LimitsRecord record;
    record.securityLimit() = level;
    // Level 100 becomes 105 minutes, speeds from 10000 up and a local value of 10099; the 16-bit
    // local value holds this scheme for levels up to 654.
    record.dailyMinutes() = static_cast<std::uint16_t>(level + 5);
    for (std::size_t i = 0; i < LimitsRecord::speedCount; ++i)
      record.speedValues(i) = static_cast<std::uint16_t>(level * 100 + i);
    record.localValue() = static_cast<std::uint16_t>(level * 100 + 99);
    bytes.insert(bytes.end(), record.bytes.begin(), record.bytes.end());
  }
  return bytes;
}

struct LimitCase {
  std::uint16_t level;
  std::uint16_t baudRate;
  std::int16_t usedToday;
  std::uint16_t minutesLeft;
  std::uint16_t limitForBaud;
};

void PrintTo(const LimitCase& c, std::ostream* out) {
  *out << "level " << c.level << " at " << c.baudRate << " baud, " << c.usedToday
       << " minutes used";
}

class SecurityLevel : public ::testing::TestWithParam<LimitCase> {};

TEST_P(SecurityLevel, TakesTheBestLimitsRecord) {
  DoorHarness door;
  state.startDir = "C:\\NODE1\\";
  state.systemDir = "C:\\RA\\";
  // The second 50 follows the higher levels, so simply taking the last record that fits would fail
  // for 100 and 200.
  door.putSystemFile("LIMITS.RA", limitsFile({10, 50, 100, 200, 50}));
  state.exitInfo.baudRate() = GetParam().baudRate;
  state.exitInfo.minutesUsedToday() = GetParam().usedToday;

  setSecurityLevel(GetParam().level);

  EXPECT_EQ(state.exitInfo.securityLevel(), GetParam().level);
  // The minutes are the record's allowance less those used: 55 - 10 = 45 for level 75, and 205 + 5
  // = 210 for a use of -5. With 205 of 205 used the result is 1, not 0.
  EXPECT_EQ(state.exitInfo.minutesLeft(), GetParam().minutesLeft);
  EXPECT_EQ(state.exitInfo.limitForBaud(), GetParam().limitForBaud);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Levels, SecurityLevel,
    ::testing::Values(
        //        level baud   used today minutes left limit for baud
        LimitCase{100,  2400,  0,         105,         10002},    // the record for 100
        LimitCase{75,   0,     10,        45,          5099},     // 50, local, 10 minutes used
        LimitCase{5,    2400,  0,         1,           0},        // nothing fits
        LimitCase{200,  19200, 205,       1,           20009},    // the day's minutes used up
        LimitCase{200,  38400, -5,        210,         20010}));  // any other speed
// clang-format on

TEST(SecurityLevelFiles, TheStartDirectoryCopyWinsAndAPartialRecordIsFatal) {
  DoorHarness door;
  state.startDir = "C:\\NODE1\\";
  state.systemDir = "C:\\RA\\";
  door.putSystemFile("LIMITS.RA", limitsFile({100}));
  door.putNodeFile("LIMITS.RA", limitsFile({90}));
  setSecurityLevel(100);
  // This is 90 + 5 from the node's copy; the system directory's record would give 105.
  EXPECT_EQ(state.exitInfo.minutesLeft(), 95);

  std::vector<std::uint8_t> partial = limitsFile({10, 20});
  partial.resize(170);
  door.putNodeFile("LIMITS.RA", partial);
  // The failed read ends the program with code 100 instead of returning, so this call needs
  // runProgram() to hand the code back.
  EXPECT_EQ(runProgram([] { setSecurityLevel(30); }), 100);

  // Without LIMITS.RA only the level changes.
  door.sim.fileSystem.remove("C:\\NODE1\\LIMITS.RA");
  // Both copies have to go, since the one in the system directory is used when the node has none.
  door.sim.fileSystem.remove("C:\\RA\\LIMITS.RA");
  state.exitInfo.minutesLeft() = 33;
  setSecurityLevel(7);
  EXPECT_EQ(state.exitInfo.securityLevel(), 7);
  EXPECT_EQ(state.exitInfo.minutesLeft(), 33);
}

}  // namespace
}  // namespace kivo::testing
