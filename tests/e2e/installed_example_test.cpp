// The example door installed beside the guide, built by a door author's own CMake project
// against the installed kivo package with no language level of its own, its tests on the
// simulated platform run, then the door run from the install prefix: on a copy of the installed
// sample node in a terminal, as a sysop tries a door, and headless to a telnet caller with the
// sysop chatting from a watcher.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <utility>
#include <vector>

#include "nodefiles/node_builder.h"
#include "platform/host/watch_client.h"
#include "platform/text_screen.h"
#include "support/caller_line.h"
#include "support/child_process.h"
#include "support/gauge_session.h"
#include "support/installed_kit.h"
#include "support/watched_node.h"

namespace kivo::testing {
namespace {

using namespace std::chrono_literals;
using platform::host::WatchClient;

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

// A node for a caller on COM1 at 38400 bps, made by the installed ranode as a sysop makes one.
::testing::AssertionResult remoteNodeMade(const InstalledKit& kit, const TempDirectory& work,
                                          const std::string& node) {
  const std::string log = work.path() + "/ranode.log";
  if (runCommand(
          "'" + kit.program("ranode") + "' make '" + node + "' --com 1 --baud 38400 --log RA.LOG",
          log) == 0)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << readHostFile(log);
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
  ASSERT_TRUE(door.readUntil("Back to the BBS", 20s)) << door.output();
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
  ASSERT_TRUE(remoteNodeMade(kit, work, node));
  DoorLine line(Link::fd, true);
  ASSERT_TRUE(line.start({example.door, {}, node, {}}));
  CallerEnd& caller = line.caller();
  ASSERT_TRUE(caller.readUntil("Back to the BBS", 20s)) << caller.received();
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

// Whether a row of the watcher's screen holds `text`, waiting up to 20 s for the door's updates.
bool watcherShows(WatchClient& watcher, const std::string& text) {
  const auto shown = [&] {
    for (int row = 0; row < platform::TextScreen::rows; ++row)
      if (watchedRow(watcher.screen(), row).find(text) != std::string::npos) return true;
    return false;
  };
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!shown() && std::chrono::steady_clock::now() < deadline && watcher.waitAndUpdate(1000)) {
  }
  return shown();
}

// The example door served headless to a telnet caller; the sysop attaches with the watch
// socket, breaks in with Alt-C, a line goes each way, and Esc ends the chat.
TEST(InstalledExample, TheSysopChatsWithATelnetCallerFromAWatcher) {
  const BuiltExample& example = builtExample();
  ASSERT_EQ(example.error, "");
  TempDirectory node, watchDir;
  nodefiles::writeNode(nodefiles::buildNode(remoteCallerNode()), node.path());
  DoorLine line(Link::fd, true);
  ASSERT_TRUE(line.start(
      {example.door,
       {},
       node.path(),
       {{"KIVO_SCREEN", "none"}, {"KIVO_DRIVE_C", node.path()}, {"KIVO_WATCH", watchDir.path()}}}));
  CallerEnd& caller = line.caller();
  ASSERT_TRUE(caller.readUntil("Back to the BBS", 20s)) << caller.received();
  // The door listens from its first moment on its own socket there.
  std::string socket;
  for (const auto& entry : std::filesystem::directory_iterator(watchDir.path()))
    if (entry.path().extension() == ".sock") socket = entry.path().string();
  ASSERT_NE(socket, "");
  std::string error;
  auto sysop = WatchClient::connect(socket, error);
  ASSERT_TRUE(sysop) << error;
  ASSERT_TRUE(watcherShows(*sysop, "Back to the BBS"));

  const std::size_t before = caller.received().size();
  ASSERT_TRUE(sysop->sendKeys(std::vector<std::uint8_t>{0, 46}));  // Alt-C
  ASSERT_TRUE(caller.readUntil("for a chat:\r\n\r\n", 20s, before)) << caller.received();
  const std::string hello = "Hi Jo\r";
  ASSERT_TRUE(sysop->sendKeys(std::vector<std::uint8_t>(hello.begin(), hello.end())));
  ASSERT_TRUE(caller.readUntil("Hi Jo\r\n", 20s, before)) << caller.received();
  caller.send("Hello sysop" + line.enter());
  ASSERT_TRUE(watcherShows(*sysop, "Hello sysop"));
  ASSERT_TRUE(sysop->sendKeys(std::vector<std::uint8_t>{27}));  // Esc
  ASSERT_TRUE(caller.readUntil("chat mode ended\r\n", 20s, before)) << caller.received();
  caller.send("q");
  EXPECT_EQ(line.door().waitForExit(20s), 0);

  // Both lines in their own colours on the caller's ANSI screen, the menu's light grey after it.
  EXPECT_EQ(withoutTelnetCommands(caller.received().substr(before)),
            "\r\n\x1B[1;33mSysop breaking in for a chat:\r\n\r\nHi Jo\r\n\x1B[36mHello "
            "sysop\r\n\x1B[33mSysop chat mode ended\r\n\x1B[0m");
  EXPECT_TRUE(watcherShows(*sysop, "Sysop chat mode ended"));
  EXPECT_EQ(exitInfoFrom(readHostFile(node.path() + "/EXITINFO.BBS")).minutesLeft(), 60);
}

// A caller on a telnet line moves the menu's bar with a terminal's cursor keys and chooses
// with Enter: a note left, then back to the BBS.
TEST(InstalledExample, ATelnetCallerChoosesFromTheMenuWithTheCursorKeys) {
  const InstalledKit& kit = installedKit();
  const BuiltExample& example = builtExample();
  ASSERT_EQ(example.error, "");
  TempDirectory work;
  const std::string node = work.path() + "/node1";
  ASSERT_TRUE(remoteNodeMade(kit, work, node));
  DoorLine line(Link::fd, true);
  ASSERT_TRUE(line.start({example.door, {}, node, {}}));
  CallerEnd& caller = line.caller();
  const std::string bar = "\x1b[1;33;44m";  // yellow on blue
  const std::string down = "\x1b[B";
  const std::string up = "\x1b[A";
  auto sendThenSee = [&caller](const std::string& keys, const std::string& shown) {
    const std::size_t from = caller.received().size();
    caller.send(keys);
    return caller.readUntil(shown, 20s, from);
  };
  ASSERT_TRUE(caller.readUntil("Q Back to the BBS", 20s)) << caller.received();
  ASSERT_TRUE(sendThenSee(down, bar + "Q Back to the BBS")) << caller.received();
  ASSERT_TRUE(sendThenSee(up, bar + "N Leave a note for the sysop")) << caller.received();
  ASSERT_TRUE(sendThenSee(line.enter(), "Your note for the sysop")) << caller.received();
  ASSERT_TRUE(sendThenSee("Hello sysop" + line.enter(), "Q Back to the BBS")) << caller.received();
  ASSERT_TRUE(sendThenSee(down, bar + "Q Back to the BBS")) << caller.received();
  caller.send(line.enter());
  EXPECT_EQ(line.door().waitForExit(20s), 0);
  EXPECT_EQ(readHostFile(node + "/NOTES.TXT"), "John Doe: Hello sysop\r\n");
}

// A door of a door author's own, with a header core/text.h of its own on its include path and
// the kit from <kivo/kivo.h> alone, built against the package and run on the sample node: the
// kit's headers reach only their own, and the door its own.
TEST(InstalledExample, ADoorsOwnCoreTextHeaderStandsBesideTheKits) {
  const InstalledKit& kit = installedKit();
  ASSERT_EQ(kit.error, "");
  TempDirectory work;
  const std::string source = work.path() + "/greeter";
  std::filesystem::create_directories(source + "/core");
  std::ofstream(source + "/CMakeLists.txt") << R"(cmake_minimum_required(VERSION 3.25)
project(greeter LANGUAGES CXX)
find_package(kivo 3 REQUIRED)
add_executable(greeter main.cpp)
target_include_directories(greeter PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(greeter PRIVATE kivo::kivo kivo::host)
)";
  // Nothing like the kit's: were the kit to include it, its Text would be missing.
  std::ofstream(source + "/core/text.h") << R"(#pragma once
namespace greeter {
inline const char* greeting() { return "Welcome"; }
}
)";
  std::ofstream(source + "/main.cpp") << R"(#include <kivo/kivo.h>

#include "core/text.h"

void door() {
  kivo::startProgram();
  kivo::startSession();
  const kivo::Caller caller = kivo::caller();
  kivo::printLine("{}, {}: level {}, {} minutes, node {}", greeter::greeting(), caller.name(),
                  caller.securityLevel(), caller.minutesLeft(), caller.node());
  caller.setMinutesLeft(7);
  kivo::halt(0);
}

int main() {
  auto host = kivo::platform::host::HostPlatform::create();
  kivo::platform::install(host.get());
  const int exitCode = kivo::runProgram(door);
  host->shutdown();
  return exitCode;
}
)";
  const std::string build = work.path() + "/build";
  const std::string log = work.path() + "/build.log";
  ASSERT_EQ(runCommand(std::string("'") + KIVO_CMAKE + "' -S '" + source + "' -B '" + build +
                           "' -G '" + KIVO_CMAKE_GENERATOR + "' -DCMAKE_CXX_COMPILER='" +
                           KIVO_CXX_COMPILER + "' -DCMAKE_PREFIX_PATH='" + kit.prefix + "'",
                       log),
            0)
      << readHostFile(log);
  ASSERT_EQ(runCommand(std::string("'") + KIVO_CMAKE + "' --build '" + build + "'", log), 0)
      << readHostFile(log);

  const std::string node = work.path() + "/node";
  copySampleNode(kit, node);
  ChildProcess door({build + "/greeter", {}, node, {{"KIVO_DRIVE_C", node}}, -1, true});
  ASSERT_TRUE(door.readUntil("node", 20s)) << door.output();
  EXPECT_EQ(door.waitForExit(20s), 0);
  EXPECT_NE(door.output().find("Welcome, John Doe: level "), std::string::npos) << door.output();
  const std::string exitInfo = readHostFile(node + "/EXITINFO.BBS");
  ASSERT_GT(exitInfo.size(), 1294u);
  EXPECT_EQ(static_cast<unsigned char>(exitInfo[1293]), 7);  // the minutes the door left
  EXPECT_EQ(exitInfo[1294], 0);
}

// A door includes <kivo/kivo.h> and the headers it names, its tests <kivo/sim.h>; the Linux
// platform's insides stay out.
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
  EXPECT_TRUE(fs::is_regular_file(include / "sim.h"));
  // The kit's headers reach one another under kivo/, never by a path a door's own could match.
  for (const auto& entry : fs::recursive_directory_iterator(include)) {
    if (!entry.is_regular_file()) continue;
    const std::string text = readHostFile(entry.path().string());
    EXPECT_EQ(text.find("#include \""), std::string::npos) << entry.path();
  }
  const std::string guide = readHostFile(kit.prefix + "/share/doc/kivo/door-guide.md");
  EXPECT_NE(guide.find("editLine"), std::string::npos);
  EXPECT_NE(guide.find("## Every public call"), std::string::npos);
  // The README points sysops to the reference of every setting as well.
  const std::string reference = readHostFile(kit.prefix + "/share/doc/kivo/reference.md");
  EXPECT_NE(reference.find("KIVO_WATCH"), std::string::npos);
  EXPECT_TRUE(fs::is_regular_file(fs::path(kit.prefix) /
                                  "share/doc/kivo/examples/notes_door/notes_door_test.cpp"));
}

// The kit reads the drop file for the door: no kivo-run, no node files, and the door answers
// the kit's command line with its own name.
TEST(InstalledExample, RunsFromADoor32SysOverStdioLocallyAndAnswersHelpWithItsName) {
  const InstalledKit& kit = installedKit();
  ASSERT_EQ(kit.error, "");
  const BuiltExample& example = builtExample();
  ASSERT_EQ(example.error, "");
  const std::string& notes = example.door;
  TempDirectory work;

  TempDirectory empty;
  ChildProcess help({notes, {"--help"}, empty.path(), {}});
  help.readUntilClosed(20s);
  EXPECT_EQ(help.waitForExit(20s), 0);
  EXPECT_EQ(help.output().rfind("usage: notes [--dropfile PATH]", 0), 0u) << help.output();
  EXPECT_TRUE(std::filesystem::is_empty(empty.path()));

  // Synchronet's DOOR32.SYS for a Standard I/O door.
  const std::string door = work.path() + "/door";
  std::filesystem::create_directories(door + "/node2");
  const std::string drop = door + "/node2/DOOR32.SYS";
  const std::string before =
      "0\r\n-1\r\n38400\r\nSynchronet\r\n7\r\nJane Caller\r\nJaney\r\n50\r\n45\r\n1\r\n2\r\n";
  std::ofstream(drop, std::ios::binary) << before;
  struct stat made {};
  ASSERT_EQ(stat(drop.c_str(), &made), 0);
  SocketPair socket;
  ChildProcess::Options options{
      "/bin/sh",
      {"-c", "exec 0<&3 1>&3 3<&-; exec '" + notes + "' --dropfile node2/DOOR32.SYS --link stdio"},
      door,
      {{"KIVO_SCREEN", "none"}},
      socket.door};
  options.standardErrorFile = work.path() + "/errors.log";
  ChildProcess session(options);
  socket.closeDoorEnd();
  ASSERT_TRUE(socket.caller.readUntil("Back to the BBS", 20s)) << socket.caller.received();
  socket.caller.send("n");
  ASSERT_TRUE(socket.caller.readUntil("Your note for the sysop", 20s)) << socket.caller.received();
  socket.caller.send("Hi\r");
  ASSERT_TRUE(socket.caller.readUntil("Thank you", 20s)) << socket.caller.received();
  socket.caller.send("q");
  EXPECT_EQ(session.waitForExit(20s), 0);
  EXPECT_EQ(readHostFile(work.path() + "/errors.log"), "");

  EXPECT_EQ(readHostFile(door + "/NOTES.TXT"), "Jane Caller: Hi\r\n");
  // Written back as a new file under its name: the level and minutes as the door ended.
  struct stat after {};
  ASSERT_EQ(stat(drop.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, made.st_ino);
  EXPECT_EQ(readHostFile(drop), before);
  EXPECT_FALSE(std::filesystem::exists(door + "/node2/EXITINFO.BBS"));

  // A sysop's try on their own terminal, without BBS files.
  TempDirectory local;
  ChildProcess::Options tryIt{notes, {"--local", "--name", "Sid Sysop"}, local.path(), {}};
  tryIt.terminal = true;
  ChildProcess sysop(tryIt);
  ASSERT_TRUE(sysop.readUntil("Back to the BBS", 20s)) << sysop.output();
  write(sysop.stdinFd(), "n", 1);
  ASSERT_TRUE(sysop.readUntil("Your note for the sysop", 20s)) << sysop.output();
  write(sysop.stdinFd(), "Hello\r", 6);
  ASSERT_TRUE(sysop.readUntil("Thank you", 20s)) << sysop.output();
  write(sysop.stdinFd(), "q", 1);
  EXPECT_EQ(sysop.waitForExit(20s), 0);
  EXPECT_EQ(readHostFile(local.path() + "/NOTES.TXT"), "Sid Sysop: Hello\r\n");
}

}  // namespace
}  // namespace kivo::testing
