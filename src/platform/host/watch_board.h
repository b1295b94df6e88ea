#pragma once
// The sysop's board of every watched door: one row per node with who is on, for how long,
// over what, and the top text line of the node's screen; and the same as JSON for scripts.
// Built only from what the doors send their watchers.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/watch_protocol.h"

namespace kivo::platform::host::watch {

struct BoardEntry {
  std::string socketName;  // kivo-<pid>-<random>.sock
  Hello hello;
  std::optional<Status> status;  // nothing from a door that sends none
  std::string topLine;           // CP437, see topLineOf
};

// The first row of the screen with any text on it, without the blanks around the text.
std::string topLineOf(const ScreenImage& image);

// By node number (unknown ones last), then by socket name.
void sortBoard(std::vector<BoardEntry>& entries);

// The board as `height` lines of exactly `width` CP437 bytes: a title, the column heads, the
// rows (scrolled so that the selected one shows, and marked ">"), a line of keys. Laid out for
// 80 columns or more; a narrower terminal sees the left part.
struct BoardView {
  std::vector<std::string> lines;
  int selectedLine = -1;  // the line of the selected row, -1 when none shows
};
inline constexpr int boardMinimumWidth = 80;
BoardView renderBoard(const std::vector<BoardEntry>& entries, std::size_t selected, int width,
                      int height, const std::string& directory);

// "[{...}, ...]": one object per entry, its texts as UTF-8.
std::string boardJson(const std::vector<BoardEntry>& entries);

}  // namespace kivo::platform::host::watch
