#include "console/message_editor.h"

#include <algorithm>

#include "comm/text_stream.h"
#include "console/input_monitor.h"
#include "console/line_editor.h"
#include "platform/ascii.h"
#include "platform/scan_codes.h"
#include "state/session_state.h"
#include "term/colour_cursor.h"
#include "term/literal_text.h"
#include "util/text_format.h"

namespace kivo {

namespace {

// A line ends before the last column, where a terminal would wrap.
constexpr std::size_t widest = 79;

struct Cursor {
  std::size_t row = 0;
  std::size_t col = 0;
};

// The message and the cursor, changed as a whole or not at all.
struct Draft {
  std::vector<Text> lines;
  Cursor cursor;
};

Text withoutControls(const Text& text) {
  Text kept;
  for (std::size_t i = 0; i < text.length(); ++i)
    if (text[i] >= ascii::space) kept += text[i];
  return kept;
}

std::vector<Text> withoutEmptyEnd(std::vector<Text> lines) {
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

class ScreenEditor {
 public:
  explicit ScreenEditor(const MessageField& field)
      : maxLines_(std::max<std::size_t>(field.maxLines, 1)),
        width_(std::clamp<std::size_t>(field.width, 1, widest)) {
    for (const Text& line : field.initial) {
      if (draft_.lines.size() == maxLines_) break;
      draft_.lines.push_back(withoutControls(line).left(width_));
    }
    if (draft_.lines.empty()) draft_.lines.emplace_back();
    // The editor's rows from the cursor's line down, the screen scrolled to make room.
    if (whereX() != 1) writeLine();
    rows_ = std::min<std::size_t>(maxLines_, lastUsableRow());
    for (std::size_t i = 1; i < rows_; ++i) writeLine();
    top_ = static_cast<std::size_t>(whereY()) + 1 - rows_;
    shown_.assign(rows_, {});
    known_.assign(rows_, false);
  }

  std::optional<std::vector<Text>> run() {
    render();
    for (;;) {
      const WholeKey whole = getWholeKey();
      const std::uint8_t key = whole.ch;
      if (key == 0) {
        if (whole.scan != 0) extended(whole.scan);
      } else if (key == ascii::ctrlZ) {
        return finish(true);
      } else if (key == ascii::esc) {
        // An extended key after Esc goes back to editing.
        const std::uint8_t command = getWholeKey().ch;
        if (toUpperChar(command) == 'S') {
          return finish(true);
        } else if (toUpperChar(command) == 'A') {
          return finish(false);
        }
      } else if (key == ascii::cr) {
        split();
      } else if (key == ascii::bs || key == ascii::del) {
        backspace();  // DEL is the Backspace of most terminals, as in the line editor
      } else if (key >= ascii::space) {
        type(key);
      }
      render();
    }
  }

 private:
  Text& line() { return draft_.lines[draft_.cursor.row]; }

  // Carries what passes the width of line `i` to a new line below it, at the last space that
  // leaves the line within the width (the space is dropped) or, in a word longer than a line,
  // at the width; and so on down while a line is too long.
  void wrap(Draft& draft, std::size_t i) const {
    for (; i < draft.lines.size() && draft.lines[i].length() > width_; ++i) {
      const Text whole = draft.lines[i];
      std::size_t cut = width_;
      std::size_t skip = 0;
      for (std::size_t at = width_; at > 0; --at) {
        if (whole[at] == ascii::space) {
          cut = at;
          skip = 1;
          break;
        }
      }
      draft.lines[i] = whole.left(cut);
      draft.lines.insert(draft.lines.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                         whole.mid(cut + skip));
      Cursor& cursor = draft.cursor;
      if (cursor.row == i && cursor.col > cut) {
        cursor.row = i + 1;
        cursor.col -= cut + skip;
      } else if (cursor.row > i) {
        ++cursor.row;
      }
    }
  }
  // Takes the changed draft when the message still has room for its lines.
  void commit(Draft& draft) {
    if (draft.lines.size() <= maxLines_) draft_ = std::move(draft);
  }

  void type(std::uint8_t key) {
    Draft next = draft_;
    next.lines[next.cursor.row].insert(next.cursor.col, Text::ofChar(key));
    ++next.cursor.col;
    wrap(next, next.cursor.row);
    commit(next);
  }
  void split() {
    Draft next = draft_;
    Cursor& cursor = next.cursor;
    const Text whole = next.lines[cursor.row];
    next.lines[cursor.row] = whole.left(cursor.col);
    next.lines.insert(next.lines.begin() + static_cast<std::ptrdiff_t>(cursor.row) + 1,
                      whole.mid(cursor.col));
    cursor = {cursor.row + 1, 0};
    commit(next);
  }
  // Joins line `row` + 1 to the end of line `row`; the cursor goes to the join.
  void joinBelow(Draft& draft, std::size_t row) const {
    draft.cursor = {row, draft.lines[row].length()};
    draft.lines[row] += draft.lines[row + 1];
    draft.lines.erase(draft.lines.begin() + static_cast<std::ptrdiff_t>(row) + 1);
    wrap(draft, row);
  }
  void backspace() {
    Draft next = draft_;
    Cursor& cursor = next.cursor;
    if (cursor.col > 0) {
      next.lines[cursor.row].erase(--cursor.col, 1);
    } else if (cursor.row > 0) {
      joinBelow(next, cursor.row - 1);
    }
    commit(next);
  }
  void deleteForward() {
    Draft next = draft_;
    const Cursor cursor = next.cursor;
    if (cursor.col < next.lines[cursor.row].length()) {
      next.lines[cursor.row].erase(cursor.col, 1);
    } else if (cursor.row + 1 < next.lines.size()) {
      joinBelow(next, cursor.row);
    }
    commit(next);
  }
  void extended(std::uint8_t code) {
    Cursor& cursor = draft_.cursor;
    const std::size_t last = draft_.lines.size() - 1;
    switch (code) {
      case scan::up:
        if (cursor.row > 0) --cursor.row;
        break;
      case scan::down:
        if (cursor.row < last) ++cursor.row;
        break;
      case scan::left:
        if (cursor.col > 0) {
          --cursor.col;
        } else if (cursor.row > 0) {
          --cursor.row;
          cursor.col = line().length();
        }
        break;
      case scan::right:
        if (cursor.col < line().length()) {
          ++cursor.col;
        } else if (cursor.row < last) {
          cursor = {cursor.row + 1, 0};
        }
        break;
      case scan::home:
        cursor.col = 0;
        break;
      case scan::end:
        cursor.col = line().length();
        break;
      case scan::del:
        deleteForward();
        break;
      default:
        break;
    }
    cursor.col = std::min(cursor.col, line().length());
  }

  // Brings both screens to the draft: each row rewritten from its first changed column, the
  // rest of a row that got shorter cleared, then the cursor put in its place.
  void render() {
    const Cursor& cursor = draft_.cursor;
    if (cursor.row < first_) first_ = cursor.row;
    if (cursor.row >= first_ + rows_) first_ = cursor.row + 1 - rows_;
    for (std::size_t k = 0; k < rows_; ++k) {
      const std::size_t at = first_ + k;
      const Text want = at < draft_.lines.size() ? draft_.lines[at] : Text{};
      if (known_[k] && shown_[k] == want) continue;
      std::size_t from = 0;
      if (known_[k]) {
        while (from < want.length() && from < shown_[k].length() && want[from] == shown_[k][from])
          ++from;
      }
      place(from, k);
      if (from < want.length()) write(literalText(want.mid(from)));
      if (!known_[k] || shown_[k].length() > want.length()) clearToEol();
      shown_[k] = want;
      known_[k] = true;
    }
    place(cursor.col, cursor.row - first_);
  }
  void place(std::size_t col, std::size_t screenRow) {
    moveCursor(static_cast<std::uint8_t>(col + 1), static_cast<std::uint8_t>(top_ + screenRow));
  }
  std::optional<std::vector<Text>> finish(bool saved) {
    moveCursor(1, static_cast<std::uint8_t>(top_ + rows_ - 1));
    writeLine();
    if (!saved) return std::nullopt;
    return withoutEmptyEnd(draft_.lines);
  }

  const std::size_t maxLines_;
  const std::size_t width_;
  Draft draft_;
  std::size_t rows_ = 1;
  std::size_t top_ = 1;
  std::size_t first_ = 0;  // the message line on the editor's first row
  std::vector<Text> shown_;
  std::vector<bool> known_;  // false: the row may still hold what was there before
};

// A terminal without cursor movement: one numbered input line per message line.
std::optional<std::vector<Text>> editLineByLine(const MessageField& field) {
  const std::size_t maxLines = std::max<std::size_t>(field.maxLines, 1);
  const std::size_t digits = intToStr(static_cast<std::int32_t>(maxLines)).length();
  // The line number and its ": " take room on the row that the input field needs.
  const std::size_t width = std::clamp<std::size_t>(field.width, 1, widest - digits - 2);
  std::vector<Text> lines;
  for (std::size_t i = 0; i < maxLines; ++i) {
    write(padLeftSpaces(intToStr(static_cast<std::int32_t>(i + 1)), digits) + ": ");
    LineField input;
    input.maxLength = width;
    if (i < field.initial.size()) input.initial = withoutControls(field.initial[i]);
    const Text typed = editLine(input);
    const Text command = upperCase(typed);
    if (typed.empty() || command == Text("/S")) break;
    if (command == Text("/A")) return std::nullopt;
    lines.push_back(typed);
  }
  return withoutEmptyEnd(lines);
}

}  // namespace

std::optional<std::vector<Text>> editMessage(const MessageField& field) {
  if (state.ansi || state.avatar) return ScreenEditor(field).run();
  return editLineByLine(field);
}

}  // namespace kivo
