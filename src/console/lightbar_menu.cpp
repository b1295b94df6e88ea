#include "console/lightbar_menu.h"

#include <algorithm>

#include "comm/text_stream.h"
#include "console/input_monitor.h"
#include "lang/prompt_texts.h"
#include "platform/ascii.h"
#include "platform/scan_codes.h"
#include "platform/text_screen.h"
#include "state/session_state.h"
#include "term/colour_cursor.h"
#include "term/literal_text.h"
#include "util/text_format.h"

namespace kivo {

namespace {

constexpr std::size_t maxEntries = 20;
constexpr int selectPrompt = 298;

// The door's attribute on both screens, sent only as far as the caller's terminal has colour.
void useAttribute(std::uint8_t attribute) {
  state.currentAttr = attribute;
  if (state.started && (state.ansi || state.avatar))
    sendAttribute();
  else
    applyCurrentAttr();
}

// A label as the screens show it: its control characters left out.
Text shownLabel(const Text& label) {
  Text shown;
  for (std::size_t i = 0; i < label.length(); ++i)
    if (label[i] >= ascii::space) shown += label[i];
  return shown;
}

std::size_t hotKeyEntry(const std::vector<MenuEntry>& entries, std::uint8_t key) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].hotKey != 0 && toUpperChar(entries[i].hotKey) == toUpperChar(key)) return i;
  }
  return entries.size();
}

class Lightbar {
 public:
  explicit Lightbar(const LightbarMenu& menu)
      : menu_(menu),
        count_(std::min(menu.entries.size(), maxEntries)),
        doorAttr_(state.currentAttr) {
    for (std::size_t i = 0; i < count_; ++i)
      width_ = std::max(width_, shownLabel(menu.entries[i].label).length());
    column_ = whereX();
    // Each entry ends before the last column, where a terminal would wrap.
    width_ = std::min<std::size_t>(width_, platform::TextScreen::columns - column_);
    bar_ = menu.initial < count_ ? menu.initial : 0;
  }

  std::size_t run() {
    for (std::size_t i = 0; i < count_; ++i) {
      if (i > 0) {
        writeLine();
        moveCursor(column_, whereY());
      }
      draw(i);
    }
    top_ = static_cast<std::uint8_t>(whereY() - (count_ - 1));
    park();
    for (;;) {
      const WholeKey key = getWholeKey();
      if (key.ch == 0) {
        if (key.scan != 0) moveBar(key.scan);
      } else if (key.ch == ascii::cr) {
        return finish(bar_);
      } else if (const std::size_t hit = hotKeyEntry(menu_.entries, key.ch); hit < count_) {
        return finish(hit);
      }
    }
  }

 private:
  // The bar's colour stays on its entry: line ends and moves go in the entries' own.
  void draw(std::size_t entry) {
    useAttribute(entry == bar_ ? menu_.highlight : menu_.normal);
    write(literalText(padRightSpaces(shownLabel(menu_.entries[entry].label), width_).left(width_)));
    useAttribute(menu_.normal);
  }
  void redraw(std::size_t entry) {
    moveCursor(column_, static_cast<std::uint8_t>(top_ + entry));
    draw(entry);
  }
  void park() { moveCursor(column_, static_cast<std::uint8_t>(top_ + bar_)); }
  void moveTo(std::size_t entry) {
    if (entry == bar_) return;
    const std::size_t old = bar_;
    bar_ = entry;
    redraw(old);
    redraw(bar_);
    park();
  }
  void moveBar(std::uint8_t code) {
    switch (code) {
      case scan::up:
        moveTo(bar_ == 0 ? count_ - 1 : bar_ - 1);
        break;
      case scan::down:
        moveTo(bar_ + 1 == count_ ? 0 : bar_ + 1);
        break;
      case scan::home:
        moveTo(0);
        break;
      case scan::end:
        moveTo(count_ - 1);
        break;
      default:
        break;
    }
  }
  std::size_t finish(std::size_t entry) {
    moveTo(entry);
    useAttribute(doorAttr_);
    moveCursor(1, static_cast<std::uint8_t>(top_ + count_ - 1));
    writeLine();
    return entry;
  }

  const LightbarMenu& menu_;
  const std::size_t count_;
  const std::uint8_t doorAttr_;
  std::size_t width_ = 0;
  std::uint8_t column_ = 1;
  std::uint8_t top_ = 1;
  std::size_t bar_ = 0;
};

// A terminal without cursor movement: the entries numbered, then the number or a hot key typed.
class NumberedList {
 public:
  explicit NumberedList(const LightbarMenu& menu)
      : menu_(menu), count_(std::min(menu.entries.size(), maxEntries)) {}

  std::size_t run() {
    const std::size_t digits = intToStr(static_cast<std::int32_t>(count_)).length();
    const std::uint8_t column = whereX();
    // A label ends before the last column, as the bar's do.
    const std::size_t room =
        platform::TextScreen::columns - std::min<std::size_t>(column + digits + 2, 79);
    for (std::size_t i = 0; i < count_; ++i) {
      if (i > 0) moveCursor(column, whereY());
      writeLine(padLeftSpaces(intToStr(static_cast<std::int32_t>(i + 1)), digits) + ") " +
                literalText(shownLabel(menu_.entries[i].label).left(room)));
    }
    moveCursor(column, whereY());
    write(menu_.prompt.empty() ? promptText(selectPrompt) + " " : menu_.prompt);
    Text typed;
    for (;;) {
      const std::uint8_t key = getWholeKey().ch;
      if (key == 0) continue;  // an extended key, or a sequence that is none, chooses nothing
      if (key == ascii::cr) {
        if (!typed.empty()) return finish(number(typed) - 1);
        continue;
      }
      if (key == ascii::bs) {
        if (typed.empty()) continue;
        typed.resize(typed.length() - 1);
        write("\b \b");
        continue;
      }
      if (const std::size_t hit = hotKeyEntry(menu_.entries, key); hit < count_ && typed.empty()) {
        write(literalText(Text::ofChar(menu_.entries[hit].hotKey)));
        return finish(hit);
      }
      if (key < '0' || key > '9') continue;
      const std::size_t chosen = number(typed + Text::ofChar(key));
      if (chosen == 0 || chosen > count_) continue;
      typed += Text::ofChar(key);
      write(Text::ofChar(key));
      if (chosen * 10 > count_) return finish(chosen - 1);
    }
  }

 private:
  static std::size_t number(const Text& digits) {
    std::size_t value = 0;
    for (std::size_t i = 0; i < digits.length(); ++i) value = value * 10 + (digits[i] - '0');
    return value;
  }
  static std::size_t finish(std::size_t entry) {
    writeLine();
    return entry;
  }

  const LightbarMenu& menu_;
  const std::size_t count_;
};

}  // namespace

std::size_t lightbarMenu(const LightbarMenu& menu) {
  if (menu.entries.empty()) return 0;
  if (state.ansi || state.avatar) return Lightbar(menu).run();
  return NumberedList(menu).run();
}

}  // namespace kivo
