// The sysop at a real terminal: keys typed into tmux reach the door through the presenter,
// and the status rows it draws are read back from tmux's screen.

#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "nodefiles/node_builder.h"
#include "session/exit_info_record.h"
#include "support/child_process.h"
#include "support/tmux_pane.h"

namespace kivo::testing {
namespace {

using namespace std::chrono_literals;

// Polls of the screen while waiting for one change, and the pause between two.
constexpr int screenPolls = 100;
constexpr int startPolls = 200;  // the door's first screen, under a loaded machine
constexpr int pollPauseMs = 30;

// What a status row must show: `text` starting at `column` (counted from 0).
struct Field {
  std::size_t column;
  std::string text;
};
using RowFields = std::vector<Field>;

bool rowShows(const std::string& row, const RowFields& fields) {
  for (const Field& field : fields) {
    if (row.size() < field.column + field.text.size() ||
        row.compare(field.column, field.text.size(), field.text) != 0)
      return false;
  }
  return true;
}

// The door in a terminal of its own, 80 x 25.
class TmuxDoor {
 public:
  explicit TmuxDoor(const std::string& nodeDirectory)
      : node_(nodeDirectory), pane_(nodeDirectory) {}

  bool start() {
    return pane_.start("KIVO_DRIVE_C=\"$1\" \"$2\"", {node_, STATUS_DOOR_BINARY}, 80, 25);
  }

  void send(const std::string& key) { pane_.send(key); }

  // Rows 24 and 25 as tmux shows them, filled out to the screen's width (tmux drops
  // trailing blanks).
  std::pair<std::string, std::string> statusRows() {
    const std::string text = pane_.screen(23, 24);
    const std::size_t end = text.find('\n');
    std::string first = text.substr(0, end);
    std::string second = end == std::string::npos ? "" : text.substr(end + 1);
    if (!second.empty() && second.back() == '\n') second.pop_back();
    first.resize(std::max<std::size_t>(first.size(), 80), ' ');
    second.resize(std::max<std::size_t>(second.size(), 80), ' ');
    return {first, second};
  }

  // Waits a bounded while for both rows to show their fields; answers what they showed last.
  ::testing::AssertionResult waitForRows(const RowFields& first, const RowFields& second,
                                         int polls = screenPolls) {
    std::pair<std::string, std::string> rows;
    for (int poll = 0; poll < polls; ++poll) {
      rows = statusRows();
      if (rowShows(rows.first, first) && rowShows(rows.second, second))
        return ::testing::AssertionSuccess();
      ::poll(nullptr, 0, pollPauseMs);
    }
    return ::testing::AssertionFailure()
           << "row 24: \"" << rows.first << "\"\nrow 25: \"" << rows.second << "\"";
  }

  // The door's exit code, once it has ended.
  std::optional<int> waitForExit() { return pane_.waitForExit(screenPolls); }

 private:
  std::string node_;
  TmuxPane pane_;
};

class SysopKeysUnderTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(tmuxProgram)) GTEST_SKIP() << "tmux is not installed";
    nodefiles::NodeOptions options;
    options.baudRate = 0;
    options.systemPath = "C:\\";
    nodefiles::writeNode(nodefiles::buildNode(options), node.path());
  }
  ExitInfoRecord exitInfoAfter() {
    const std::string bytes = readHostFile(node.path() + "/EXITINFO.BBS");
    ExitInfoRecord record;
    if (bytes.size() == record.bytes.size())
      std::copy(bytes.begin(), bytes.end(), record.bytes.begin());
    return record;
  }
  TempDirectory node;
};

const RowFields pageOneFirst = {{0, "John Doe of Springfield at 0 bps "}, {69, "[Line: 1]"}};
const RowFields helpHint = {{69, "[F9]=Help"}};
const RowFields blank = {{0, std::string(80, ' ')}};

RowFields pageOneSecond(const std::string& security, const std::string& minutes) {
  return {{0, "Security: " + security},
          {16, "Time: " + minutes + " mins "},
          {43, "[ANSI]"},
          {69, "[F9]=Help"}};
}

TEST_F(SysopKeysUnderTmux, FunctionKeysSwitchPagesAndHotKeysActOnTheStatusRows) {
  TmuxDoor door(node.path());
  ASSERT_TRUE(door.start());
  ASSERT_TRUE(door.waitForRows(pageOneFirst, pageOneSecond("100  ", "60"), startPolls));

  struct PageKey {
    std::string key;
    RowFields first;
    RowFields second;
  };
  const std::vector<PageKey> pages = {
      {"F2",
       {{0, "Voice#: 555-0199      Last Call    : 21:30 on 14-Mar-94  First Call : 02-Jan-93"}},
       {{0, "Data #: 555-0100      Times Called : 27        Age : "},
        {58, "Birthdate : 04-Jul-70"}}},
      {"F3",
       {{0, "UpLoads: 312k, 3 files          Downloads: 1480k, 9 files"}},
       {{0, "Flags: (A):X------X  (B):--------  (C):--------  (D):--------"}}},
      {"F4",
       {{0, "Last Caller: Jane Smith    Total System Calls : 1234 "}, {67, "[Time:"}},
       {{0, "Next Event: none, errlvl: 0, Com: Sample caller"}}},
      {"F5",
       {{0, "Msgs posted    : 12          Highread : 40 "}, {67, "Group : 1"}},
       {{0, "Netmail credit : 100         Handle   : Johnny"}}},
      {"F9",
       {{0, "F1-F9 pages F10 off  Alt-Q quit  Alt-H hang up  Alt-L lock  Alt-J shell"}},
       {{0, "Alt-S level Alt-O paging Alt-N next Alt-G noise Alt-F1..F10 run Up/Down +-1 min"}}},
      {"F1", pageOneFirst, pageOneSecond("100  ", "60")},
  };
  for (const PageKey& page : pages) {
    SCOPED_TRACE(page.key);
    door.send(page.key);
    EXPECT_TRUE(door.waitForRows(page.first, page.second));
  }

  // F10 clears both rows.
  door.send("F10");
  EXPECT_TRUE(door.waitForRows(blank, blank));
  door.send("F1");
  EXPECT_TRUE(door.waitForRows(pageOneFirst, pageOneSecond("100  ", "60")));

  // Up gives a minute and Down takes it back, on page 1 as they happen.
  door.send("Up");
  EXPECT_TRUE(door.waitForRows(pageOneFirst, pageOneSecond("100  ", "61")));
  door.send("Up");
  EXPECT_TRUE(door.waitForRows(pageOneFirst, pageOneSecond("100  ", "62")));
  door.send("Down");
  EXPECT_TRUE(door.waitForRows(pageOneFirst, pageOneSecond("100  ", "61")));

  // Alt-N marks the sysop as next on, and takes the mark away again.
  door.send("M-n");
  EXPECT_TRUE(
      door.waitForRows(pageOneFirst, {{0, "Security: 100   Time: 61 mins "}, {38, "[SN] [ANSI]"}}));
  door.send("M-n");
  EXPECT_TRUE(
      door.waitForRows(pageOneFirst, {{0, "Security: 100   Time: 61 mins "}, {38, "     [ANSI]"}}));

  // Alt-O asks for the paging mode on the status rows; "O" turns paging off.
  door.send("M-o");
  EXPECT_TRUE(door.waitForRows({{0, "Paging options: Paging Hours/Off/oN. (H/O/N)"}}, blank));
  door.send("o");
  EXPECT_TRUE(door.waitForRows({{58, "[PAGE OFF]"}, {69, "[Line: 1]"}}, helpHint));
  door.send("M-o");
  EXPECT_TRUE(door.waitForRows({{0, "Paging options: "}}, blank));
  door.send("n");
  EXPECT_TRUE(door.waitForRows({{58, "[PAGE ON] "}, {69, "[Line: 1]"}}, helpHint));

  // Alt-S takes the new level digit by digit.
  door.send("M-s");
  EXPECT_TRUE(door.waitForRows({{0, "Enter new security: 100_"}}, blank));
  door.send("2");
  EXPECT_TRUE(door.waitForRows({{0, "Enter new security: 2_"}}, blank));
  door.send("5");
  door.send("0");
  EXPECT_TRUE(door.waitForRows({{0, "Enter new security: 250_"}}, blank));
  door.send("Enter");
  EXPECT_TRUE(door.waitForRows(pageOneFirst, {{0, "Security: 250   Time: "}, {69, "[F9]=Help"}}));

  // Enter at the door's own prompt ends it in order.
  door.send("Enter");
  EXPECT_EQ(door.waitForExit(), 0);
  const ExitInfoRecord after = exitInfoAfter();
  EXPECT_EQ(after.securityLevel(), 250);
  EXPECT_EQ(after.sysopNext(), 0);
}

}  // namespace
}  // namespace kivo::testing
