// A node directory far past DOS's 80 characters, as Linux installations have them, and past
// the 255 of a text: the door finds its drop files there, writes EXITINFO.BBS back there and
// comes back to it after a child program and at every stop.

#include <gtest/gtest.h>

#include <string>

#include "console/display_file.h"
#include "console/input_monitor.h"
#include "console/paging_status.h"
#include "console/status_line.h"
#include "core/program_end.h"
#include "lang/prompt_texts.h"
#include "nodefiles/language_files.h"
#include "session/node_files.h"
#include "session/ra_config.h"
#include "session/session.h"
#include "session/system_log.h"
#include "support/door_harness.h"

namespace kivo::testing {
namespace {

// `root` + \LEVEL_0_OF_A_DEEP_TREE\... cut to `length` characters, without a closing backslash.
std::string deepDirectory(const std::string& root, std::size_t length) {
  std::string path = root;
  for (int level = 0; path.size() < length; ++level)
    path += "\\LEVEL_" + std::to_string(level) + "_OF_A_DEEP_TREE";
  path.resize(length);
  if (path.back() == '\\') path.back() = 'X';
  return path;
}

// The two fields that every end of the door sets: the time and the status page last shown.
constexpr std::size_t exitTimeField = 1307;
constexpr std::size_t exitTimeRoom = 6;
constexpr std::size_t statusPageField = 2263;

// 200 characters fit a text; 300 do not, and EXITINFO.BBS's path after C: and 241 does not.
class LongNodePath : public ::testing::TestWithParam<std::size_t> {
 protected:
  void SetUp() override {
    ASSERT_EQ(nodeDir.size(), GetParam());
    put("VEX_LUM.CFG", std::string("1\r\n"));
    put("CONFIG.RA", DoorHarness::bytesOf(sampleConfig()));
    put("MODEM.RA", DoorHarness::bytesOf(ModemConfigImage{}));
    put("EXITINFO.BBS", exitInfoBefore);
    put("LANGUAGE.RA", door.sim.fileSystem.fileBytes("C:\\NODE1\\LANGUAGE.RA").value());
    door.sim.fileSystem.setCurrentDirectoryForTest(nodeDir);
  }
  void TearDown() override { setExitProcedure(nullptr); }
  template <typename Bytes>
  void put(const std::string& name, const Bytes& bytes) {
    door.sim.fileSystem.putFile(nodeDir + "\\" + name, bytes);
  }
  std::vector<std::uint8_t> exitInfoBytesAfter() const {
    return door.sim.fileSystem.fileBytes(nodeDir + "\\EXITINFO.BBS").value();
  }
  ExitInfoRecord exitInfoAfter() const {
    ExitInfoRecord record;
    const std::vector<std::uint8_t> bytes = exitInfoBytesAfter();
    std::copy_n(bytes.begin(), std::min(bytes.size(), record.bytes.size()), record.bytes.begin());
    return record;
  }
  // The record as the door wrote it back, the two fields its end sets put back as they were.
  void expectExitInfoWrittenBack() const {
    ASSERT_EQ(exitInfoBytesAfter().size(), ExitInfoRecord::size);
    ExitInfoRecord after = exitInfoAfter();
    EXPECT_EQ(after.exitTime(), Text("14:03"));
    EXPECT_EQ(after.statusPage(), 8);
    ExitInfoRecord before;
    std::copy(exitInfoBefore.begin(), exitInfoBefore.end(), before.bytes.begin());
    std::copy_n(before.bytes.begin() + exitTimeField, exitTimeRoom,
                after.bytes.begin() + exitTimeField);
    after.bytes[statusPageField] = before.bytes[statusPageField];
    EXPECT_TRUE(after.bytes == before.bytes) << "bytes the door had no reason to touch changed";
  }
  std::string currentDirectory() {
    PathName current;
    door.sim.fileSystem.currentDirectory(current);
    return current.str();
  }

  DoorHarness door;
  const std::string nodeDir = deepDirectory("C:\\BBS\\NODES", GetParam());
  const std::vector<std::uint8_t> exitInfoBefore = DoorHarness::bytesOf(sampleExitInfo());
};

INSTANTIATE_TEST_SUITE_P(Lengths, LongNodePath, ::testing::Values(200, 243, 300));

TEST_P(LongNodePath, TheGaugeRunsAndWritesExitInfoBackInTheNodeDirectory) {
  door.sim.simClock.onAdvance = [this](std::uint64_t ticks) {
    if (ticks == 200) door.sim.simKeyboard.type("\r");
  };

  EXPECT_EQ(door.run(), 0);

  expectExitInfoWrittenBack();
  EXPECT_NE(door.log().find("VEX LUM GAUGER"), std::string::npos) << door.log();
  EXPECT_FALSE(door.sim.fileSystem.fileBytes("C:\\RA\\USERDOES.1").has_value());
  EXPECT_EQ(currentDirectory(), nodeDir);
}

// CONFIG.RA only in the directory RA names, as long as the node's: found there and read.
TEST_P(LongNodePath, ConfigRaIsFoundInALongDirectoryNamedByRa) {
  const std::string raDir = deepDirectory("C:\\BBS\\SYSTEM", GetParam());
  door.sim.fileSystem.remove(PathName(nodeDir + "\\CONFIG.RA"));
  RaConfigImage config = sampleConfig();
  config.compactLog() = 1;  // the log lines tell that this copy was read
  door.sim.fileSystem.putFile(raDir + "\\CONFIG.RA", DoorHarness::bytesOf(config));
  door.sim.simEnvironment.variables["RA"] = raDir;
  door.sim.simClock.onAdvance = [this](std::uint64_t ticks) {
    if (ticks == 200) door.sim.simKeyboard.type("\r");
  };

  EXPECT_EQ(door.run(), 0);

  expectExitInfoWrittenBack();
  EXPECT_NE(door.log().find("VEX LUM GAUGER"), std::string::npos) << door.log();
  EXPECT_EQ(door.log().find("RA01"), std::string::npos) << door.log();
  EXPECT_EQ(currentDirectory(), nodeDir);
}

// The door's own directory as deep: its start screen is found there.
TEST_P(LongNodePath, TheDoorsDirectoryHoldsItsDisplayFiles) {
  const std::string doorDir = deepDirectory("C:\\DOORS", GetParam());
  door.sim.simEnvironment.program = PathName(doorDir + "\\VEXLUM.EXE");
  door.sim.fileSystem.putFile(doorDir + "\\GAUGE.ANS", std::string("THE DOOR'S OWN SCREEN\r\n"));
  door.sim.simClock.onAdvance = [this](std::uint64_t ticks) {
    if (ticks == 200) door.sim.simKeyboard.type("\r");
  };

  EXPECT_EQ(door.run(), 0);

  EXPECT_EQ(door.sim.fileSystem.bytesRead(doorDir + "\\GAUGE.ANS"), 23u);
  expectExitInfoWrittenBack();
}

struct LongPathStop {
  const char* name;
  const char* missing;  // the node file taken away
  const char* message;  // on the local screen
};

void PrintTo(const LongPathStop& stop, std::ostream* out) {
  *out << stop.name;
}

const LongPathStop longPathStops[] = {
    {"NoLevelList", "VEX_LUM.CFG", "Error! VEX_LUM.CFG not found!"},
    {"NoRemoteAccess", "CONFIG.RA", " \xFE No BBS system detected, halting !"},
};

// The stops before the session's one-time point end with 0 and leave the door where it began.
class LongNodePathStops : public ::testing::TestWithParam<std::tuple<std::size_t, LongPathStop>> {
 protected:
  void TearDown() override { setExitProcedure(nullptr); }
  DoorHarness door;
};

TEST_P(LongNodePathStops, EndWithZeroInTheStartDirectory) {
  const auto& [length, stop] = GetParam();
  const std::string nodeDir = deepDirectory("C:\\BBS\\NODES", length);
  door.sim.fileSystem.putFile(nodeDir + "\\VEX_LUM.CFG", std::string("1\r\n"));
  door.sim.fileSystem.putFile(nodeDir + "\\CONFIG.RA", DoorHarness::bytesOf(sampleConfig()));
  const std::vector<std::uint8_t> exitInfo = DoorHarness::bytesOf(sampleExitInfo());
  door.sim.fileSystem.putFile(nodeDir + "\\EXITINFO.BBS", exitInfo);
  door.sim.fileSystem.remove(PathName(nodeDir + "\\" + stop.missing));
  door.sim.fileSystem.setCurrentDirectoryForTest(nodeDir);

  EXPECT_EQ(door.run(), 0);

  EXPECT_NE(door.rows(1, 3).find(stop.message), std::string::npos) << door.rows(1, 3);
  EXPECT_EQ(door.sim.fileSystem.fileBytes(nodeDir + "\\EXITINFO.BBS"), exitInfo);
  PathName current;
  door.sim.fileSystem.currentDirectory(current);
  EXPECT_EQ(current.str(), nodeDir);
}

INSTANTIATE_TEST_SUITE_P(Stops, LongNodePathStops,
                         ::testing::Combine(::testing::Values(200, 243, 300),
                                            ::testing::ValuesIn(longPathStops)),
                         [](const auto& instance) {
                           return std::string(std::get<1>(instance.param).name) + "_" +
                                  std::to_string(std::get<0>(instance.param));
                         });

void shellThenQuitDoor() {
  startProgram();
  startSession();
  // The loop has no way out of its own: the program ends inside getKey(), and runProgram() hands
  // back the exit code.
  for (;;) getKey();
}

TEST_P(LongNodePath, TheSysopsShellStartsThereAndTheDoorComesBackToIt) {
  door.sim.simProcesses.interpreter = "C:\\COMMAND.COM";
  door.sim.simKeyboard.typeExtended(36);  // Alt-J
  door.sim.simProcesses.effect = [this](const platform::sim::SimProcessRunner::Run&) {
    door.sim.simKeyboard.typeExtended(16);  // Alt-Q once the shell is over
    return 0;
  };

  EXPECT_EQ(runProgram(shellThenQuitDoor), 0);

  ASSERT_EQ(door.sim.simProcesses.runs.size(), 1u);
  EXPECT_EQ(door.sim.simProcesses.runs[0].currentDirectory.str(), nodeDir);
  const ExitInfoRecord after = exitInfoAfter();
  EXPECT_EQ(after.exitTime().length(), 5u);
  EXPECT_EQ(after.userName(), Text("John Doe"));
  EXPECT_EQ(currentDirectory(), nodeDir);
}

}  // namespace
}  // namespace kivo::testing
