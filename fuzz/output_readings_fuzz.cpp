// The console's readings that let bytes skip the stages they pass unchanged, held to the
// stages: the same writes to the same caller go through the output path once as it runs (runs
// of bytes at once, single bytes past the stages) and once with every byte taking every stage
// in turn; the caller's bytes, the local screen and the stages' state must come out the same.
// The end-of-file scan's look at eight bytes at once is held to a byte-by-byte scan likewise.
//
// The first byte picks the caller's terminal (bits 0-1: plain, ANSI, AVATAR, both), the status
// line (bit 2), the mark-up off (bit 3), the control characters off (bit 4); the second the
// length of the writes the rest is cut into (1 to 256 bytes).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "comm/console_device.h"
#include "comm/text_stream.h"
#include "core/program_end.h"
#include "platform/sim/sim_platform.h"
#include "state/session_state.h"
#include "term/end_of_text.h"

namespace {

using namespace kivo;

const std::uint8_t* text = nullptr;
std::size_t textSize = 0;
std::size_t writeLength = 1;

// A macro may wait for a key that never comes and end the session: an orderly stop.
void writeText() {
  for (std::size_t at = 0; at < textSize; at += writeLength) {
    const std::size_t n = textSize - at < writeLength ? textSize - at : writeLength;
    write(Text::ofBytes({text + at, n}));
  }
}

struct Outcome {
  std::string sent;
  std::array<std::uint8_t, platform::TextScreen::memorySize> cells;
  int column, row;
  TermState stages;
  int exitCode;
};

Outcome run(std::uint8_t settings, bool shortcuts) {
  platform::sim::SimPlatform sim;
  resetSessionState();
  platform::install(&sim);
  Outcome outcome{};
  sim.fossilDriver.recording = false;
  sim.fossilDriver.respond = [&outcome](platform::FossilRegisters& r) {
    if (r.ah() == platform::fossilFunction::transmit) outcome.sent += static_cast<char>(r.al());
    if (r.ah() == platform::fossilFunction::status)
      r.ax = platform::fossilStatus::carrierDetect | platform::fossilStatus::outputEmpty;
  };
  state.started = true;
  state.comPort = 0;
  state.ansi = (settings & 1) != 0;
  state.avatar = (settings & 2) != 0;
  state.exitInfo.statusPage() = (settings & 4) != 0 ? 1 : 10;
  if (state.exitInfo.statusPage() != 10) sim.textScreen.window(1, 1, 80, 23);
  state.markupEnabled = (settings & 8) == 0;
  state.controlCodesEnabled = (settings & 16) == 0;
  state.outputShortcuts = shortcuts;
  bindLocalConsoleStreams();
  installConsoleDevice();
  outcome.exitCode = runProgram(writeText);
  outcome.cells = sim.textScreen.memory();
  outcome.column = sim.textScreen.cursorColumn();
  outcome.row = sim.textScreen.cursorRow();
  outcome.stages = static_cast<const TermState&>(state);
  platform::install(nullptr);
  return outcome;
}

// Where the scan finds the mark, byte by byte with the same commands and no look ahead.
std::size_t markByteByByte(const std::uint8_t* bytes, std::size_t count) {
  AvatarCommandScan commands;
  for (std::size_t i = 0; i < count; ++i)
    if (!commands.takes(bytes[i]) && bytes[i] == ascii::endOfFileMark) return i;
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t settings = data[0];
  writeLength = std::size_t{data[1]} + 1;
  text = data + 2;
  textSize = size - 2;

  const Outcome fast = run(settings, true);
  const Outcome everyStage = run(settings, false);
  if (fast.sent != everyStage.sent || fast.cells != everyStage.cells ||
      fast.column != everyStage.column || fast.row != everyStage.row ||
      !(fast.stages == everyStage.stages) || fast.exitCode != everyStage.exitCode)
    std::abort();

  // The scan is asked for the caller's terminal, as a display file asks it.
  resetSessionState();
  state.avatar = (settings & 2) != 0;
  EndOfText endOfText;
  if (endOfText.scan(text, textSize) != markByteByByte(text, textSize)) std::abort();
  return 0;
}
