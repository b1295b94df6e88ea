// The whole door on the simulated platform, from program start to the exit code.

#include <gtest/gtest.h>

#include "support/door_harness.h"

namespace kivo::testing {
namespace {

class Door : public ::testing::Test {
 protected:
  void SetUp() override { putSampleNode(door); }
  DoorHarness door;
};

TEST_F(Door, WithoutItsLevelListItShowsTheErrorAndLeavesExitInfoAlone) {
  door.sim.fileSystem.remove("C:\\NODE1\\VEX_LUM.CFG");
  const auto before = door.nodeFile("EXITINFO.BBS");

  EXPECT_EQ(door.run(), 0);

  EXPECT_EQ(door.row(1), "");
  EXPECT_EQ(door.row(2), "Error! VEX_LUM.CFG not found!");
  EXPECT_EQ(door.attrAt(1, 2), 3);
  EXPECT_EQ(door.sim.textScreen.cursorRow(), 2);
  EXPECT_EQ(door.nodeFile("EXITINFO.BBS"), before);
  EXPECT_EQ(door.log(), "");
}

TEST_F(Door, ALocalCallerEndsOnAKeyWithExitInfoWrittenBack) {
  ExitInfoRecord record = sampleExitInfo();
  // Bytes no field names must come back exactly as the BBS wrote them.
  for (std::size_t i = 1330; i < 1900; ++i) record.bytes[i] = static_cast<std::uint8_t>(i * 7);
  record.minutesLeft() = 0;
  door.putExitInfo(record);
  door.sim.simKeyboard.type("\r");

  EXPECT_EQ(door.run(), 0);

  const ExitInfoRecord after = door.exitInfoAfter();
  EXPECT_EQ(door.nodeFile("EXITINFO.BBS").size(), 2363u);
  EXPECT_EQ(after.minutesLeft(), 1);  // 0 minutes read as 1
  EXPECT_EQ(after.exitTime(), Text("14:03"));
  EXPECT_EQ(after.statusPage(), 8);  // the page shown last goes back to the BBS
  for (std::size_t i = 0; i < record.bytes.size(); ++i) {
    // Language 0 comes back as language 1.
    const bool returnedField =
        (i >= 1293 && i < 1295) || (i >= 1307 && i < 1313) || i == 2263 || i == 1156;
    if (!returnedField) {
      EXPECT_EQ(after.bytes[i], record.bytes[i]) << "byte " << i;
    }
  }
  EXPECT_EQ(door.row(1), "[VEX] LuM GaUGeR! CoDeD By ZeNiTh");
  EXPECT_EQ(door.attrAt(1, 1), 15);
  EXPECT_EQ(door.sim.fileSystem.openHandleCount(), 0u);
}

TEST_F(Door, TheAnimationAfterAKeyTakesItsTicksExactly) {
  door.sim.simKeyboard.type("x");
  const std::uint32_t start = door.sim.simClock.biosTicks();

  EXPECT_EQ(door.run(), 0);

  // The list's 1500 ms (27 ticks), one cycle of twelve 70 ms frames (1 tick each), the
  // banner's four 150 ms waits (3 ticks each) and the last 200 ms (4 ticks).
  EXPECT_EQ(door.sim.simClock.biosTicks() - start, 27u + 12 + 4 * 3 + 4);
}

TEST_F(Door, ThePromptSweepsAWhiteLetterAcrossPressEnter) {
  // The letters' colours after each of the twelve frames, one character per letter of
  // "PReSS eNTeR" (the blank keeps its place): 8 dark grey, 7 light grey, F white.
  const std::vector<std::string> expected = {
      "88888 88888", "78888 88888", "F7888 88888", "7F788 88888", "87F78 88888", "887F7 88888",
      "8887F 88888", "88887 F7888", "88888 7F788", "88888 87F78", "88888 887F7", "88888 8887F"};
  std::vector<std::string> seen;
  door.sim.simClock.onAdvance = [&](std::uint64_t) {
    if (door.row(22).find("PReSS eNTeR") == std::string::npos) return;
    std::string colours;
    for (int column = 35; column < 46; ++column) {
      const std::uint8_t attr = door.attrAt(column, 22);
      colours += column == 40 ? ' ' : "0123456789ABCDEF"[attr & 0x0F];
    }
    if (seen.empty() || seen.back() != colours) seen.push_back(colours);
    // A key once the first cycle is complete: the loop ends after the second.
    if (seen.size() == expected.size() && door.sim.simKeyboard.pending() == 0) {
      door.sim.simKeyboard.type("\r");
    }
  };

  EXPECT_EQ(door.run(), 0);

  // The second cycle's last frame is cleared away by the banner before time moves on.
  std::vector<std::string> twoCycles = expected;
  twoCycles.insert(twoCycles.end(), expected.begin(), expected.end() - 1);
  EXPECT_EQ(seen, twoCycles);
}

TEST_F(Door, AShortExitInfoComesBackFullLengthWithZeros) {
  const ExitInfoRecord record = sampleExitInfo();
  door.putNodeFile("EXITINFO.BBS",
                   std::vector<std::uint8_t>(record.bytes.begin(), record.bytes.begin() + 1000));
  door.sim.simKeyboard.type("\r");

  EXPECT_EQ(door.run(), 0);

  const auto bytes = door.nodeFile("EXITINFO.BBS");
  ASSERT_EQ(bytes.size(), 2363u);
  EXPECT_EQ(door.exitInfoAfter().securityLevel(), 100);
  for (std::size_t i = 1000; i < bytes.size(); ++i) {
    // Language 0 comes back as language 1.
    const bool returnedField =
        (i >= 1293 && i < 1295) || (i >= 1307 && i < 1313) || i == 2263 || i == 1156;
    if (!returnedField) {
      EXPECT_EQ(bytes[i], 0) << "byte " << i;
    }
  }
}

TEST_F(Door, ALongerExitInfoKeepsItsBytesPastTheRecord) {
  const ExitInfoRecord record = sampleExitInfo();
  std::vector<std::uint8_t> bytes(record.bytes.begin(), record.bytes.end());
  const std::string tail = "the BBS's own bytes";
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  door.putNodeFile("EXITINFO.BBS", bytes);
  door.sim.simKeyboard.type("\r");

  EXPECT_EQ(door.run(), 0);

  const auto after = door.nodeFile("EXITINFO.BBS");
  ASSERT_EQ(after.size(), bytes.size());
  EXPECT_EQ(std::string(after.begin() + 2363, after.end()), tail);
  EXPECT_EQ(door.exitInfoAfter().exitTime(), Text("14:03"));
}

// A session of over a minute changes fields on both sides of the first 1024 bytes; a disk
// that takes only 1024 bytes of the file must not leave the BBS half of the new record.
TEST_F(Door, AWriteBackTheDiskCannotHoldLeavesTheOldRecordWhole) {
  const auto before = door.nodeFile("EXITINFO.BBS");
  door.sim.simClock.onAdvance = [this](std::uint64_t ticks) {
    if (ticks >= 1200 && door.sim.simKeyboard.pending() == 0) door.sim.simKeyboard.type("\r");
  };
  door.sim.fileSystem.setFileSizeLimit(1024);

  EXPECT_EQ(door.run(), 101);

  EXPECT_EQ(door.nodeFile("EXITINFO.BBS"), before);
  door.sim.fileSystem.setFileSizeLimit(0);
  // Without the limit the same session writes both fields back.
  DoorHarness fresh;
  putSampleNode(fresh);
  fresh.sim.simClock.onAdvance = [&fresh](std::uint64_t ticks) {
    if (ticks >= 1200 && fresh.sim.simKeyboard.pending() == 0) fresh.sim.simKeyboard.type("\r");
  };
  EXPECT_EQ(fresh.run(), 0);
  EXPECT_EQ(fresh.exitInfoAfter().minutesUsedToday(), sampleExitInfo().minutesUsedToday() + 1);
  EXPECT_EQ(fresh.exitInfoAfter().minutesLeft(), sampleExitInfo().minutesLeft() - 1);
}

// Without per-node files EXITINFO.BBS is in the system directory, however CONFIG.RA names it.
TEST(DoorSystemExitInfo, IsReadAndWrittenBackThroughEveryFormOfTheSystemPath) {
  for (const char* systemPath : {"C:\\RA", "\\RA\\", "/RA/", "/ra", "c:/RA"}) {
    DoorHarness door;
    door.putNodeFile("VEX_LUM.CFG", "1\r\n");
    RaConfigImage config = sampleConfig();
    config.perNodeFiles() = 0;
    config.systemPath() = systemPath;
    door.putRaNode(config);
    door.putSystemFile("EXITINFO.BBS", DoorHarness::bytesOf(sampleExitInfo()));
    door.sim.simKeyboard.type("\r");

    EXPECT_EQ(door.run(), 0) << systemPath;

    EXPECT_EQ(door.row(1), "[VEX] LuM GaUGeR! CoDeD By ZeNiTh") << systemPath;
    ExitInfoRecord after;
    const auto bytes = door.sim.fileSystem.fileBytes("C:\\RA\\EXITINFO.BBS");
    ASSERT_TRUE(bytes) << systemPath;
    std::copy_n(bytes->begin(), after.bytes.size(), after.bytes.begin());
    EXPECT_EQ(after.exitTime(), Text("14:03")) << systemPath;
  }
}

TEST_F(Door, AMissingExitInfoStopsTheDoorWithTheReadMessage) {
  door.sim.fileSystem.remove("C:\\NODE1\\EXITINFO.BBS");

  EXPECT_EQ(door.run(), 0);

  EXPECT_EQ(door.row(1), "\xFE Error opening EXITINFO.BBS! (READ)");
  EXPECT_FALSE(door.sim.fileSystem.exists("C:\\NODE1\\EXITINFO.BBS"));
}

TEST_F(Door, AnExitInfoThatCannotBeOpenedGivesTheReadMessage) {
  struct Case {
    const char* name;
    void (*arrange)(platform::sim::SimFileSystem&);
  };
  const Case cases[] = {
      {"a directory in its place",
       [](platform::sim::SimFileSystem& files) {
         files.remove("C:\\NODE1\\EXITINFO.BBS");
         files.makeDirectory("C:\\NODE1\\EXITINFO.BBS");
       }},
      {"locked by another node",
       [](platform::sim::SimFileSystem& files) { files.failOpens("C:\\NODE1\\EXITINFO.BBS", 5); }},
  };
  for (const Case& c : cases) {
    DoorHarness fresh;
    putSampleNode(fresh);
    c.arrange(fresh.sim.fileSystem);
    EXPECT_EQ(fresh.run(), 0) << c.name;
    EXPECT_EQ(fresh.row(1), "\xFE Error opening EXITINFO.BBS! (READ)") << c.name;
  }
}

TEST_F(Door, AReadErrorAfterTheOpenIsFatalAndLoggedButNothingIsWrittenBack) {
  door.sim.fileSystem.failReads("C:\\NODE1\\EXITINFO.BBS", 100);
  const auto before = door.nodeFile("EXITINFO.BBS");

  // The write-back that was never loaded ends the exit handler with code 0.
  EXPECT_EQ(door.run(), 0);

  EXPECT_NE(door.log().find("Runtime error 100 at 2200:0001 within door, back to the BBS.\r\n"),
            std::string::npos)
      << door.log();
  EXPECT_EQ(door.nodeFile("EXITINFO.BBS"), before);
}

TEST_F(Door, AnExitInfoThatCannotBeRewrittenGivesTheWriteMessageAndThreeBells) {
  door.sim.fileSystem.setAttributes("C:\\NODE1\\EXITINFO.BBS", platform::attr::readOnly);
  const auto before = door.nodeFile("EXITINFO.BBS");
  door.sim.simKeyboard.type("\r");

  EXPECT_EQ(door.run(), 0);

  // Written on the line after the closing banner's, which ends with a line end.
  EXPECT_EQ(door.row(1), "[VEX] LuM GaUGeR! CoDeD By ZeNiTh");
  EXPECT_EQ(door.row(2), "Error while opening: C:\\NODE1\\EXITINFO.BBS (Write)");
  EXPECT_EQ(door.row(3), "Please check this out and run again.");
  // The console device is still installed: its macro layer sends a bell to the caller only,
  // and this caller is local.
  EXPECT_EQ(door.sim.simSpeaker.bells, 0);
  EXPECT_EQ(door.nodeFile("EXITINFO.BBS"), before);
}

TEST_F(Door, ARemoteCallerWithoutAFossilDriverGetsTheDriverMessage) {
  ExitInfoRecord record = sampleExitInfo();
  record.baudRate() = 19200;
  door.putExitInfo(record);

  EXPECT_EQ(door.run(), 0);

  EXPECT_EQ(door.row(1), "Unable to initialize fossil driver!!");
  EXPECT_EQ(door.sim.simSpeaker.bells, 3);
  // The port number is the DORINFO1.DEF digit minus one; without the file that is 0FFFFh.
  ASSERT_FALSE(door.sim.fossilDriver.calls.empty());
  EXPECT_EQ(door.sim.fossilDriver.calls.front().ax,
            platform::fossilAx(platform::fossilFunction::initialise));
  EXPECT_EQ(door.sim.fossilDriver.calls.front().dx, 0xFFFF);
  EXPECT_EQ(door.exitInfoAfter().exitTime(), Text("14:03"));
}

struct HostRequest {
  const char* name;
  bool hangUp;
  const char* logged;  // the line the log ends with, or "" for none
};

void PrintTo(const HostRequest& c, std::ostream* out) {
  *out << c.name;
}

class DoorEndsOnHostRequest : public ::testing::TestWithParam<HostRequest> {};

TEST_P(DoorEndsOnHostRequest, WithExitInfoWrittenBack) {
  DoorHarness door;
  putSampleNode(door);
  const bool hangUp = GetParam().hangUp;
  // The request arrives while the prompt animates, ten seconds in.
  door.sim.simClock.onAdvance = [&door, hangUp](std::uint64_t ticks) {
    if (ticks < 182) return;
    (hangUp ? door.sim.simSignals.hangUp : door.sim.simSignals.quit) = true;
  };

  EXPECT_EQ(door.run(), 0);

  EXPECT_EQ(door.exitInfoAfter().exitTime(), Text("14:03"));
  const std::string log = door.log();
  if (*GetParam().logged != 0) {
    EXPECT_NE(log.find(std::string(GetParam().logged) + "\r\n"), std::string::npos) << log;
  } else {
    EXPECT_EQ(log.find("Carrier lost."), std::string::npos) << log;
  }
}

INSTANTIATE_TEST_SUITE_P(Requests, DoorEndsOnHostRequest,
                         ::testing::Values(HostRequest{"hangUp", true, "Carrier lost."},
                                           HostRequest{"quit", false, ""}),
                         [](const auto& request) { return std::string(request.param.name); });

}  // namespace
}  // namespace kivo::testing
