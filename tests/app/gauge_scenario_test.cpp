// The gauge from program start to exit code on a Remote Access node: what the caller sees,
// what goes to the log, the node activity file and EXITINFO.BBS.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "lang/prompt_texts.h"
#include "platform/dos_error.h"
#include "support/door_harness.h"
#include "util/text_format.h"

namespace kivo::testing {
namespace {

const std::string startLogText = "-=\xF0\xFE VEX LUM GAUGER \xFE\xF0=- eXeCuTeD! Code by ZeNiTh";
constexpr std::uint64_t listTicks = 27;           // 1500 ms after the list is drawn
constexpr std::uint64_t stepTicks = 4 + 4;        // "o" and "O", 200 ms each
constexpr std::uint64_t markTailTicks = 5 + 7;    // 300 ms, then 400 ms
constexpr std::uint64_t promptCycleTicks = 12;    // twelve 70 ms frames
constexpr std::uint64_t bannerTicks = 4 * 3 + 4;  // four 150 ms waits, then 200 ms

std::string lines(const std::vector<std::string>& values) {
  std::string text;
  for (const auto& value : values) text += value + "\r\n";
  return text;
}

// Level numbers at column 10 from row 5, messages at 5,18, the alias at 60,3; list colour 11,
// marker 14, message 12, alias 13.
const std::vector<std::string> standardHeader = {"10", "5",  "5",  "18", "60",
                                                 "3",  "11", "14", "12", "13"};

struct Entry {
  std::string description;
  std::string level;
  std::string message;
};

std::string levelListFile(std::vector<Entry> entries) {
  std::vector<std::string> values = standardHeader;
  entries.resize(10, Entry{"", "0", ""});
  for (const auto& entry : entries) {
    values.push_back(entry.description);
    values.push_back(entry.level);
    values.push_back(entry.message);
  }
  return lines(values);
}

const std::vector<Entry> threeLevels = {{"Newbie", "10", "Welcome, newbie."},
                                        {"Member", "100", "You are a member."},
                                        {"Sysop", "200", "Hello, sysop."}};

class Gauge : public ::testing::Test {
 protected:
  void SetUp() override {
    door.putRaNode(sampleConfig());
    door.putExitInfo(caller);
  }

  void putCaller(std::uint16_t securityLevel) {
    caller.securityLevel() = securityLevel;
    door.putExitInfo(caller);
  }

  // Runs the door; when the elapsed ticks reach `snapshotAt` the screen and the activity file
  // are taken and a key is typed.
  int run(std::uint64_t snapshotAt) {
    exitInfoBefore = door.nodeFile("EXITINFO.BBS");
    // Ticks of the BIOS count, which the door's waits count in.
    const std::uint32_t start = door.sim.simClock.biosTicks();
    door.sim.simClock.onAdvance = [this, snapshotAt, start](std::uint64_t) {
      if (door.sim.simClock.biosTicks() - start < snapshotAt || screen) return;
      screen = door.rows(1, 25);
      attrs.clear();
      for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c) attrs.push_back(door.attrAt(c, r));
      activityDuringRun = door.sim.fileSystem.fileText(activityFile);
      door.sim.simKeyboard.type("\r");
    };
    const int code = door.run();
    elapsed = door.sim.simClock.biosTicks() - start;
    return code;
  }

  std::string snapRow(int r) const {
    std::string text = screen->substr(static_cast<std::size_t>(r - 1) * 80, 80);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  std::uint8_t snapAttr(int column, int r) const {
    return attrs[static_cast<std::size_t>(r - 1) * 80 + static_cast<std::size_t>(column - 1)];
  }

  std::string logPrefix(const std::string& node) const {
    return "> " + formatDate(dateText(), 4).left(6).str() + " 14:03:10 " + node + " ";
  }

  // Every byte back as the BBS wrote it but the fields the door returns.
  void expectExitInfoReturned(std::uint8_t statusPage = 8) const {
    const auto after = door.nodeFile("EXITINFO.BBS");
    ASSERT_EQ(after.size(), 2363u);
    for (std::size_t i = 0; i < after.size(); ++i) {
      const bool returned = (i >= 1293 && i < 1295) || (i >= 1307 && i < 1313) || i == 2263;
      if (!returned) {
        EXPECT_EQ(after[i], exitInfoBefore[i]) << "byte " << i;
      }
    }
    const ExitInfoRecord record = door.exitInfoAfter();
    EXPECT_EQ(record.exitTime(), Text("14:03"));
    EXPECT_EQ(record.minutesLeft(), 60);
    EXPECT_EQ(record.statusPage(), statusPage);
  }

  void expectActivityFileLife(const std::string& path = "C:\\RA\\UserDoes.1") const {
    EXPECT_EQ(activityDuringRun, std::optional<std::string>("User in [VeX] LUM GAUGER\r\n"));
    EXPECT_FALSE(door.sim.fileSystem.exists(path));
  }

  // The closing checks of a session that ran to its end: the log holds its start line only,
  // the activity file was there during the run and is gone, EXITINFO.BBS is back.
  void expectOrderlyEnd(const std::string& node = "RA01") const {
    EXPECT_EQ(door.log(), logPrefix(node) + startLogText + "\r\n");
    expectActivityFileLife(activityFile);
    expectExitInfoReturned();
  }

  DoorHarness door;
  ExitInfoRecord caller = [] {
    ExitInfoRecord record = sampleExitInfo();
    record.exitTime() = "00:00";
    return record;
  }();
  std::vector<std::uint8_t> exitInfoBefore;
  std::string activityFile = "C:\\RA\\UserDoes.1";
  std::optional<std::string> screen;
  std::vector<std::uint8_t> attrs;
  std::optional<std::string> activityDuringRun;
  std::uint64_t elapsed = 0;
};

TEST_F(Gauge, ACallerMatchingNoEntrySeesTheListAndNoMarker) {
  door.putNodeFile("VEX_LUM.CFG", levelListFile(threeLevels));
  putCaller(50);

  const std::uint64_t gauge = listTicks;
  EXPECT_EQ(run(gauge + promptCycleTicks), 0);

  EXPECT_EQ(elapsed, gauge + promptCycleTicks + bannerTicks);
  ASSERT_TRUE(screen);
  // The last entry of the file on top.
  EXPECT_EQ(snapRow(5), "         200   Sysop");
  EXPECT_EQ(snapRow(6), "         100   Member");
  EXPECT_EQ(snapRow(7), "         10    Newbie");
  EXPECT_EQ(snapRow(8), "");
  EXPECT_EQ(snapRow(3), std::string(59, ' ') + "Johnny");
  EXPECT_EQ(snapRow(18), "");
  EXPECT_EQ(snapAttr(10, 5), 11);
  EXPECT_EQ(snapAttr(16, 7), 11);
  EXPECT_EQ(snapAttr(60, 3), 13);
  expectOrderlyEnd();
  EXPECT_EQ(door.row(1), "[VEX] LuM GaUGeR! CoDeD By ZeNiTh");
}

TEST_F(Gauge, ACallerMatchingOneEntryGetsTheMarkerTheDescriptionAndTheMessage) {
  door.putNodeFile("VEX_LUM.CFG", levelListFile(threeLevels));
  putCaller(100);

  const std::uint64_t gauge = listTicks + 2 * stepTicks + markTailTicks;
  EXPECT_EQ(run(gauge + promptCycleTicks), 0);

  EXPECT_EQ(elapsed, gauge + promptCycleTicks + bannerTicks);
  ASSERT_TRUE(screen);
  // Two steps up from the bottom line: the marker column is blank again, ">>>" points at 100.
  EXPECT_EQ(snapRow(5), "         200   Sysop");
  EXPECT_EQ(snapRow(6), "      >>>100   Member");
  EXPECT_EQ(snapRow(7), "         10    Newbie");
  EXPECT_EQ(snapRow(18), "    You are a member.");
  EXPECT_EQ(snapAttr(7, 6), 14);
  EXPECT_EQ(snapAttr(10, 6), 11);
  EXPECT_EQ(snapAttr(16, 6), 14);  // redrawn in the marker colour
  EXPECT_EQ(snapAttr(5, 18), 12);
  expectOrderlyEnd();
}

TEST_F(Gauge, ACallerMatchingTwoEntriesGetsBothTheSecondInTheMessageColour) {
  door.putNodeFile("VEX_LUM.CFG", levelListFile({{"Guest", "10", "First message here"},
                                                 {"Member", "100", "Member"},
                                                 {"Guest too", "10", "Second"}}));
  putCaller(10);

  // The second mark climbs on from the line above the first: one step more.
  const std::uint64_t gauge = listTicks + 3 * stepTicks + 2 * markTailTicks;
  EXPECT_EQ(run(gauge + promptCycleTicks), 0);

  EXPECT_EQ(elapsed, gauge + promptCycleTicks + bannerTicks);
  ASSERT_TRUE(screen);
  EXPECT_EQ(snapRow(5), "      >>>10    Guest too");
  EXPECT_EQ(snapRow(6), "         100   Member");
  EXPECT_EQ(snapRow(7), "      >>>10    Guest");
  // The second message over the first.
  EXPECT_EQ(snapRow(18), "    Secondmessage here");
  EXPECT_EQ(snapAttr(7, 7), 14);
  EXPECT_EQ(snapAttr(16, 7), 14);
  EXPECT_EQ(snapAttr(7, 5), 12);
  EXPECT_EQ(snapAttr(16, 5), 12);
  expectOrderlyEnd();
}

TEST_F(Gauge, LevelZeroMarksTheUnusedEntriesAboveTheList) {
  std::vector<Entry> eight;
  for (int k = 1; k <= 8; ++k)
    eight.push_back({"Level " + std::to_string(k), std::to_string(k * 10), ""});
  door.putNodeFile("VEX_LUM.CFG", levelListFile(eight));
  putCaller(0);

  // Entries 9 and 10 are not in use (level 0): nine steps, then one more.
  const std::uint64_t gauge = listTicks + 10 * stepTicks + 2 * markTailTicks;
  EXPECT_EQ(run(gauge + promptCycleTicks), 0);

  EXPECT_EQ(elapsed, gauge + promptCycleTicks + bannerTicks);
  ASSERT_TRUE(screen);
  EXPECT_EQ(snapRow(3), "      >>>" + std::string(50, ' ') + "Johnny");
  EXPECT_EQ(snapRow(4), "      >>>");
  EXPECT_EQ(snapRow(5), "         80    Level 8");
  EXPECT_EQ(snapRow(12), "         10    Level 1");
  EXPECT_EQ(snapAttr(7, 4), 14);
  EXPECT_EQ(snapAttr(7, 3), 12);
  expectOrderlyEnd();
}

TEST_F(Gauge, ALevelOf70000NeverEqualsASixteenBitLevel) {
  door.putNodeFile("VEX_LUM.CFG", levelListFile({{"Huge", "70000", "Never shown"}}));
  putCaller(70000 & 0xFFFF);

  const std::uint64_t gauge = listTicks;
  EXPECT_EQ(run(gauge + promptCycleTicks), 0);

  EXPECT_EQ(elapsed, gauge + promptCycleTicks + bannerTicks);
  ASSERT_TRUE(screen);
  EXPECT_EQ(snapRow(5), "         70000 Huge");
  EXPECT_EQ(snapRow(18), "");
  expectOrderlyEnd();
}

TEST_F(Gauge, BlankLinesWhereNumbersAreExpectedAreSkippedOver) {
  std::vector<std::string> values = standardHeader;
  values.insert(values.begin() + 1, "");  // before listRow
  for (const char* line : {"Newbie", "", "", "10", "Welcome", "Member", "100", "You are a member."})
    values.push_back(line);
  door.putNodeFile("VEX_LUM.CFG", lines(values));
  putCaller(10);

  const std::uint64_t gauge = listTicks + 1 * stepTicks + markTailTicks;
  EXPECT_EQ(run(gauge + promptCycleTicks), 0);

  EXPECT_EQ(elapsed, gauge + promptCycleTicks + bannerTicks);
  ASSERT_TRUE(screen);
  EXPECT_EQ(snapRow(5), "         100   Member");
  EXPECT_EQ(snapRow(6), "      >>>10    Newbie");
  EXPECT_EQ(snapRow(18), "    Welcome");
  EXPECT_EQ(snapAttr(5, 18), 12);
  expectOrderlyEnd();
}

TEST_F(Gauge, AnInvalidNumberEndsTheDoorWithErrorCode106Logged) {
  std::vector<std::string> values = standardHeader;
  values[1] = "5O";  // a letter O for a zero
  door.putNodeFile("VEX_LUM.CFG", lines(values));

  EXPECT_EQ(run(1), 106);

  EXPECT_FALSE(screen);  // no time passed: the list was never drawn
  EXPECT_EQ(door.rows(1, 25), std::string(80 * 25, ' '));
  EXPECT_EQ(door.log(), logPrefix("RA01") + startLogText + "\r\n" + logPrefix("RA01") +
                            "Runtime error 106 at 1200:0003 within door, back to the BBS.\r\n");
  EXPECT_FALSE(door.sim.fileSystem.exists(activityFile));
  expectExitInfoReturned();
  EXPECT_EQ(door.sim.fileSystem.openHandleCount(), 0u);
}

TEST_F(Gauge, TheCallersUserOnRecordGivesTheNodeNumberForLogAndActivityFile) {
  door.putNodeFile("VEX_LUM.CFG", levelListFile(threeLevels));
  std::vector<std::uint8_t> userOn;
  for (std::uint8_t line = 1; line <= 5; ++line) {
    UserOnRecord record;
    record.name() = line == 4 ? "John Doe" : (line == 2 ? "JOHN DOE" : "Somebody Else");
    record.line() = line;
    userOn.insert(userOn.end(), record.bytes.begin(), record.bytes.end());
  }
  door.putSystemFile("USERON.BBS", userOn);
  activityFile = "C:\\RA\\UserDoes.4";

  EXPECT_EQ(run(listTicks + 2 * stepTicks + markTailTicks + promptCycleTicks), 0);

  ASSERT_TRUE(screen);
  EXPECT_EQ(snapRow(6), "      >>>100   Member");
  expectOrderlyEnd("RA04");
  EXPECT_FALSE(door.sim.fileSystem.exists("C:\\RA\\UserDoes.1"));
  EXPECT_EQ(door.sim.fileSystem.fileBytes("C:\\RA\\USERON.BBS"), userOn);  // read, not written
}

TEST_F(Gauge, WithoutModemRaTheSessionGoesOnWithAnEmptyModemConfiguration) {
  door.sim.fileSystem.remove("C:\\NODE1\\MODEM.RA");
  door.putNodeFile("VEX_LUM.CFG", levelListFile(threeLevels));

  EXPECT_EQ(run(listTicks + 2 * stepTicks + markTailTicks + promptCycleTicks), 0);

  ASSERT_TRUE(screen);
  EXPECT_EQ(snapRow(6), "      >>>100   Member");
  EXPECT_EQ(state.modemConfig, ModemConfigImage{});
  expectOrderlyEnd();
}

struct ListColumnCase {
  const char* name;
  const char* listColumn;
  int descriptionColumn;  // the low byte of the column six right of the level numbers
};

void PrintTo(const ListColumnCase& c, std::ostream* out) {
  *out << c.name;
}

class GaugeListColumn : public Gauge, public ::testing::WithParamInterface<ListColumnCase> {};

// Positions counted from the list column wrap in 32 bits, as only their low byte is used: a
// column at either end of the range draws the list and marks the caller's entry, and the door
// ends by its rules with EXITINFO.BBS written back.
TEST_P(GaugeListColumn, DrawsTheListAndEndsWithExitInfoWrittenBack) {
  std::string file = levelListFile(threeLevels);
  file.replace(0, 2, GetParam().listColumn);
  door.putNodeFile("VEX_LUM.CFG", file);
  putCaller(100);

  const std::uint64_t gauge = listTicks + 2 * stepTicks + markTailTicks;
  EXPECT_EQ(run(gauge + promptCycleTicks), 0);

  EXPECT_EQ(elapsed, gauge + promptCycleTicks + bannerTicks);
  ASSERT_TRUE(screen);
  const int at = GetParam().descriptionColumn;
  const auto description = [&](int r, std::size_t length) {
    return snapRow(r).substr(static_cast<std::size_t>(at - 1), length);
  };
  EXPECT_EQ(description(5, 5), "Sysop");
  EXPECT_EQ(description(6, 6), "Member");
  EXPECT_EQ(description(7, 6), "Newbie");
  EXPECT_EQ(snapAttr(at, 5), 11);
  EXPECT_EQ(snapAttr(at, 6), 14);  // redrawn by the mark, in the marker colour
  EXPECT_EQ(snapRow(18), "    You are a member.");
  expectActivityFileLife();
  expectExitInfoReturned();
}

INSTANTIATE_TEST_SUITE_P(EndsOfTheRange, GaugeListColumn,
                         ::testing::Values(ListColumnCase{"largest", "2147483647", 5},
                                           ListColumnCase{"smallest", "-2147483648", 6}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

struct NoSession {
  const char* name;
  void (*prepare)(DoorHarness&);
  std::vector<std::string> rows;  // the local screen from row 1
};

void PrintTo(const NoSession& c, std::ostream* out) {
  *out << c.name;
}

class GaugeWithoutSession : public ::testing::TestWithParam<NoSession> {};

// The door stops before the session starts: nothing logged, no activity file, EXITINFO.BBS
// untouched.
TEST_P(GaugeWithoutSession, StopsWithItsMessageAndExitCodeZero) {
  DoorHarness door;
  door.putNodeFile("VEX_LUM.CFG", levelListFile(threeLevels));
  door.putExitInfo(sampleExitInfo());
  door.putRaNode(sampleConfig());
  GetParam().prepare(door);
  const auto before = door.nodeFile("EXITINFO.BBS");

  EXPECT_EQ(door.run(), 0);

  for (std::size_t r = 0; r < GetParam().rows.size(); ++r)
    EXPECT_EQ(door.row(static_cast<int>(r + 1)), GetParam().rows[r]) << "row " << r + 1;
  EXPECT_EQ(door.row(static_cast<int>(GetParam().rows.size() + 1)), "");
  EXPECT_EQ(door.log(), "");
  EXPECT_FALSE(door.sim.fileSystem.exists("C:\\RA\\UserDoes.1"));
  EXPECT_EQ(door.nodeFile("EXITINFO.BBS"), before);
  EXPECT_EQ(door.sim.simClock.elapsedTicks(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Installations, GaugeWithoutSession,
    ::testing::Values(
        NoSession{"noBbs",
                  [](DoorHarness& door) { door.sim.fileSystem.remove("C:\\NODE1\\CONFIG.RA"); },
                  {" \xFE No BBS system detected, halting !"}},
        NoSession{"oldVersion",
                  [](DoorHarness& door) {
                    RaConfigImage config = sampleConfig();
                    config.configVersion() = 0x01FF;
                    door.putRaNode(config);
                  },
                  {" \xFE Incompatible Remote Access version"}},
        NoSession{"unreadableConfig",
                  [](DoorHarness& door) {
                    door.sim.fileSystem.failOpens("C:\\NODE1\\CONFIG.RA", dos::accessDenied);
                  },
                  {"\xFE Error opening CONFIG.RA!", " \xFE No BBS system detected, halting !"}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

struct DoorInfoCase {
  const char* name;
  const char* doorInfo;  // nullptr: no DORINFO1.DEF
  std::uint16_t fossilPort;
};

void PrintTo(const DoorInfoCase& c, std::ostream* out) {
  *out << c.name;
}

class GaugeDoorInfo : public ::testing::TestWithParam<DoorInfoCase> {};

// A remote caller: the port comes from line 4 of DORINFO1.DEF; no driver answers here.
TEST_P(GaugeDoorInfo, ThePortDigitOfLineFourChoosesTheFossilPort) {
  DoorHarness door;
  door.putNodeFile("VEX_LUM.CFG", levelListFile(threeLevels));
  door.putRaNode(sampleConfig());
  ExitInfoRecord record = sampleExitInfo();
  record.baudRate() = 19200;
  record.exitTime() = "00:00";
  door.putExitInfo(record);
  if (GetParam().doorInfo != nullptr) door.putNodeFile("DORINFO1.DEF", GetParam().doorInfo);
  const auto before = door.nodeFile("EXITINFO.BBS");

  EXPECT_EQ(door.run(), 0);

  EXPECT_EQ(door.row(1), "Unable to initialize fossil driver!!");
  ASSERT_FALSE(door.sim.fossilDriver.calls.empty());
  EXPECT_EQ(door.sim.fossilDriver.calls.front().ax,
            platform::fossilAx(platform::fossilFunction::initialise));
  EXPECT_EQ(door.sim.fossilDriver.calls.front().dx, GetParam().fossilPort);
  EXPECT_EQ(door.log(), "");
  EXPECT_FALSE(door.sim.fileSystem.exists("C:\\RA\\UserDoes.1"));
  const auto after = door.nodeFile("EXITINFO.BBS");
  for (std::size_t i = 0; i < after.size(); ++i) {
    const bool returned = (i >= 1293 && i < 1295) || (i >= 1307 && i < 1313) || i == 2263;
    if (!returned) {
      EXPECT_EQ(after[i], before[i]) << "byte " << i;
    }
  }
  EXPECT_EQ(door.exitInfoAfter().exitTime(), Text("14:03"));
}

INSTANTIATE_TEST_SUITE_P(
    DoorInfo, GaugeDoorInfo,
    ::testing::Values(DoorInfoCase{"missing", nullptr, 0xFFFF},
                      DoorInfoCase{"com2", "BBS NAME\r\nSYSOP\r\nSYS\r\nCOM2\r\n0\r\n", 1},
                      // Only line 4 counts; a longer line is cut at 80 characters.
                      DoorInfoCase{"com1", "X\r\nY\r\nZ\r\nCOM1 19200 BAUD\r\nCOM4\r\n", 0}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace kivo::testing
