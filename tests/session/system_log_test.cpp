/*
 * Checks the line that logLine() adds to the system log: its layout, the file it goes to and what
 * happens when that file cannot be opened, appears during the call or has no name. The path, the
 * layout switch and the node number are read from the global session state, so the tests set them
 * before logging. The simulated clock stands at 14:03:10, which fixes the time in the expected
 * lines, and the handle counts show that the log is closed again.
 */
#include "session/system_log.h"

#include <gtest/gtest.h>

#include <string>

#include "comm/text_stream.h"
#include "lang/prompt_texts.h"
#include "platform/dos_error.h"
#include "support/door_harness.h"
#include "util/text_format.h"

namespace kivo::testing {
namespace {

struct LogCase {
  const char* name;
  const char* logPath;
  std::uint8_t node;
  bool compact;
  const char* file;    // where the line lands
  const char* middle;  // the line between the date and the text
};

void PrintTo(const LogCase& c, std::ostream* out) {
  *out << c.name;
}

class SystemLog : public ::testing::TestWithParam<LogCase> {};

TEST_P(SystemLog, WritesTheLineInTheLogsLayout) {
  DoorHarness door;
  // LOG3.TXT exists beforehand and the other targets do not, so the table covers both appending to
  // a log and creating one.
  door.sim.fileSystem.putFile("C:\\RA\\LOG3.TXT", std::string("> earlier line\r\n"));
  state.config.logPath() = GetParam().logPath;
  state.nodeNumber = GetParam().node;
  state.config.compactLog() = GetParam().compact ? 1 : 0;

  logLine("Carrier lost.");

  // The long layout puts the first six characters of the formatted date and a space before the
  // time; the compact one starts with the time. The compact row thus expects "> 14:03:10  Carrier
  // lost.", with the two spaces coming from its middle part.
  const std::string date = GetParam().compact ? "" : formatDate(dateText(), 4).left(6).str() + " ";
  const std::string expected = "> " + date + "14:03:10" + GetParam().middle + "Carrier lost.\r\n";
  // Without the std::string both sides would be plain pointers, and == would compare addresses
  // instead of text.
  const std::string before =
      std::string(GetParam().file) == "C:\\RA\\LOG3.TXT" ? "> earlier line\r\n" : "";
  EXPECT_EQ(door.sim.fileSystem.fileText(GetParam().file), before + expected);
  EXPECT_EQ(door.sim.fileSystem.openHandleCount(), 0u);
}

// The first *N in the path becomes the node number, in upper or lower case and without padding:
// LOG*N.TXT gives LOG3.TXT for node 3, and *N*N.LOG gives 7*N.LOG for node 7. After RA the number
// has at least two digits, so 3 shows as 03 while 123 stays whole. The compact layout has two
// spaces in place of that tag.
INSTANTIATE_TEST_SUITE_P(Layouts, SystemLog,
                         ::testing::Values(LogCase{.name = "nodeInPath",
                                                   .logPath = "C:\\RA\\LOG*N.TXT",
                                                   .node = 3,
                                                   .compact = false,
                                                   .file = "C:\\RA\\LOG3.TXT",
                                                   .middle = " RA03 "},
                                           LogCase{.name = "lowerCaseN",
                                                   .logPath = "c:\\ra\\log*n.txt",
                                                   .node = 3,
                                                   .compact = false,
                                                   .file = "C:\\RA\\LOG3.TXT",
                                                   .middle = " RA03 "},
                                           LogCase{.name = "onlyFirstReplaced",
                                                   .logPath = "C:\\RA\\*N*N.LOG",
                                                   .node = 7,
                                                   .compact = false,
                                                   .file = "C:\\RA\\7*N.LOG",
                                                   .middle = " RA07 "},
                                           LogCase{.name = "node12",
                                                   .logPath = "C:\\RA\\RA.LOG",
                                                   .node = 12,
                                                   .compact = false,
                                                   .file = "C:\\RA\\RA.LOG",
                                                   .middle = " RA12 "},
                                           LogCase{.name = "node123",
                                                   .logPath = "C:\\RA\\RA.LOG",
                                                   .node = 123,
                                                   .compact = false,
                                                   .file = "C:\\RA\\RA.LOG",
                                                   .middle = " RA123 "},
                                           LogCase{.name = "compact",
                                                   .logPath = "C:\\RA\\RA.LOG",
                                                   .node = 5,
                                                   .compact = true,
                                                   .file = "C:\\RA\\RA.LOG",
                                                   .middle = "  "}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// Covers two failures: a directory that does not exist, and an existing file whose open is
// refused. In both cases logLine() returns to its caller, so no runProgram() is needed; the first
// must not create a file and the second must leave the old text alone.
TEST(SystemLogFailures, ALogThatCannotBeOpenedLosesTheLineQuietly) {
  DoorHarness door;
  state.config.logPath() = "C:\\MISSING\\RA.LOG";
  logLine("Carrier lost.");
  door.sim.fileSystem.putFile("C:\\RA\\RA.LOG", std::string("old\r\n"));
  door.sim.fileSystem.failOpens("C:\\RA\\RA.LOG", dos::accessDenied);
  state.config.logPath() = "C:\\RA\\RA.LOG";
  logLine("Carrier lost.");

  EXPECT_FALSE(door.sim.fileSystem.exists("C:\\MISSING\\RA.LOG"));
  EXPECT_EQ(door.sim.fileSystem.fileText("C:\\RA\\RA.LOG"), std::string("old\r\n"));
  EXPECT_EQ(door.sim.fileSystem.openHandleCount(), 0u);
}

// Two nodes log their first lines to a log that is not there yet: node 2 creates it and writes
// its line just after this node found it missing.
TEST(SystemLogRace, ALogAnotherNodeCreatesMeanwhileKeepsItsLine) {
  DoorHarness door;
  state.config.logPath() = "C:\\RA\\RA.LOG";
  state.config.compactLog() = 1;
  platform::sim::SimFileSystem& files = door.sim.fileSystem;
  const std::string otherLine = "> 14:03:09  node 2\r\n";
  // The hook runs while logLine() is still at work, so the locals it captures by reference are
  // alive.
  files.raceOnce("C:\\RA\\RA.LOG", [&files, &otherLine] {
    platform::FileHandle handle = -1;
    ASSERT_EQ(files.openOrCreate(Text("C:\\RA\\RA.LOG"), platform::Access::append,
                                 platform::Sharing::denyNone, handle),
              dos::ok);
    std::size_t written = 0;
    files.write(
        handle,
        std::span(reinterpret_cast<const std::uint8_t*>(otherLine.data()), otherLine.size()),
        written);
    // The handle count at the end takes in this writer's handle too, so it has to be closed here.
    files.close(handle);
  });

  logLine("node 1");

  // The other node's line comes first and survives. Had this node created the log afresh after
  // finding it missing, just its own line would be left.
  EXPECT_EQ(files.fileText("C:\\RA\\RA.LOG"), otherLine + "> 14:03:10  node 1\r\n");
  EXPECT_EQ(files.openHandleCount(), 0u);
}

TEST(SystemLogFailures, AnEmptyLogPathWritesTheLineToTheConsole) {
  DoorHarness door;
  // The streams are bound before the line is logged, because without a path it goes out through
  // the console.
  bindLocalConsoleStreams();
  state.config.logPath() = "";
  state.config.compactLog() = 1;

  logLine("Keyboard inactivity timeout. User disconnected.");

  EXPECT_EQ(door.row(1), "> 14:03:10  Keyboard inactivity timeout. User disconnected.");
  // Here row() counts from 1 and cursorRow() from 0, so the cursor is on the row below the text.
  EXPECT_EQ(door.sim.textScreen.cursorRow(), 1);  // the line end was written too
}

}  // namespace
}  // namespace kivo::testing
