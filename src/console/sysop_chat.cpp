#include "console/sysop_chat.h"

#include "comm/text_stream.h"
#include "console/input_monitor.h"
#include "console/status_line.h"
#include "lang/prompt_texts.h"
#include "platform/ascii.h"
#include "platform/scan_codes.h"
#include "session/node_files.h"
#include "state/session_state.h"
#include "term/colour_cursor.h"
#include "term/literal_text.h"
#include "util/text_format.h"

namespace kivo {

namespace {

// Characters a chat row holds: the 80th column is left free, because terminals differ in when
// they wrap after it.
constexpr std::size_t rowWidth = 79;

void useAttr(std::uint8_t attr) {
  if (state.currentAttr == attr) return;
  state.currentAttr = attr;
  sendAttribute();
}

// The row being typed, and who typed it: a row is the sysop's or the caller's, so that each
// reads in its own colour and Backspace takes back only one's own characters.
class ChatRow {
 public:
  void type(bool sysop, std::uint8_t ch) {
    if (!chars_.empty() && sysop != bySysop_) endRow();
    bySysop_ = sysop;
    useAttr(sysop ? state.chatSysopAttr : state.chatCallerAttr);
    if (chars_.length() < rowWidth) {
      chars_ += ch;
      write(literalText(Text::ofChar(ch)));
    } else if (ch == ascii::space) {
      endRow();  // the space that ends a full row starts the next one
    } else {
      // The word being typed moves to the next row whole, unless it fills the row alone.
      const std::size_t space = lastSpace();
      const Text word = space == Text::npos ? Text() : chars_.mid(space + 1);
      if (!word.empty())
        write(replicate(ascii::bs, word.length()) + replicate(ascii::space, word.length()));
      endRow();
      chars_ = word;
      chars_ += ch;
      write(literalText(chars_));
    }
  }

  void rubOut(bool sysop) {
    if (chars_.empty() || sysop != bySysop_) return;
    chars_.resize(chars_.length() - 1);
    useAttr(sysop ? state.chatSysopAttr : state.chatCallerAttr);
    write("\b \b");
  }

  void endRow() {
    chars_ = {};
    writeLine();
  }

 private:
  std::size_t lastSpace() const {
    for (std::size_t at = chars_.length(); at > 0; --at)
      if (chars_[at - 1] == ascii::space) return at - 1;
    return Text::npos;
  }

  Text chars_;
  bool bySysop_ = false;
};

// Takes keys from both sides until the sysop ends the chat.
void chatUntilTheSysopEnds() {
  ChatRow row;
  for (;;) {
    // Read whole, a caller's function or editing key types nothing of its sequence.
    const WholeKey whole = getWholeKey();
    const std::uint8_t key = whole.ch;
    const bool sysop = state.lastKeyLocal;
    if (key == 0) {
      if (sysop && whole.scan == scan::altC) return;
      if (!sysop && whole.scan == scan::del) row.rubOut(sysop);
    } else if (sysop && key == ascii::esc) {
      return;
    } else if (key == ascii::bs || key == ascii::del) {
      row.rubOut(sysop);
    } else if (key == ascii::cr) {
      row.endRow();
    } else if (key >= ascii::space) {
      row.type(sysop, key);
    }
  }
}

}  // namespace

void sysopChat() {
  const bool keptHotKeys = state.hotKeysEnabled;
  const bool keptTimeFrozen = state.timeFrozen;
  const bool keptCountIdle = state.countIdle;
  const Text keptStopKeys = state.stopKeys;
  const Text keptActivity = state.activity;
  const std::uint8_t keptAttr = state.currentAttr;
  // The sysop's Alt keys are chat keys now, and the time spent chatting is the sysop's.
  state.hotKeysEnabled = false;
  state.timeFrozen = true;
  state.countIdle = false;
  state.stopKeys = {};
  state.exitInfo.wantsChat() = 0;
  redrawStatusPage();
  setActivity(promptText(174));

  if (whereX() != 1) writeLine();
  useAttr(state.chatSysopAttr);
  writeLine(promptText(69));
  writeLine();
  chatUntilTheSysopEnds();
  if (whereX() != 1) writeLine();
  useAttr(state.chatSysopAttr);
  writeLine(promptText(71));

  useAttr(keptAttr);
  setActivity(keptActivity);
  state.stopKeys = keptStopKeys;
  state.countIdle = keptCountIdle;
  state.timeFrozen = keptTimeFrozen;
  state.hotKeysEnabled = keptHotKeys;
}

void bindSysopChat() {
  state.hotKeyTable.handlers[scan::altC] = sysopChat;
}

void setChatColours(std::uint8_t sysop, std::uint8_t caller) {
  state.chatSysopAttr = sysop;
  state.chatCallerAttr = caller;
}

}  // namespace kivo
