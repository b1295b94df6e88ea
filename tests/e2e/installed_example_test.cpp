// The example door installed beside the guide, built by a door author's own CMake project
// against the installed kivo package with no language level of its own, its tests on the
// simulated platform run, then the door run from the install prefix on a copy of the installed
// sample node in a terminal, as a sysop tries a door.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/caller_line.h"
#include "support/child_process.h"
#include "support/installed_kit.h"

namespace kivo::testing {
namespace {

using namespace std::chrono_literals;

// The example configured, built, tested and installed by its own CMake project, once per run.
struct BuiltExample {
  BuiltExample();
  TempDirectory work;
  std::string door;   // the installed program
  std::string error;  // the step that failed and its log; empty on success
};

std::string buildExample(const InstalledKit& kit, const std::string& work) {
  const std::string build = work + "/build";
  const std::string log = work + "/build.log";
  const std::string configure = std::string("'") + KIVO_CMAKE + "' -S '" + kit.prefix +
                                "/share/doc/kivo/examples/notes_door' -B '" + build + "' -G '" +
                                KIVO_CMAKE_GENERATOR + "' -DCMAKE_CXX_COMPILER='" +
                                KIVO_CXX_COMPILER + "' -DCMAKE_PREFIX_PATH='" + kit.prefix + "'";
  if (runCommand(configure, log) != 0) return "configure: " + readHostFile(log);
  if (runCommand(std::string("'") + KIVO_CMAKE + "' --build '" + build + "'", log) != 0)
    return "build: " + readHostFile(log);
  // The door's own tests, in virtual time on the simulated platform.
  if (runCommand("CTEST_OUTPUT_ON_FAILURE=1 '" + std::string(KIVO_CMAKE) + "' --build '" + build +
                     "' --target test",
                 log) != 0 ||
      readHostFile(log).find("100% tests passed") == std::string::npos)
    return "test: " + readHostFile(log);
  if (runCommand(std::string("'") + KIVO_CMAKE + "' --install '" + build + "' --prefix '" + work +
                     "/doors'",
                 log) != 0)
    return "install: " + readHostFile(log);
  return "";
}

BuiltExample::BuiltExample() : door(work.path() + "/doors/bin/notes") {
  const InstalledKit& kit = installedKit();
  error = kit.error.empty() ? buildExample(kit, work.path()) : kit.error;
}

const BuiltExample& builtExample() {
  static const BuiltExample example;
  return example;
}

TEST(InstalledExample, BuildsAgainstThePackageAndTakesANoteFromTheMenu) {
  const InstalledKit& kit = installedKit();
  ASSERT_EQ(kit.error, "");
  const BuiltExample& example = builtExample();
  ASSERT_EQ(example.error, "");
  TempDirectory work;
  const std::string node = work.path() + "/node";
  copySampleNode(kit, node);
  std::ofstream(node + "/NOTES.ANS", std::ios::binary) << "\x1b[1;33mToday's bulletin\x1b[0m\r\n";
  ChildProcess door({example.door,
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

// A telnet caller on PuTTY's keys: F2 (ESC [ 1 2 ~) and xterm's F2 (ESC O Q) at the menu choose
// nothing; the note is typed abcd, Backspace twice (DEL), Home, X, End, Delete, Enter.
TEST(InstalledExample, ACallersFunctionAndEditingKeysDoWhatTheirNamesSay) {
  const InstalledKit& kit = installedKit();
  ASSERT_EQ(kit.error, "");
  const BuiltExample& example = builtExample();
  ASSERT_EQ(example.error, "");
  TempDirectory work;
  const std::string node = work.path() + "/node";
  ASSERT_EQ(runCommand("'" + kit.program("ranode") + "' make '" + node +
                           "' --com 1 --baud 38400 --log RA.LOG",
                       work.path() + "/ranode.log"),
            0)
      << readHostFile(work.path() + "/ranode.log");
  DoorLine line(Link::fd, true);
  ASSERT_TRUE(line.start({example.door, {}, node, {}}));
  CallerEnd& caller = line.caller();
  ASSERT_TRUE(caller.readUntil("Your choice", 20s)) << caller.received();
  caller.send("\x1b[12~");
  caller.send("\x1bOQ");
  caller.send("n");
  ASSERT_TRUE(caller.readUntil("Your note for the sysop", 20s)) << caller.received();
  caller.send("abcd\x7f\x7f\x1b[1~X\x1b[4~\x1b[3~" + line.enter());
  ASSERT_TRUE(caller.readUntil("Thank you", 20s)) << caller.received();
  caller.send("q");
  EXPECT_EQ(line.door().waitForExit(20s), 0);
  const std::string notes = readHostFile(node + "/NOTES.TXT");
  EXPECT_NE(notes.find(": Xab\r\n"), std::string::npos) << notes;
}

// A door includes <kivo/kivo.h> and the headers it names; the Linux platform's insides stay out.
TEST(InstalledExample, ThePackageHoldsTheUmbrellaHeaderTheGuideAndNoPlatformInsides) {
  namespace fs = std::filesystem;
  const InstalledKit& kit = installedKit();
  ASSERT_EQ(kit.error, "");
  const fs::path include = fs::path(kit.prefix) / "include/kivo";
  EXPECT_TRUE(fs::is_regular_file(include / "kivo.h"));
  EXPECT_TRUE(fs::is_regular_file(include / "console/line_editor.h"));
  EXPECT_TRUE(fs::is_regular_file(include / "core/program_end.h"));
  EXPECT_TRUE(fs::is_regular_file(include / "state/session_state.h"));
  EXPECT_TRUE(fs::is_regular_file(include / "platform/sim/sim_modem.h"));
  std::vector<std::string> hostHeaders;
  for (const auto& entry : fs::directory_iterator(include / "platform/host"))
    hostHeaders.push_back(entry.path().filename().string());
  EXPECT_EQ(hostHeaders, std::vector<std::string>{"host_platform.h"});
  EXPECT_FALSE(fs::exists(include / "app"));
  const std::string guide = readHostFile(kit.prefix + "/share/doc/kivo/door-guide.md");
  EXPECT_NE(guide.find("editLine"), std::string::npos);
  // The README points sysops to the reference of every setting as well.
  const std::string reference = readHostFile(kit.prefix + "/share/doc/kivo/reference.md");
  EXPECT_NE(reference.find("KIVO_WATCH"), std::string::npos);
  EXPECT_TRUE(fs::is_regular_file(fs::path(kit.prefix) /
                                  "share/doc/kivo/examples/notes_door/notes_door_test.cpp"));
}

}  // namespace
}  // namespace kivo::testing
