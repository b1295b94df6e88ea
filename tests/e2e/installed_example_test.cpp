// The example door of examples/ built by a door author's own CMake project against the
// installed kivo package, then run from the install prefix on a copy of the installed sample
// node in a terminal, as a sysop tries a door.

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "support/child_process.h"
#include "support/installed_kit.h"

namespace kivo::testing {
namespace {

using namespace std::chrono_literals;

TEST(InstalledExample, BuildsAgainstThePackageAndTakesANoteFromTheMenu) {
  const InstalledKit& kit = installedKit();
  ASSERT_EQ(kit.error, "");
  TempDirectory work;
  const std::string build = work.path() + "/build";
  const std::string log = work.path() + "/build.log";
  const std::string configure = std::string("'") + KIVO_CMAKE + "' -S '" + KIVO_SOURCE_DIR +
                                "/examples/notes_door' -B '" + build + "' -G '" +
                                KIVO_CMAKE_GENERATOR + "' -DCMAKE_CXX_COMPILER='" +
                                KIVO_CXX_COMPILER + "' -DCMAKE_PREFIX_PATH='" + kit.prefix + "'";
  ASSERT_EQ(runCommand(configure, log), 0) << readHostFile(log);
  ASSERT_EQ(runCommand(std::string("'") + KIVO_CMAKE + "' --build '" + build + "'", log), 0)
      << readHostFile(log);
  const std::string prefix = work.path() + "/doors";
  ASSERT_EQ(runCommand(std::string("'") + KIVO_CMAKE + "' --install '" + build + "' --prefix '" +
                           prefix + "'",
                       log),
            0)
      << readHostFile(log);

  const std::string node = work.path() + "/node";
  copySampleNode(kit, node);
  std::ofstream(node + "/NOTES.ANS", std::ios::binary) << "\x1b[1;33mToday's bulletin\x1b[0m\r\n";
  ChildProcess door({prefix + "/bin/notes",
                     {},
                     node,
                     {{"KIVO_DRIVE_C", node}, {"KIVO_SCREEN_DUMP", node + "/screen.txt"}},
                     -1,
                     true});
  ASSERT_TRUE(door.readUntil("Your choice", 20s)) << door.output();
  write(door.stdinFd(), "n", 1);
  ASSERT_TRUE(door.readUntil("Your note for the sysop", 20s)) << door.output();
  write(door.stdinFd(), "Hello sysop\r", 12);
  ASSERT_TRUE(door.readUntil("Thank you", 20s)) << door.output();
  write(door.stdinFd(), "q", 1);
  EXPECT_EQ(door.waitForExit(20s), 0);

  EXPECT_EQ(readHostFile(node + "/NOTES.TXT"), "John Doe: Hello sysop\r\n");
  std::ifstream dump(node + "/screen.txt");
  std::string line;
  std::getline(dump, line);
  EXPECT_EQ(line.substr(0, 30), "NOTES - a door on the kivo kit");
  std::getline(dump, line);
  EXPECT_EQ(line.substr(0, 16), "Today's bulletin");  // the node's NOTES display file
  EXPECT_NE(readHostFile(node + "/RA.LOG").find("NOTES door started"), std::string::npos);
}

}  // namespace
}  // namespace kivo::testing
