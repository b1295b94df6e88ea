// The built door started from another BBS's drop file by the door itself, as a sysop's local
// try, and asked for its help: the kit's own command line.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "nodefiles/node_builder.h"
#include "support/caller_line.h"
#include "support/child_process.h"

namespace kivo::testing {
namespace {

using namespace std::chrono_literals;

constexpr auto patience = 20s;

std::string crlfLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

std::vector<std::string> entriesOf(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    names.push_back(entry.path().filename().string());
  return names;
}

class DropFileBinary : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(bbs.path() + "/node3");
    const std::vector<std::uint8_t> levels = nodefiles::sampleLevelList();
    std::ofstream(doorDir() + "/VEX_LUM.CFG", std::ios::binary)
        .write(reinterpret_cast<const char*>(levels.data()),
               static_cast<std::streamsize>(levels.size()));
  }
  std::string doorDir() const { return bbs.path(); }
  TempDirectory bbs;
};

// Synchronet's DOOR32.SYS for a Standard I/O door: comm type 0 and no handle, though the
// caller is on the door's standard input and output.
TEST_F(DropFileBinary, ADoor32SysAsSynchronetWritesItRunsTheStdioCallerAndGetsItsLinesBack) {
  const std::string drop = bbs.path() + "/node3/DOOR32.SYS";
  const std::string before = crlfLines(
      {"0", "-1", "38400", "Synchronet", "7", "Jane Caller", "Janey", "50", "45", "1", "3"});
  std::ofstream(drop, std::ios::binary) << before;
  struct stat made {};
  ASSERT_EQ(stat(drop.c_str(), &made), 0);
  const ino_t dropInode = made.st_ino;
  SocketPair socket;
  ChildProcess::Options options{"/bin/sh",
                                {"-c", "exec 0<&3 1>&3 3<&-; exec '" + std::string(VEXLUM_BINARY) +
                                           "' --dropfile node3/DOOR32.SYS --link stdio"},
                                doorDir(),
                                {{"KIVO_SCREEN", "none"}},
                                socket.door};
  options.standardErrorFile = bbs.path() + "/errors.log";
  ChildProcess door(options);
  socket.closeDoorEnd();

  ASSERT_TRUE(socket.caller.readUntil("PReSS eNTeR", patience)) << socket.caller.received();
  EXPECT_NE(socket.caller.received().find("Janey"), std::string::npos);
  socket.caller.send("\r");
  EXPECT_TRUE(socket.caller.readUntil("[VEX] LuM GaUGeR! CoDeD By ZeNiTh", patience, 0, 4))
      << socket.caller.received();
  EXPECT_EQ(door.waitForExit(patience), 0);
  EXPECT_EQ(readHostFile(bbs.path() + "/errors.log"), "");

  // Written back as a new file that took the drop file's name.
  struct stat after {};
  ASSERT_EQ(stat(drop.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, dropInode);
  const std::vector<std::string> was = dropFileLinesOf(before);
  const std::vector<std::string> now = dropFileLinesOf(readHostFile(drop));
  ASSERT_EQ(now.size(), was.size());
  // The level and the minutes left as the door ended (a session of seconds uses none of them);
  // every other byte as Synchronet wrote it.
  EXPECT_EQ(readHostFile(drop), before);
  // Nothing of Remote Access's is made beside it.
  EXPECT_FALSE(std::filesystem::exists(bbs.path() + "/node3/EXITINFO.BBS"));
  EXPECT_FALSE(std::filesystem::exists(doorDir() + "/EXITINFO.BBS"));
  // The log is where the door was started.
  EXPECT_NE(readHostFile(doorDir() + "/KIVO.LOG").find("RA03 -="), std::string::npos);
}

// On the sysop's own terminal, as a sysop tries a door: the screen and the keyboard are it.
TEST_F(DropFileBinary, ALocalTryNeedsNoBbsFilesAndShowsTheNameGiven) {
  ChildProcess::Options options{
      VEXLUM_BINARY, {"--local", "--name", "Sid Sysop", "--level", "200"}, doorDir(), {}};
  options.terminal = true;
  ChildProcess door(options);
  ASSERT_TRUE(door.readUntil("Sid Sysop", patience)) << door.output();
  ASSERT_TRUE(door.readUntil("PReSS", patience)) << door.output();
  ASSERT_EQ(write(door.stdinFd(), "\r", 1), 1);

  EXPECT_EQ(door.waitForExit(patience), 0);
  // No node file is made: VEX_LUM.CFG, node3 and the log the session wrote.
  EXPECT_EQ(entriesOf(doorDir()).size(), 3u);
  EXPECT_NE(readHostFile(doorDir() + "/KIVO.LOG").find("RA01 -="), std::string::npos);
}

TEST(DoorCommandLine, HelpAndVersionInAnEmptyDirectoryCreateNothing) {
  for (const char* asked : {"--help", "--version"}) {
    TempDirectory empty;
    ChildProcess door({VEXLUM_BINARY, {asked}, empty.path(), {}});
    door.readUntilClosed(patience);
    EXPECT_EQ(door.waitForExit(patience), 0);
    EXPECT_TRUE(entriesOf(empty.path()).empty()) << asked;
    const std::string expected =
        std::string(asked) == "--help" ? "usage: vexlum " : "vexlum (kivo) ";
    EXPECT_EQ(door.output().substr(0, expected.size()), expected) << door.output();
  }
}

TEST(DoorCommandLine, AnUnknownOptionIsRefusedBeforeAnythingStarts) {
  TempDirectory empty;
  TempDirectory logs;
  ChildProcess::Options options{VEXLUM_BINARY, {"--dropfle", "DOOR32.SYS"}, empty.path(), {}};
  options.standardErrorFile = logs.path() + "/errors.log";
  ChildProcess door(options);
  EXPECT_EQ(door.waitForExit(patience), 1);
  EXPECT_TRUE(entriesOf(empty.path()).empty());
  EXPECT_EQ(readHostFile(options.standardErrorFile),
            "vexlum: unknown option --dropfle (vexlum --help)\n");
}

}  // namespace
}  // namespace kivo::testing
