/*
 * Checks how the door finds its node number in USERON.BBS, writes the caller's record back there
 * and keeps the activity file. The functions under test are given no paths: directories, names and
 * node number come from the global session state, which the fixture and the tests fill first. The
 * lookup leaves the node number and record index in that same state, and the tests run it before
 * the write.
 */
#include "session/node_files.h"

#include <gtest/gtest.h>

#include <vector>

#include "state/session_state.h"
#include "support/door_harness.h"

namespace kivo::testing {
namespace {

std::vector<std::uint8_t> userOnFile(const std::vector<const char*>& names) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < names.size(); ++i) {
    UserOnRecord record;
    record.name() = names[i];
    record.alias() = "old alias";
    record.line() = static_cast<std::uint8_t>(i + 1);
    record.city() = "Old Town";
    // The bytes from 101 on get a pattern that shifts with the record, for example 104 at offset
    // 101 of record 3, so a write that disturbs them or lands in the wrong record shows up.
    for (std::size_t b = 101; b < UserOnRecord::size; ++b)
      record.bytes[b] = static_cast<std::uint8_t>(b + i);
    bytes.insert(bytes.end(), record.bytes.begin(), record.bytes.end());
  }
  return bytes;
}

class NodeFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    state.systemDir = "C:\\RA\\";
    state.exitInfo.userName() = "John Doe";
    state.exitInfo.handle() = "Johnny";
    state.exitInfo.location() = "Springfield";
  }
  DoorHarness door;
};

TEST_F(NodeFiles, TheCallersRecordGivesTheNodeAndOnlyItIsWrittenBack) {
  const auto before = userOnFile({"Ann", "JOHN DOE", "Bob", "John Doe", "Cy"});
  door.putSystemFile("USERON.BBS", before);

  findUserOnRecord();
  // JOHN DOE at index 1 differs in case and is passed over; the exact match is at index 3, which
  // is node 4.
  EXPECT_EQ(state.nodeNumber, 4);
  EXPECT_EQ(state.userOnIndex, 3);

  writeUserOnRecord();
  // Just the alias and city of record 3, which starts at offset 642, may change; comparing the
  // whole file covers the other four records too.
  auto expected = before;
  UserOnRecord record;
  std::copy_n(before.begin() + 3 * 214, 214, record.bytes.begin());
  record.alias() = "Johnny";
  record.city() = "Springfield";
  std::copy(record.bytes.begin(), record.bytes.end(), expected.begin() + 3 * 214);
  EXPECT_EQ(door.sim.fileSystem.fileBytes("C:\\RA\\USERON.BBS"), expected);
}

TEST_F(NodeFiles, TheLastOfTwoMatchingRecordsWinsAndNoMatchWritesNothing) {
  door.putSystemFile("USERON.BBS", userOnFile({"John Doe", "Ann", "John Doe"}));
  findUserOnRecord();
  EXPECT_EQ(state.nodeNumber, 3);
  EXPECT_EQ(state.userOnIndex, 2);

  resetSessionState();
  // The reset takes in the names the fixture had stored, so they are set again.
  SetUp();
  const auto others = userOnFile({"Ann", "john doe"});
  door.putSystemFile("USERON.BBS", others);
  findUserOnRecord();
  EXPECT_EQ(state.nodeNumber, 1);
  writeUserOnRecord();
  EXPECT_EQ(door.sim.fileSystem.fileBytes("C:\\RA\\USERON.BBS"), others);
}

TEST_F(NodeFiles, TheActivityFileHoldsSeventyCharactersInItsDirectory) {
  state.config.perNodeFiles() = 1;
  state.config.activityDir() = "C:\\NODES";
  state.nodeNumber = 2;
  door.sim.fileSystem.makeDirectory("C:\\NODES");

  setActivity(Text(std::string(80, 'a')));
  // The 80 characters are cut to 70 before the line end is added, and the directory, given without
  // a closing backslash, gets one.
  EXPECT_EQ(door.sim.fileSystem.fileText("C:\\NODES\\UserDoes.2"), std::string(70, 'a') + "\r\n");
  clearActivity();
  EXPECT_FALSE(door.sim.fileSystem.exists("C:\\NODES\\UserDoes.2"));
}

TEST_F(NodeFiles, WithoutPerNodeFilesNothingIsWrittenButTheFileIsStillRemoved) {
  state.config.perNodeFiles() = 0;
  door.sim.fileSystem.putFile("C:\\RA\\UserDoes.1", std::string("stale\r\n"));
  setActivity("Using a door");
  // The stale text tells a skipped write from a rewritten file.
  EXPECT_EQ(door.sim.fileSystem.fileText("C:\\RA\\UserDoes.1"), std::string("stale\r\n"));
  clearActivity();
  EXPECT_FALSE(door.sim.fileSystem.exists("C:\\RA\\UserDoes.1"));
}

}  // namespace
}  // namespace kivo::testing
