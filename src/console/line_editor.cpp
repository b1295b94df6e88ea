#include "console/line_editor.h"

#include <algorithm>
#include <string>

#include "comm/text_stream.h"
#include "console/input_monitor.h"
#include "platform/ascii.h"
#include "platform/scan_codes.h"
#include "state/session_state.h"
#include "term/literal_text.h"

namespace kivo {

namespace {

// Below a text's length, so that one write statement always holds a piece whole.
constexpr std::size_t pieceRoom = Text::maxLength - 2;

// What one key changes on the screens, gathered and written in pieces a text can hold; a
// backtick goes out doubled, as the mark-up shows one.
class Echo {
 public:
  void put(std::uint8_t ch) {
    if (pending_.length() + 2 > pieceRoom) flush();
    pending_ += literalChar(ch);
  }
  void back(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) put(ascii::bs);
  }
  void flush() {
    if (!pending_.empty()) write(pending_);
    pending_ = {};
  }

 private:
  Text pending_;
};

class Editor {
 public:
  explicit Editor(const LineField& field)
      : field_(field), maxLength_(std::min(field.maxLength, Text::maxLength)) {
    text_ = field.initial.left(maxLength_);
    cursor_ = text_.length();
    showFrom(0);
    // The field's free places, with the cursor back at the end of the default value.
    const std::size_t free = field_.fill != 0 ? maxLength_ - text_.length() : 0;
    for (std::size_t i = 0; i < free; ++i) echo_.put(field_.fill);
    echo_.back(free);
    echo_.flush();
  }

  Text run() {
    for (;;) {
      const WholeKey whole = getWholeKey();
      const std::uint8_t key = whole.ch;
      if (key == 0) {
        extended(whole.scan);
      } else if (key == ascii::cr) {
        showFrom(cursor_);
        echo_.flush();
        writeLine();
        return text_;
      } else if (key == ascii::bs || key == ascii::del) {  // DEL: a local Ctrl-Backspace
        if (cursor_ > 0) {
          --cursor_;
          echo_.back(1);
          remove();
        }
      } else if (takes(key)) {
        type(key);
      }
      echo_.flush();
    }
  }

 private:
  std::uint8_t shown(std::size_t at) const { return field_.mask != 0 ? field_.mask : text_[at]; }
  std::uint8_t blank() const { return field_.fill != 0 ? field_.fill : std::uint8_t{' '}; }
  bool takes(std::uint8_t key) const {
    const bool overtypes = overwrite_ && cursor_ < text_.length();
    if (key < ascii::space || (text_.length() >= maxLength_ && !overtypes)) return false;
    return field_.accepted.empty() || field_.accepted.find(key) != Text::npos;
  }

  // Writes the text from `from` to its end; the cursor ends there.
  void showFrom(std::size_t from) {
    for (std::size_t at = from; at < text_.length(); ++at) echo_.put(shown(at));
    cursor_ = text_.length();
  }
  void moveTo(std::size_t at) {
    if (at < cursor_) {
      echo_.back(cursor_ - at);
      cursor_ = at;
    } else if (at > cursor_) {
      for (; cursor_ < at; ++cursor_) echo_.put(shown(cursor_));
    }
  }
  void type(std::uint8_t key) {
    if (!overwrite_ || cursor_ >= text_.length()) return insert(key);
    text_.at(cursor_) = key;
    echo_.put(shown(cursor_));
    ++cursor_;
  }
  void insert(std::uint8_t key) {
    const std::size_t at = cursor_;
    text_.insert(at, Text::ofChar(key));
    showFrom(at);
    moveTo(at + 1);
  }
  // Takes out the character under the cursor; the rest moves left over it.
  void remove() {
    const std::size_t at = cursor_;
    if (at >= text_.length()) return;
    text_.erase(at, 1);
    showFrom(at);
    echo_.put(blank());
    ++cursor_;
    moveTo(at);
  }
  void extended(std::uint8_t code) {
    switch (code) {
      case scan::left:
        if (cursor_ > 0) moveTo(cursor_ - 1);
        break;
      case scan::right:
        if (cursor_ < text_.length()) moveTo(cursor_ + 1);
        break;
      case scan::home:
        moveTo(0);
        break;
      case scan::end:
        moveTo(text_.length());
        break;
      case scan::del:
        remove();
        break;
      case scan::insert:
        overwrite_ = !overwrite_;
        break;
      default:
        break;
    }
  }

  const LineField& field_;
  const std::size_t maxLength_;
  Text text_;
  std::size_t cursor_ = 0;
  bool overwrite_ = false;  // Ins switches typing between inserting and typing over
  Echo echo_;
};

}  // namespace

Text editLine(const LineField& field) {
  // Every way out of the input (a lost carrier, the time up) ends the mask with it.
  struct Masked {
    explicit Masked(std::uint8_t mask) : kept(state.typingMask) { state.typingMask = mask; }
    ~Masked() { state.typingMask = kept; }
    std::uint8_t kept;
  } masked(field.mask);
  Editor editor(field);
  return editor.run();
}

}  // namespace kivo
