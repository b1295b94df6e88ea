// The sysop's board of every node: three built doors under one watch directory, kivo-watch
// showing them in a real terminal (tmux), one picked with the arrow keys and watched, and the
// way back; and the same doors as JSON for scripts.

#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "nodefiles/node_builder.h"
#include "platform/host/watch_client.h"
#include "session/exit_info_record.h"
#include "support/child_process.h"
#include "support/tmux_pane.h"
#include "support/watched_node.h"

namespace kivo::testing {
namespace {

using namespace std::chrono_literals;

constexpr int screenPolls = 300;
constexpr int pollPauseMs = 30;
constexpr int waitMilliseconds = 20000;

// Waits a bounded while for the pane to show every one of `texts`.
::testing::AssertionResult waitFor(TmuxPane& pane, const std::vector<std::string>& texts) {
  std::string shown;
  for (int poll = 0; poll < screenPolls; ++poll) {
    shown = pane.screen();
    if (std::all_of(texts.begin(), texts.end(),
                    [&](const std::string& text) { return shown.find(text) != std::string::npos; }))
      return ::testing::AssertionSuccess();
    ::poll(nullptr, 0, pollPauseMs);
  }
  return ::testing::AssertionFailure() << "the pane shows:\n" << shown;
}

// The line of the pane that holds `text`, or nothing.
std::string lineWith(TmuxPane& pane, const std::string& text) {
  const std::string shown = pane.screen();
  const std::size_t at = shown.find(text);
  if (at == std::string::npos) return {};
  const std::size_t start = shown.rfind('\n', at);
  const std::size_t end = shown.find('\n', at);
  return shown.substr(start == std::string::npos ? 0 : start + 1,
                      end == std::string::npos ? std::string::npos : end - start - 1);
}

// Where a row's picture of the node's screen starts on an 80-column board.
constexpr std::size_t screenColumn = 53;

std::string trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \n") - first + 1);
}

struct Caller {
  std::uint8_t node;
  std::string name, handle;
  bool wantsChat;
  bool onStdio;  // a remote caller on the door's standard I/O, else a local session
};

const std::vector<Caller> callers = {{1, "John Doe", "Johnny", false, false},
                                     {2, "Jane Roe", "JR", false, false},
                                     {3, "Max Power", "Maxx", true, true}};

class BoardOfThreeDoors : public ::testing::Test {
 protected:
  void SetUp() override {
    for (std::size_t i = 0; i < callers.size(); ++i) {
      nodefiles::NodeOptions options;
      options.userName = callers[i].name;
      options.handle = callers[i].handle;
      options.nodeNumber = callers[i].node;
      options.systemPath = "C:\\";
      if (callers[i].onStdio) {
        options.baudRate = 38400;
        options.comPort = 1;
      }
      nodefiles::writeNode(nodefiles::buildNode(options), nodes[i].path());
      if (callers[i].wantsChat) setWantsChat(nodes[i].path() + "/EXITINFO.BBS");
      std::map<std::string, std::string> environment = {{"KIVO_SCREEN", "none"},
                                                        {"KIVO_WATCH", watchDir.path()},
                                                        {"KIVO_DRIVE_C", nodes[i].path()}};
      if (callers[i].onStdio) environment["KIVO_COM1"] = "stdio";
      doors.push_back(std::make_unique<ChildProcess>(
          ChildProcess::Options{VEXLUM_BINARY, {}, nodes[i].path(), environment}));
      ASSERT_TRUE(waitForEntry(watchDir.path(), "node" + std::to_string(callers[i].node), 20000));
    }
  }
  void TearDown() override {
    // Enter at each door's prompt ends it in order.
    for (const Caller& caller : callers) {
      std::string error;
      auto client = platform::host::WatchClient::connect(
          watchDir.path() + "/node" + std::to_string(caller.node), error);
      if (client) client->sendKeys(std::vector<std::uint8_t>{13});
      while (client && client->waitAndUpdate(waitMilliseconds)) {
      }
    }
    for (auto& door : doors) EXPECT_EQ(door->waitForExit(20s), 0);
  }
  static void setWantsChat(const std::string& path) {
    const std::string bytes = readHostFile(path);
    ExitInfoRecord record;
    ASSERT_EQ(bytes.size(), record.bytes.size());
    std::copy(bytes.begin(), bytes.end(), record.bytes.begin());
    record.wantsChat() = 1;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(record.bytes.data()),
               static_cast<std::streamsize>(record.bytes.size()));
  }

  TempDirectory watchDir;
  std::array<TempDirectory, 3> nodes;
  std::vector<std::unique_ptr<ChildProcess>> doors;
};

TEST_F(BoardOfThreeDoors, ShowsEveryNodeAttachesToThePickedOneAndComesBack) {
  if (!std::filesystem::exists(tmuxProgram)) GTEST_SKIP() << "tmux is not installed";
  TmuxPane pane;
  ASSERT_TRUE(pane.start("\"$1\" -d \"$2\"", {KIVO_WATCH_BINARY, watchDir.path()}, 80, 25));
  ASSERT_TRUE(waitFor(pane, {"kivo-watch: 3 nodes in " + watchDir.path(), "John Doe (Johnny)",
                             "Jane Roe (JR)", "Max Power (Maxx)"}));
  // Each row: the node, the caller, the door, the minutes left, the link, the top line.
  for (const Caller& caller : callers) {
    const std::string row = lineWith(pane, caller.name);
    SCOPED_TRACE(row);
    EXPECT_EQ(row.substr(0, 4), (caller.node == 1 ? ">  " : "   ") + std::to_string(caller.node));
    EXPECT_NE(row.find("vexlum"), std::string::npos);
    EXPECT_NE(row.find(" 60m "), std::string::npos);
    EXPECT_NE(row.find(caller.onStdio ? " stdio " : " local "), std::string::npos);
    EXPECT_EQ(row.find("[WANTS CHAT]") != std::string::npos, caller.wantsChat);
    EXPECT_LE(row.size(), 80u);
  }

  pane.send("Down");
  ASSERT_TRUE(waitFor(pane, {">  2 Jane Roe"}));
  const std::string pictured = trimmed(lineWith(pane, "Jane Roe").substr(screenColumn));
  ASSERT_FALSE(pictured.empty());
  pane.send("Enter");
  // Node 2's own screen: its caller's alias and prompt, and on top the line its row pictured.
  ASSERT_TRUE(waitFor(pane, {"JR", "PReSS eNTeR"}));
  const std::string attached = pane.screen();
  EXPECT_EQ(attached.find("kivo-watch: 3 nodes"), std::string::npos);
  EXPECT_EQ(attached.find("Johnny"), std::string::npos);
  EXPECT_EQ(trimmed(attached.substr(0, attached.find('\n', attached.find_first_not_of(" \n")))),
            pictured);

  pane.send("C-]");
  ASSERT_TRUE(waitFor(pane, {"kivo-watch: 3 nodes in", ">  2 Jane Roe", "   3 Max Power"}));
  pane.send("Up");
  ASSERT_TRUE(waitFor(pane, {">  1 John Doe"}));
  pane.send("q");
  EXPECT_EQ(pane.waitForExit(screenPolls), 0);
}

TEST_F(BoardOfThreeDoors, ListsEveryNodeAsJson) {
  // Parsed by Python's own JSON reader: the names and nodes as the doors sent them.
  const std::string script =
      "import json, sys\n"
      "for o in json.load(sys.stdin):\n"
      "  print(o['node'], o['name'], '|', o['alias'], '|', o['door'], o['link'], "
      "o['minutesLeft'], o['wantsChat'], o['screen'] != '')\n";
  ChildProcess list({"/bin/sh",
                     {"-c",
                      std::string(KIVO_WATCH_BINARY) + " -d " + watchDir.path() +
                          " --list --json | python3 -c \"$1\"",
                      "sh", script},
                     watchDir.path(),
                     {}});
  list.readUntilClosed(20s);
  EXPECT_EQ(list.waitForExit(20s), 0);
  EXPECT_EQ(list.output(),
            "1 John Doe | Johnny | vexlum local 60 False True\n"
            "2 Jane Roe | JR | vexlum local 60 False True\n"
            "3 Max Power | Maxx | vexlum stdio 60 True True\n");
}

}  // namespace
}  // namespace kivo::testing
