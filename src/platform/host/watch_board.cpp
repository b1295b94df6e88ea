#include "platform/host/watch_board.h"

#include <algorithm>
#include <cstdio>

#include "platform/cp437.h"
#include "platform/text_screen.h"

namespace kivo::platform::host::watch {

namespace {

// The columns after the marker and node: caller, door, minutes left, idle, link; the screen's
// line takes the rest. The caller's column grows with a wider terminal.
constexpr int nodeWidth = 4;  // ">" and up to three digits
constexpr int callerWidth80 = 20;
constexpr int doorWidth = 8;
constexpr int leftWidth = 4;
constexpr int idleWidth = 5;
constexpr int linkWidth = 6;
constexpr char wantsChatMark[] = "[WANTS CHAT]";
constexpr int headLines = 2, footLines = 1;

bool blank(std::uint8_t c) {
  return c == ' ' || c == 0 || c == 0xFF;
}

// `text` cut or padded with blanks to exactly `width` bytes.
std::string fit(const std::string& text, int width) {
  std::string out = text.substr(0, static_cast<std::size_t>(std::max(width, 0)));
  out.resize(static_cast<std::size_t>(std::max(width, 0)), ' ');
  return out;
}

std::string rightAligned(const std::string& text, int width) {
  if (static_cast<int>(text.size()) >= width) return fit(text, width);
  return std::string(static_cast<std::size_t>(width) - text.size(), ' ') + text;
}

std::string idleText(unsigned seconds) {
  char text[16];
  if (seconds < 3600)
    std::snprintf(text, sizeof text, "%u:%02u", seconds / 60, seconds % 60);
  else
    std::snprintf(text, sizeof text, "%uh%02u", seconds / 3600, seconds / 60 % 60);
  return text;
}

std::string callerOf(const BoardEntry& entry) {
  if (!entry.status) return "pid " + std::to_string(entry.hello.pid);
  if (!entry.status->started) return "(starting)";
  const Status& status = *entry.status;
  if (status.handle.empty() || status.handle == status.userName) return status.userName;
  return status.userName + " (" + status.handle + ")";
}

std::string rowOf(const BoardEntry& entry, bool selected, int width) {
  const int callerWidth = callerWidth80 + (width - boardMinimumWidth) / 3;
  const std::string node =
      entry.hello.nodeNumber > 0 ? std::to_string(entry.hello.nodeNumber) : "?";
  std::string row = (selected ? ">" : " ") + rightAligned(node, nodeWidth - 1) + " ";
  row += fit(callerOf(entry), callerWidth) + " ";
  std::string screen = entry.topLine;
  if (entry.status && entry.status->started) {
    const Status& status = *entry.status;
    row += fit(status.door, doorWidth) + " ";
    row += rightAligned(std::to_string(status.minutesLeft) + "m", leftWidth) + " ";
    row += rightAligned(idleText(status.idleSeconds), idleWidth) + " ";
    row += fit(status.link, linkWidth) + " ";
    if (status.wantsChat) screen = std::string(wantsChatMark) + " " + screen;
  } else {
    row += std::string(doorWidth + leftWidth + idleWidth + linkWidth + 4, ' ');
  }
  return fit(row + screen, width);
}

std::string headOf(int width) {
  const int callerWidth = callerWidth80 + (width - boardMinimumWidth) / 3;
  return fit(std::string("Node ") + fit("Caller (alias)", callerWidth) + " " +
                 fit("Door", doorWidth) + " " + rightAligned("Left", leftWidth) + " " +
                 rightAligned("Idle", idleWidth) + " " + fit("Link", linkWidth) + " Screen",
             width);
}

void appendJsonText(std::string& out, const std::string& utf8) {
  out += '"';
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  out += '"';
}

void appendJsonCp437(std::string& out, const std::string& cp437) {
  appendJsonText(out,
                 cp437ToUtf8(reinterpret_cast<const std::uint8_t*>(cp437.data()), cp437.size()));
}

}  // namespace

std::string topLineOf(const ScreenImage& image) {
  for (int row = 0; row < TextScreen::rows; ++row) {
    std::string text;
    for (int column = 0; column < TextScreen::columns; ++column)
      text += static_cast<char>(
          image.cells[static_cast<std::size_t>(row * TextScreen::bytesPerRow + column * 2)]);
    const auto first = std::find_if(text.begin(), text.end(),
                                    [](char c) { return !blank(static_cast<std::uint8_t>(c)); });
    if (first == text.end()) continue;
    const auto last = std::find_if(text.rbegin(), text.rend(), [](char c) {
                        return !blank(static_cast<std::uint8_t>(c));
                      }).base();
    return std::string(first, last);
  }
  return {};
}

void sortBoard(std::vector<BoardEntry>& entries) {
  std::sort(entries.begin(), entries.end(), [](const BoardEntry& a, const BoardEntry& b) {
    const int nodeA = a.hello.nodeNumber == 0 ? 256 : a.hello.nodeNumber;
    const int nodeB = b.hello.nodeNumber == 0 ? 256 : b.hello.nodeNumber;
    if (nodeA != nodeB) return nodeA < nodeB;
    return a.socketName < b.socketName;
  });
}

BoardView renderBoard(const std::vector<BoardEntry>& entries, std::size_t selected, int width,
                      int height, const std::string& directory) {
  // Laid out for at least the smallest terminal the board is for, then cut to this one.
  const int shownWidth = std::max(width, 1);
  width = std::max(width, boardMinimumWidth);
  height = std::max(height, headLines + footLines + 1);
  BoardView view;
  const std::string count =
      entries.size() == 1 ? "1 node" : std::to_string(entries.size()) + " nodes";
  view.lines.push_back(fit("kivo-watch: " + count + " in " + directory, width));
  view.lines.push_back(headOf(width));
  const auto room = static_cast<std::size_t>(height - headLines - footLines);
  // The selected row in view, as low as it may be.
  const std::size_t first = selected >= room ? selected - room + 1 : 0;
  for (std::size_t line = 0; line < room; ++line) {
    const std::size_t index = first + line;
    if (index >= entries.size()) {
      view.lines.push_back(std::string(static_cast<std::size_t>(width), ' '));
      continue;
    }
    if (index == selected) view.selectedLine = static_cast<int>(view.lines.size());
    view.lines.push_back(rowOf(entries[index], index == selected, width));
  }
  std::string keys = "Up/Down pick  Enter watch  Ctrl-] back to the board  q quit";
  if (entries.empty()) keys = "No node can be watched yet.  q quit";
  view.lines.push_back(fit(keys, width));
  for (std::string& line : view.lines) line.resize(static_cast<std::size_t>(shownWidth));
  return view;
}

std::string boardJson(const std::vector<BoardEntry>& entries) {
  std::string out = "[";
  for (const BoardEntry& entry : entries) {
    if (out.size() > 1) out += ",";
    out += "\n  {\"node\": " + std::to_string(entry.hello.nodeNumber) +
           ", \"pid\": " + std::to_string(entry.hello.pid) + ", \"socket\": ";
    appendJsonText(out, entry.socketName);
    out += ", \"directory\": ";
    appendJsonText(out, entry.hello.nodeDirectory);
    const Status* status = entry.status ? &*entry.status : nullptr;
    const bool known = status != nullptr && status->started;
    out += ", \"started\": ";
    out += status == nullptr ? "null" : status->started ? "true" : "false";
    for (const auto& [name, text] : {std::pair{"name", known ? &status->userName : nullptr},
                                     std::pair{"alias", known ? &status->handle : nullptr},
                                     std::pair{"door", status ? &status->door : nullptr},
                                     std::pair{"link", known ? &status->link : nullptr}}) {
      out += std::string(", \"") + name + "\": ";
      if (text == nullptr)
        out += "null";
      else
        appendJsonCp437(out, *text);
    }
    out += ", \"minutesLeft\": " + (known ? std::to_string(status->minutesLeft) : "null");
    out += ", \"idleSeconds\": " + (known ? std::to_string(status->idleSeconds) : "null");
    out += ", \"wantsChat\": ";
    out += known ? (status->wantsChat ? "true" : "false") : "null";
    out += ", \"screen\": ";
    appendJsonCp437(out, entry.topLine);
    out += "}";
  }
  out += entries.empty() ? "]\n" : "\n]\n";
  return out;
}

}  // namespace kivo::platform::host::watch
