#include "comm/console_device.h"

#include <algorithm>
#include <array>

#include "comm/fossil_port.h"
#include "comm/text_stream.h"
#include "console/input_monitor.h"
#include "session/session_state.h"
#include "term/ansi_emulator.h"
#include "term/avatar_filter.h"
#include "term/markup_expander.h"

namespace kivo {

namespace {

// The one way every byte of output takes: AVATAR, mark-up, the caller, the local screen.
void outputTransfer(TextStream& stream) {
  std::array<std::uint8_t, TextStream::bufferSize> block;
  const std::size_t length = stream.end;
  std::copy_n(stream.buffer.begin(), length, block.begin());
  stream.end = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const Text passed = avatarFilter(block[i]);
    Text shown;
    for (std::size_t j = 0; j < passed.length(); ++j) shown += expandChar(passed[j]);
    sendString(shown);
    for (std::size_t j = 0; j < shown.length(); ++j) ansiEmulate(shown[j]);
  }
  pollInput();
}

void inputTransfer(TextStream& stream) {
  std::size_t count = 0;
  for (;;) {
    const std::uint8_t key = getKey();
    if (key == 0) {
      getKey();
    } else if (key == 8) {
      if (count > 0) {
        --count;
        write("\b \b");
      }
    } else if (key == 13) {
      writeLine();
      break;
    } else if (key >= 32 && count < TextStream::bufferSize - 2) {
      writeChar(key);
      if (key == '`') writeChar(key);
      write({});
      stream.buffer[count++] = key;
    }
  }
  stream.buffer[count] = 13;
  stream.buffer[count + 1] = 10;
  stream.position = 0;
  stream.end = count + 2;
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
