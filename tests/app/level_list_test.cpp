/*
 * Feeds small configuration files to the level list reader and checks what it stores or the exit
 * code it ends with. The fixture puts the text on the simulated node and runs the reader as a
 * program of its own, so a fatal error comes back as a number. Results are then read through the
 * shared list, which lives outside the fixture.
 */
#include "app/level_list.h"

#include <gtest/gtest.h>

#include <string>

#include "core/program_end.h"
#include "support/door_harness.h"

namespace kivo::testing {
namespace {

using vexlum::levelList;
using vexlum::readLevelList;

class LevelListFile : public ::testing::Test {
 protected:
  // Runs before the door member is destroyed, so a list file left open by a fatal read is closed
  // while its simulated file system still exists.
  ~LevelListFile() override { vexlum::closeLevelList(); }
  // Reads the file as the door does; answers the exit code when the read ends the program.
  int read(const std::string& contents) {
    door.putNodeFile("VEX_LUM.CFG", contents);
    return runProgram([] { readLevelList(); });
  }
  DoorHarness door;
};

TEST_F(LevelListFile, AShortFileLeavesTheMissingEntriesUnusedAndEmpty) {
  // Blanks and a tab before a number are skipped and words after it ignored: the third line gives
  // 7.
  EXPECT_EQ(read("12\r\n-3\r\n\t 7 trailing words\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n"
                 "First entry\r\n+100\r\nIts message\r\nSecond"),
            0);
  const auto& list = levelList();
  EXPECT_EQ(list.listColumn, 12);
  EXPECT_EQ(list.listRow, -3);
  EXPECT_EQ(list.messageColumn, 7);
  EXPECT_EQ(list.nameColour, 10);
  EXPECT_EQ(list.entries[0].description, Text("First entry"));
  EXPECT_EQ(list.entries[0].level, 100);
  EXPECT_EQ(list.entries[0].message, Text("Its message"));
  EXPECT_EQ(list.entries[1].description, Text("Second"));
  // Starts at the second entry, whose description was read before the file ran out.
  for (std::size_t k = 1; k < 10; ++k) {
    EXPECT_EQ(list.entries[k].level, 0) << k;
    EXPECT_EQ(list.entries[k].message, Text()) << k;
  }
}

TEST_F(LevelListFile, NumbersKeepTheirWidthAndTextsAreCutAt255) {
  const std::string longLine(300, 'x');
  EXPECT_EQ(read("70000\r\n70000\r\n-1\r\n1\r\n1\r\n1\r\n1\r\n1\r\n1\r\n1\r\n" + longLine +
                 "\r\n70000\r\n \x01 keeps \xFE bytes\r\n"),
            0);
  const auto& list = levelList();
  EXPECT_EQ(list.listColumn, 70000);
  EXPECT_EQ(list.listRow, 70000 - 65536);  // the low 16 bits
  EXPECT_EQ(list.messageColumn, -1);
  EXPECT_EQ(list.entries[0].description, Text(std::string(255, 'x')));
  // The 45 characters past the cut are dropped with their line; otherwise they would be read here
  // as the level and end the program.
  EXPECT_EQ(list.entries[0].level, 70000);
  EXPECT_EQ(list.entries[0].message, Text(" \x01 keeps \xFE bytes"));
}

TEST_F(LevelListFile, TheEndOfFileMarkEndsTheFile) {
  // The 6 before the mark still counts, while the 7 behind it is never read.
  EXPECT_EQ(read("5\r\n6\x1A\r\n7\r\n"), 0);
  EXPECT_EQ(levelList().listColumn, 5);
  EXPECT_EQ(levelList().listRow, 6);
  EXPECT_EQ(levelList().messageColumn, 0);
}

struct BadNumber {
  const char* name;
  std::string contents;
};

void PrintTo(const BadNumber& c, std::ostream* out) {
  *out << c.name;
}

class LevelListBadNumber : public LevelListFile, public ::testing::WithParamInterface<BadNumber> {};

TEST_P(LevelListBadNumber, IsFatalIoError106) {
  EXPECT_EQ(read(GetParam().contents), 106);
}

// In the last case the blank line is skipped, so 9 and 10 become the eighth and ninth numbers and
// Newbie is met as the tenth.
INSTANTIATE_TEST_SUITE_P(
    Tokens, LevelListBadNumber,
    ::testing::Values(BadNumber{"letter", "1O\r\n"}, BadNumber{"signOnly", "-\r\n"},
                      BadNumber{"hexadecimal", "$1F\r\n"},
                      BadNumber{"beyond32Bits", "2147483648\r\n"},
                      // At most 32 characters form the token; 33 digits cannot fit 32 bits.
                      BadNumber{"longToken", std::string(33, '1') + "\r\n"},
                      BadNumber{"textWhereANumberIsDue",
                                "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n\r\n9\r\n10\r\nNewbie\r\n"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(LevelListFile, ReadFailuresAreFatal) {
  door.sim.fileSystem.putFile("C:\\NODE1\\VEX_LUM.CFG", std::string("1\r\n"));
  door.sim.fileSystem.failReads("C:\\NODE1\\VEX_LUM.CFG", 5);
  EXPECT_EQ(runProgram([] { readLevelList(); }), 100);
  // The first run ended inside the read, so the list is closed before its file is removed for the
  // missing-file run.
  vexlum::closeLevelList();
  door.sim.fileSystem.remove("C:\\NODE1\\VEX_LUM.CFG");
  EXPECT_EQ(runProgram([] { readLevelList(); }), 2);
}

}  // namespace
}  // namespace kivo::testing
