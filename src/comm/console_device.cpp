#include "comm/console_device.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <span>
#include <tuple>
#include <utility>

#include "comm/fossil_port.h"
#include "comm/text_stream.h"
#include "comm/unchanged_bytes.h"
#include "console/input_monitor.h"
#include "lang/prompt_texts.h"
#include "platform/ascii.h"
#include "platform/platform.h"
#include "platform/scan_codes.h"
#include "platform/text_screen.h"
#include "state/session_state.h"
#include "term/ansi_emulator.h"
#include "term/avatar_filter.h"
#include "term/colour_cursor.h"
#include "term/literal_text.h"
#include "term/markup_expander.h"
#include "term/text_macros.h"
#include "util/text_format.h"

namespace kivo {

namespace {

using ascii::backtick;
constexpr std::uint8_t macroCodes[] = {ascii::ctrlF, ascii::ctrlK};

bool startsWithCentringCode(const std::uint8_t* block, std::size_t length) {
  return length >= 3 && block[0] == backtick && (block[1] == 'C' || block[1] == 'c') &&
         block[2] == ':';
}

// Measuring strips a code's letter and numbers in any order, as far as they run: unlike the
// expander it need not tell a code from a literal, only what the caller will not see.
bool isMarkupCodeCharacter(std::uint8_t ch) {
  return isMarkupNumberChar(ch) || isMarkupCodeLetter(toUpperChar(ch));
}

void removeMarkupCodes(Text& copy) {
  for (std::size_t at = copy.find(backtick); at != Text::npos; at = copy.find(backtick)) {
    copy.erase(at, 1);
    while (at < copy.length() && isMarkupCodeCharacter(copy[at])) copy.erase(at, 1);
    if (at < copy.length() && copy[at] == ':') copy.erase(at, 1);
  }
}

// The macro layer's pending flags and captures, set aside while a line is measured: measuring
// starts idle and leaves the output to find them as they were.
class MacroStateSetAside {
 public:
  MacroStateSetAside()
      : ctrlKPending_(state.ctrlKPending),
        ctrlFPending_(state.ctrlFPending),
        colour_(state.colourCapture, state.colourCaptureActive),
        prompt_(state.promptCapture, state.promptCaptureActive),
        fileName_(state.fileNameCapture, state.fileNameCaptureActive),
        command_(state.commandCapture, state.commandCaptureActive) {
    state.ctrlKPending = state.ctrlFPending = false;
    state.colourCaptureActive = state.promptCaptureActive = false;
    state.fileNameCaptureActive = state.commandCaptureActive = false;
  }
  ~MacroStateSetAside() {
    state.ctrlKPending = ctrlKPending_;
    state.ctrlFPending = ctrlFPending_;
    std::tie(state.colourCapture, state.colourCaptureActive) = colour_;
    std::tie(state.promptCapture, state.promptCaptureActive) = prompt_;
    std::tie(state.fileNameCapture, state.fileNameCaptureActive) = fileName_;
    std::tie(state.commandCapture, state.commandCaptureActive) = command_;
  }
  MacroStateSetAside(const MacroStateSetAside&) = delete;
  MacroStateSetAside& operator=(const MacroStateSetAside&) = delete;

 private:
  bool ctrlKPending_;
  bool ctrlFPending_;
  std::pair<Text, bool> colour_, prompt_, fileName_, command_;
};

// What the ^F or ^K at `at` and the bytes it takes will show, with `taken` set to how many
// bytes of the copy that is. Nothing is carried out here: a capture's digits or name, a
// hang-up and a clear to the end of the line show nothing, and the output does them once.
Text macroShown(const Text& copy, std::size_t at, std::size_t& taken) {
  const std::uint8_t code = copy[at];
  taken = std::min<std::size_t>(2, copy.length() - at);
  if (taken < 2) return {};
  const std::uint8_t selector = copy[at + 1];
  if (code == ascii::ctrlK) {
    switch (toUpperChar(selector)) {
      case '[':
        taken = std::min<std::size_t>(4, copy.length() - at);
        return {};
      case ']': {
        taken = std::min<std::size_t>(5, copy.length() - at);
        if (taken < 5) return {};
        Text digits = copy.mid(at + 2, 3);
        for (std::size_t i = 0; i < digits.length(); ++i) digits.at(i) = toUpperChar(digits[i]);
        return promptText(static_cast<std::uint16_t>(strToInt(digits)));
      }
      case '!': {
        const std::size_t bar = copy.find(std::uint8_t{'|'}, at + 2);
        taken = bar == Text::npos ? copy.length() - at : bar + 1 - at;
        return {};
      }
      case 'X':
      case '\\':
        return {};
      default:
        break;
    }
  }
  // Every other macro only shows data: it is expanded as the output will expand it.
  Text shown = expandControlChar(code);
  return shown += expandControlChar(selector);
}

// The visible width of the block's first line decides where it starts on the current row.
void centre(const std::uint8_t* block, std::size_t length) {
  Text copy = Text::ofBytes({block, length});
  removeMarkupCodes(copy);
  Text shown;
  {
    const MacroStateSetAside setAside;
    for (std::size_t at = 0; at < copy.length();) {
      const std::uint8_t ch = copy[at];
      if (state.controlCodesEnabled && std::ranges::find(macroCodes, ch) != std::end(macroCodes)) {
        std::size_t taken = 0;
        shown += macroShown(copy, at, taken);
        at += taken;
      } else {
        shown += ch;
        ++at;
      }
    }
  }
  if (const std::size_t lf = shown.find(10); lf != Text::npos) shown.resize(lf);
  if (const std::size_t cr = shown.find(13); cr != Text::npos) shown.resize(cr);
  const std::size_t column = shown.length() > 80 ? 1 : 41 - shown.length() / 2;
  moveCursor(static_cast<std::uint8_t>(column),
             static_cast<std::uint8_t>(platform::current().screen().whereY()));
}

// How many of the bytes, from the first, every stage passes unchanged. No stage runs
// meanwhile, so the stages are idle for all of them or for none.
std::size_t unchangedRun(const std::uint8_t* bytes, std::size_t count) {
  if (!avatarIdle() || !markupIdle()) return 0;
  // Most bytes below the escape are a line's CR and LF, which no stage takes.
  std::size_t run = nextMayBeActedOn(bytes, 0, count);
  while (run < count && !actedOn(bytes[run])) run = nextMayBeActedOn(bytes, run + 1, count);
  return run;
}

// A stop key is marked (the rest of the output is not shown) and handed back to the
// application; any other key is eaten.
void checkStopKey() {
  if (!state.stopKeys.empty() && takeBackStopKey()) markStop();
}

// The one way every byte of output takes: AVATAR, mark-up, the caller, the local screen.
// The block is copied first, because every stage may write again; such writes arrive here as
// blocks of their own and are done before this one goes on.
void outputTransfer(TextStream& stream) {
  std::array<std::uint8_t, TextStream::bufferSize> block;
  const std::size_t length = stream.end;
  std::copy_n(stream.buffer.begin(), length, block.begin());
  stream.end = 0;

  if (startsWithCentringCode(block.data(), length)) centre(block.data(), length);

  // Bytes every stage passes unchanged gather from `passFrom` to `i`: they go to the caller
  // first and then to the local screen, together, before anything else may look at either
  // (a stage of its own, a look for a stop key) and at the end of the block.
  std::size_t passFrom = 0;
  std::size_t i = 0;
  const auto passOn = [&] {
    const std::span<const std::uint8_t> passed{block.data() + passFrom, i - passFrom};
    if (!passed.empty()) {
      sendBytes(passed);
      ansiEmulate(passed);
    }
    passFrom = i;
  };
  while (i < length) {
    if (stopMarked()) break;  // the rest of the block is not shown
    // Most bytes pass every stage unchanged: with no stop key to look for between them, or
    // no key come since a look for one found none, a run of them passes at once.
    if (state.outputShortcuts && (state.stopKeys.empty() || noKeySinceTheLastLook())) {
      const std::size_t run = unchangedRun(block.data() + i, length - i);
      if (run > 0) {
        i += run;
        continue;
      }
    }
    if (!state.stopKeys.empty()) {
      passOn();
      checkStopKey();
    }
    const std::uint8_t ch = block[i];
    if (state.outputShortcuts && avatarPassesUnchanged(ch) && expandsToItself(ch)) {
      ++i;
      continue;
    }
    passOn();
    passFrom = ++i;
    const Text passed = avatarFilter(ch);
    Text shown;
    for (std::size_t j = 0; j < passed.length(); ++j) shown += expandChar(passed[j]);
    sendString(shown);
    for (std::size_t j = 0; j < shown.length(); ++j) ansiEmulate(shown[j]);
  }
  passOn();
  pollInput();
}

// One line from either keyboard, echoed to both screens through the output path.
void inputTransfer(TextStream& stream) {
  static constexpr LineTyping console = {
      .nextKey =
          [] {
            const std::uint8_t key = getKey();
            // Most terminals send DEL for their Backspace key; it arrives as the caller's Del.
            if (key == 0 && getKey() == scan::del && !state.lastKeyLocal) return ascii::bs;
            return key;
          },
      .echo = [](std::uint8_t key) { write(literalText(Text::ofChar(key))); },
      .rubOut = [] { write("\b \b"); },
      .endLine = [] { writeLine(); },
  };
  typeLine(stream, console);
  pollInput();
}

}  // namespace

void installConsoleDevice() {
  state.localInput = standardInput();
  state.localOutput = standardOutput();
  TextStream& in = standardInput();
  in = TextStream{};
  in.mode = TextStream::Mode::input;
  in.transfer = inputTransfer;
  in.flush = nullptr;  // nothing to flush on input
  TextStream& out = standardOutput();
  out = TextStream{};
  out.mode = TextStream::Mode::output;
  out.transfer = outputTransfer;
  out.flush = outputTransfer;
}

void removeConsoleDevice() {
  if (state.localOutput.transfer == nullptr) return;
  standardInput() = state.localInput;
  standardOutput() = state.localOutput;
}

}  // namespace kivo
