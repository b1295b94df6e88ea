/*
 * Checks how a list of nodes becomes text, without sockets or a terminal. The helpers build
 * entries with predictable values, which go to renderBoard for the terminal's lines, to boardJson
 * for the JSON text or to sortBoard for the order. An entry without a status stands for a door
 * that sends none, and one with an empty status for a door that has not read its caller yet; the
 * two must look different. topLineOf is tested apart, on a screen image.
 */
#include "platform/host/watch_board.h"

#include <gtest/gtest.h>

#include "platform/text_screen.h"

namespace kivo::platform::host::watch {
namespace {

// All values follow from the node: 12 gives pid 112, "/bbs/node12" and "kivo-112-00000002.sock".
// Only the last digit goes into the name's second part, which keeps it at eight digits.
BoardEntry entryOf(std::uint8_t node, std::optional<Status> status,
                   std::string topLine = "Main menu") {
  BoardEntry entry;
  entry.socketName =
      "kivo-" + std::to_string(100 + node) + "-0000000" + std::to_string(node % 10) + ".sock";
  entry.hello = {static_cast<std::uint32_t>(100 + node), node, "/bbs/node" + std::to_string(node)};
  entry.status = std::move(status);
  entry.topLine = std::move(topLine);
  return entry;
}

// The first field is true because the caller is known, idle counts seconds, and the door is
// "vexlum" in each status made here.
Status caller(std::string name, std::string handle, std::uint16_t minutes = 60,
              std::uint16_t idle = 0, bool chat = false, std::string link = "telnet") {
  return {true, chat, minutes, idle, std::move(name), std::move(handle), "vexlum", std::move(link)};
}

TEST(WatchBoard, ARowShowsTheNodeTheCallerTheDoorTheTimesTheLinkAndTheTopLine) {
  struct Case {
    const char* name;
    BoardEntry entry;
    std::string row;  // the 80 columns of the row, unselected
  };
  // At 80 columns the name has 20, starting at column 5 counted from 0, and the top line starts at
  // 53. For pid 105 the 13 blanks fill up the name, 1 parts it from the next column and 27 stand
  // for door, times and link. Idle time changes its form at an hour: 75 seconds are 1:15, 3661 are
  // 1h01.
  const std::vector<Case> cases = {
      {"name and alias", entryOf(1, caller("John Doe", "Johnny", 60, 75)),
       "   1 John Doe (Johnny)    vexlum    60m  1:15 telnet Main menu"},
      {"alias the same as the name", entryOf(12, caller("Sysop", "Sysop", 5, 3600 + 61)),
       "  12 Sysop                vexlum     5m  1h01 telnet Main menu"},
      {"wants chat", entryOf(3, caller("Jane Roe", "", 9, 0, true, "serial")),
       "   3 Jane Roe             vexlum     9m  0:00 serial [WANTS CHAT] Main menu"},
      {"the door has not read its caller yet", entryOf(4, Status{}, ""), "   4 (starting)"},
      {"a door that sends no status", entryOf(5, std::nullopt, "Welcome"),
       "   5 pid 105" + std::string(13 + 1 + 27, ' ') + "Welcome"},
      {"long texts cut at their columns",
       entryOf(255, caller("Bartholomew Fitzgerald-Smythe", "Bart", 999, 59, true, "telnet")),
       " 255 Bartholomew Fitzgera vexlum   999m  0:59 telnet [WANTS CHAT] Main menu"},
  };
  for (const auto& [name, entry, expected] : cases) {
    SCOPED_TRACE(name);
    const BoardView view = renderBoard({entry}, 1, 80, 25, "/run/kivo");
    ASSERT_EQ(view.lines.size(), 25u);
    std::string row = expected;
    row.resize(80, ' ');
    EXPECT_EQ(view.lines[2], row);
  }
}

TEST(WatchBoard, EveryLineFitsTheTerminalAndTheSelectedRowStaysInView) {
  std::vector<BoardEntry> entries;
  for (std::uint8_t node = 1; node <= 50; ++node)
    entries.push_back(entryOf(node, caller("Caller " + std::to_string(node), "", 60, 0, false),
                              std::string(200, '#')));
  struct Case {
    int width, height;
    std::size_t selected;
    int selectedLine;
    std::string firstRowStart;
  };
  const std::vector<Case> cases = {
      {80, 25, 0, 2, ">  1 Caller 1 "},
      {80, 25, 21, 23, "   1 Caller 1 "},  // the 22nd row is the last that fits under the top
      {80, 25, 22, 23, "   2 Caller 2 "},
      {80, 25, 49, 23, "  29 Caller 29 "},
      {132, 50, 49, 48, "   4 Caller 4 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " row " +
                 std::to_string(c.selected));
    const BoardView view = renderBoard(entries, c.selected, c.width, c.height, "/run/kivo");
    ASSERT_EQ(view.lines.size(), static_cast<std::size_t>(c.height));
    // Both short and over-long texts must end at the exact width; the entries carry 200 '#' to
    // force a cut.
    for (const std::string& line : view.lines)
      EXPECT_EQ(line.size(), static_cast<std::size_t>(c.width));
    EXPECT_EQ(view.lines[0].substr(0, 31), "kivo-watch: 50 nodes in /run/ki");
    EXPECT_EQ(view.selectedLine, c.selectedLine);
    EXPECT_EQ(view.lines[static_cast<std::size_t>(c.selectedLine)][0], '>');
    EXPECT_EQ(view.lines[2].substr(0, c.firstRowStart.size()), c.firstRowStart);
    EXPECT_EQ(view.lines.back().substr(0, 13), "Up/Down pick ");
  }
  // A wider terminal gives the caller's name and the screen's line more room.
  const BoardView wide = renderBoard(
      {entryOf(1, caller(std::string(40, 'n'), "", 1), std::string(100, 's'))}, 0, 132, 25, "/d");
  EXPECT_EQ(wide.lines[2], ">  1 " + std::string(37, 'n') + " vexlum     1m  0:00 telnet " +
                               std::string(132 - 70, 's'));
}

TEST(WatchBoard, TheTopLineIsTheFirstRowWithTextWithoutItsBlanks) {
  ScreenImage image;
  // Cells alternate glyph and attribute, so only the even offsets are blanked.
  for (std::size_t at = 0; at < image.cells.size(); at += 2) image.cells[at] = ' ';
  EXPECT_EQ(topLineOf(image), "");
  const std::string text = "\x01 Hello  there \xDB";
  const std::size_t row = 3;
  for (std::size_t i = 0; i < text.size(); ++i)
    image.cells[row * TextScreen::bytesPerRow + (10 + i) * 2] = static_cast<std::uint8_t>(text[i]);
  // Text further down must not be taken once a row has been found.
  image.cells[(row + 2) * TextScreen::bytesPerRow] = 'x';
  EXPECT_EQ(topLineOf(image), text);
}

TEST(WatchBoard, TheJsonHoldsEveryNodeWithItsTextsAsUtf8) {
  // 0x94 is a code page 437 letter that becomes two bytes of UTF-8, and the quotes and the
  // backslash need escapes in JSON.
  auto chat = entryOf(2, caller("J\x94rg \"Q\\\"", "", 7, 8, true, "stdio"), "\xC9\xCD menu");
  // Without a status the fields are null, which a reader can tell from an empty alias.
  const auto silent = entryOf(3, std::nullopt, "");
  EXPECT_EQ(boardJson({}), "[]\n");
  EXPECT_EQ(boardJson({chat, silent}),
            "[\n"
            "  {\"node\": 2, \"pid\": 102, \"socket\": \"kivo-102-00000002.sock\", \"directory\": "
            "\"/bbs/node2\", \"started\": true, \"name\": \"J\xC3\xB6rg \\\"Q\\\\\\\"\", "
            "\"alias\": \"\", \"door\": \"vexlum\", \"link\": \"stdio\", \"minutesLeft\": 7, "
            "\"idleSeconds\": 8, \"wantsChat\": true, \"screen\": \"\xE2\x95\x94\xE2\x95\x90 "
            "menu\"},\n"
            "  {\"node\": 3, \"pid\": 103, \"socket\": \"kivo-103-00000003.sock\", \"directory\": "
            "\"/bbs/node3\", \"started\": null, \"name\": null, \"alias\": null, \"door\": null, "
            "\"link\": null, \"minutesLeft\": null, \"idleSeconds\": null, \"wantsChat\": null, "
            "\"screen\": \"\"}\n"
            "]\n");
}

// Order is by number, so 2 comes before 10; node 0 counts as unknown and goes last.
TEST(WatchBoard, NodesAreInTheirOrderAndUnknownOnesLast) {
  std::vector<BoardEntry> entries = {entryOf(0, Status{}), entryOf(10, Status{}),
                                     entryOf(2, Status{})};
  sortBoard(entries);
  EXPECT_EQ(entries[0].hello.nodeNumber, 2);
  EXPECT_EQ(entries[1].hello.nodeNumber, 10);
  EXPECT_EQ(entries[2].hello.nodeNumber, 0);
}

}  // namespace
}  // namespace kivo::platform::host::watch
