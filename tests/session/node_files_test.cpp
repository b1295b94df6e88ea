/*
 * Checks that the caller's record in USERON.BBS is found and updated in place, and that the node's
 * activity file is written and removed. The tests fill the global session state, put files on the
 * simulated disk and call the functions under test. The search leaves its answer in that state, so
 * findUserOnRecord runs before writeUserOnRecord and before the node number is read.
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
    // The tail bytes differ from record to record (byte 101 holds 101 in record 0 and 104 in
    // record 3), so a write to the wrong slot or past the named fields shows up in a comparison.
    for (std::size_t b = 101; b < UserOnRecord::size; ++b)
      record.bytes[b] = static_cast<std::uint8_t>(b + i);
    bytes.insert(bytes.end(), record.bytes.begin(), record.bytes.end());
  }
  return bytes;
}

class NodeFiles : public ::testing::Test {
 protected:
  // Some tests call this again after resetSessionState, which is why it sets only state and leaves
  // the door's disk alone.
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
  EXPECT_EQ(state.nodeNumber, 4);
  EXPECT_EQ(state.userOnIndex, 3);

  writeUserOnRecord();
  auto expected = before;
  UserOnRecord record;
  // Index 3 starts at byte 3 * 214 = 642. Only alias and city are replaced, from the handle and
  // location in EXITINFO, so a change to another byte of the file fails the comparison.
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

  // Drops index 2 from the first search, so that the write below cannot reuse it.
  resetSessionState();
  SetUp();
  // The name differs from the caller's in case alone, which is no match: the node stays 1 and the
  // file must come back unchanged.
  const auto others = userOnFile({"Ann", "john doe"});
  door.putSystemFile("USERON.BBS", others);
  findUserOnRecord();
  EXPECT_EQ(state.nodeNumber, 1);
  writeUserOnRecord();
  EXPECT_EQ(door.sim.fileSystem.fileBytes("C:\\RA\\USERON.BBS"), others);
}

// A BBS of many lines: the caller's record is found wherever it lies, and a partial record at
// the end counts for nothing, as a short file's does.
TEST_F(NodeFiles, TheCallersRecordIsFoundAmongManyLines) {
  // In the 150-line case, index 129 must win over the partial record behind it, although the last
  // match normally wins. In the 200-line case, the partial record is the sole candidate and
  // nothing may be found.
  const struct {
    std::size_t lines;
    std::size_t callerAt;  // its index; `lines` for none
    bool partialCaller;    // the caller's name in a partial record after the last
  } cases[] = {
      {64, 63, false}, {65, 64, false}, {150, 129, true}, {128, 127, false}, {200, 200, true}};
  for (const auto& c : cases) {
    resetSessionState();
    SetUp();
    std::vector<const char*> names(c.lines, "Someone Else");
    if (c.callerAt < c.lines) names[c.callerAt] = "John Doe";
    auto bytes = userOnFile(names);
    if (c.partialCaller) {
      const auto tail = userOnFile({"John Doe"});
      // Keeps 100 of the record's 214 bytes.
      bytes.insert(bytes.end(), tail.begin(), tail.begin() + 100);
    }
    door.putSystemFile("USERON.BBS", bytes);
    findUserOnRecord();
    const bool found = c.callerAt < c.lines;
    EXPECT_EQ(state.userOnFound, found) << c.lines;
    if (!found) continue;
    EXPECT_EQ(state.userOnIndex, static_cast<std::int32_t>(c.callerAt)) << c.lines;
    EXPECT_EQ(state.nodeNumber, static_cast<std::uint8_t>(c.callerAt + 1)) << c.lines;
  }
}

TEST_F(NodeFiles, TheActivityFileHoldsSeventyCharactersInItsDirectory) {
  state.config.perNodeFiles() = 1;
  state.config.activityDir() = "C:\\NODES";
  state.nodeNumber = 2;
  door.sim.fileSystem.makeDirectory("C:\\NODES");

  // The 80 characters are cut to 70 before CR LF is added, and node number 2 becomes the file's
  // extension.
  setActivity(Text(std::string(80, 'a')));
  EXPECT_EQ(door.sim.fileSystem.fileText("C:\\NODES\\UserDoes.2"), std::string(70, 'a') + "\r\n");
  clearActivity();
  EXPECT_FALSE(door.sim.fileSystem.exists("C:\\NODES\\UserDoes.2"));
}

TEST_F(NodeFiles, WithoutPerNodeFilesNothingIsWrittenButTheFileIsStillRemoved) {
  state.config.perNodeFiles() = 0;
  // A leftover file shows both halves: setActivity must not overwrite it, yet clearActivity must
  // delete it even with the setting off.
  door.sim.fileSystem.putFile("C:\\RA\\UserDoes.1", std::string("stale\r\n"));
  setActivity("Using a door");
  EXPECT_EQ(door.sim.fileSystem.fileText("C:\\RA\\UserDoes.1"), std::string("stale\r\n"));
  clearActivity();
  EXPECT_FALSE(door.sim.fileSystem.exists("C:\\RA\\UserDoes.1"));
}

}  // namespace
}  // namespace kivo::testing
