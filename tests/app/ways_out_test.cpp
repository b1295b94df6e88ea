// The ways out of a session that the built door cannot show quickly or at all, on the
// simulated platform: time used up and inactivity take one and four minutes of real time (the
// binary's table has both, inactivity run only by hand); the sysop's quit and lock-out keys
// are live only where hot keys are on (the gauge turns them off), so a harness door that
// waits in its prompt with them on stands in; a fatal read error fails here on the read the
// disk would fail (the binary's table has one from the kernel). The same table as the
// binary's: exit code, EXITINFO.BBS, activity file, log.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "console/display_file.h"
#include "console/input_monitor.h"
#include "console/paging_status.h"
#include "console/status_line.h"
#include "core/program_end.h"
#include "lang/prompt_texts.h"
#include "session/node_files.h"
#include "session/ra_config.h"
#include "session/session.h"
#include "session/system_log.h"
#include "support/door_harness.h"

namespace kivo::testing {
namespace {

void harnessDoor() {
  startProgram();
  startSession();
  setActivity("In the harness door");
  logLine("Harness door started.");
  for (;;) getKey();
}

struct SimWayOut {
  const char* name;
  bool gaugeDoor;  // the gauge itself, else the harness door with hot keys on
  std::uint16_t minutesLeft;
  std::function<void(DoorHarness&)> act;
  int exitCode;
  const char* logEnd;
  // Offsets of EXITINFO.BBS bytes that may change beyond the exit time and the status page.
  std::vector<std::size_t> changed;
  std::function<void(const ExitInfoRecord&)> check;
};

void PrintTo(const SimWayOut& c, std::ostream* out) {
  *out << c.name;
}

void none(DoorHarness&) {}

const SimWayOut simWaysOut[] = {
    {"TimeUsedUp",
     false,
     1,
     none,
     0,
     "Harness door started.",
     {1293, 1294, 721, 722},
     [](const ExitInfoRecord& r) {
       EXPECT_EQ(r.minutesLeft(), 0);
       EXPECT_EQ(r.minutesUsedToday(), 1);
     }},
    {"Inactivity",
     false,
     60,
     none,
     0,
     "Keyboard inactivity timeout. User disconnected.",
     {1293, 1294, 721, 722},
     [](const ExitInfoRecord& r) { EXPECT_EQ(r.minutesLeft(), 56); }},
    {"SysopQuit",
     false,
     60,
     [](DoorHarness& d) {
       d.sim.simClock.onAdvance = [&d](std::uint64_t ticks) {
         if (ticks == 40) d.sim.simKeyboard.typeExtended(16);  // Alt-Q
       };
     },
     0,
     "Harness door started.",
     {},
     [](const ExitInfoRecord&) {}},
    {"LockOut",
     false,
     60,
     [](DoorHarness& d) {
       d.sim.simClock.onAdvance = [&d](std::uint64_t ticks) {
         if (ticks == 40) d.sim.simKeyboard.typeExtended(38);  // Alt-L
       };
     },
     0,
     "User disconnected after lockout message.",
     {1293, 1294, 721, 722, 691, 692},
     [](const ExitInfoRecord& r) {
       EXPECT_EQ(r.securityLevel(), 0);
       EXPECT_EQ(r.minutesLeft(), 0);
     }},
    {"FatalReadError",
     true,
     60,
     [](DoorHarness& d) { d.sim.fileSystem.failReads("C:\\NODE1\\VEX_LUM.CFG", 30); },
     100,
     "Runtime error 100 at 1200:0002 within door, back to the BBS.",
     {},
     [](const ExitInfoRecord&) {}},
};

class SimDoorWayOut : public ::testing::TestWithParam<SimWayOut> {};

TEST_P(SimDoorWayOut, EndsByTheSessionsRules) {
  const SimWayOut& way = GetParam();
  DoorHarness door;
  door.putNodeFile("VEX_LUM.CFG", "1\r\n");
  door.putRaNode(sampleConfig());
  ExitInfoRecord record = sampleExitInfo();
  record.minutesLeft() = way.minutesLeft;
  for (std::size_t i = 1330; i < 1900; ++i) record.bytes[i] = static_cast<std::uint8_t>(i * 7);
  door.putExitInfo(record);
  way.act(door);

  EXPECT_EQ(way.gaugeDoor ? door.run() : runProgram(harnessDoor), way.exitCode);

  const ExitInfoRecord after = door.exitInfoAfter();
  EXPECT_EQ(after.exitTime().length(), 5u);  // written back at HH:MM
  EXPECT_EQ(after.exitTime()[2], ':');
  for (std::size_t i = 0; i < record.bytes.size(); ++i) {
    const bool returned = (i >= 1307 && i < 1313) || i == 2263 ||
                          std::find(way.changed.begin(), way.changed.end(), i) != way.changed.end();
    if (!returned) {
      EXPECT_EQ(after.bytes[i], record.bytes[i]) << "byte " << i;
    }
  }
  way.check(after);
  EXPECT_FALSE(door.sim.fileSystem.fileBytes("C:\\RA\\USERDOES.1").has_value());
  const std::string log = door.log();
  const std::string end = std::string(way.logEnd) + "\r\n";
  ASSERT_GE(log.size(), end.size()) << log;
  EXPECT_EQ(log.substr(log.size() - end.size()), end) << log;
}

INSTANTIATE_TEST_SUITE_P(Simulated, SimDoorWayOut, ::testing::ValuesIn(simWaysOut),
                         [](const auto& way) { return std::string(way.param.name); });

}  // namespace
}  // namespace kivo::testing
